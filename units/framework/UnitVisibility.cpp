/*
 * Switches a unit's visuals by network role: Start reads the role once, ApplyRole decides whether
 * anything changes, and SetRenderers walks the subtree.
 */
#include "units/framework/UnitVisibility.h"

#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "units/framework/UnitViewRole.h"

namespace UniUnit {

void UnitVisibility::Start() {
  const UnitViewRole role = UnitViewRole::Of(GetComponentInParent<engine::NetworkIdentity>(true));
  ApplyRole(role.server, role.client);
}

void UnitVisibility::ApplyRole(bool serverMode, bool clientMode) {
  if (serverMode == _prevServerState) return;
  if (!serverMode) {
    SetRenderers(true);
  } else if (!clientMode) {
    SetRenderers(false);
  }
  // Remembered for a host too, although nothing was switched, so a later change to client only
  // still counts as a change.
  _prevServerState = serverMode;
}

void UnitVisibility::SetRenderers(bool enabled) {
  engine::Transform* parent = transform()->parent();
  engine::GameObject* root = parent != nullptr ? parent->gameObject() : gameObject();
  for (engine::Renderer* renderer : root->GetComponentsInChildren<engine::Renderer>(false)) {
    renderer->SetEnabled(enabled);
  }
  // Inactive objects are included because hiding deactivates these objects; a walk over active
  // ones alone could never find them to switch them on again.
  for (engine::ParticleSystem* particles : root->GetComponentsInChildren<engine::ParticleSystem>(true)) {
    engine::GameObject* object = particles->gameObject();
    // Deactivating the root would switch off the whole unit, its logic included.
    if (object == root) continue;
    object->SetActive(enabled);
  }
}

}  // namespace UniUnit
