/*
 * Builds the third-person body template and puts the avatar component on the player template. The
 * body gets its collider and damage parts on every peer, and only its view depends on Headless or
 * the dresser. AddAvatar then stores both templates in the component.
 */
#include "player/AvatarAssembly.h"

#include <string>

#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "player/NetworkPersonHitpoints.h"
#include "player/PlayerView.h"
#include "player/RemotePersonConroller.h"
#include "player/ThirdPersonView.h"
#include "units/Damageable.h"

bool AvatarAssembly::Headless() { return Role::IsServerOnly() || Role::IsHeadless(); }

engine::GameObject* AvatarAssembly::CreateThirdPersonBodyTemplate(const Dresser& dress) {
  engine::GameObject* body = engine::GameObject::CreateTemplate(std::string(kBodyName));
  body->SetLayer(engine::Layers::kDefault);
  auto* capsule = body->AddComponent<engine::CapsuleCollider>();
  capsule->SetRadius(kBodyRadius);
  capsule->SetHeight(kBodyHeight);
  // The centre is at half the height, so the capsule spans 0 to 2 and the body's origin lies at
  // its feet.
  capsule->SetCenter({0.f, kBodyHeight / 2.f, 0.f});
  // The receiver takes the hit points of its own object when it wakes.
  body->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
  body->AddComponent<NetworkPersonHitpoints>();
  body->AddComponent<ThirdPersonImpactsTranslator>();
  const bool headless = Headless();
  if (dress) {
    // A dresser replaces the bare view and is called on headless peers too, so it must itself
    // leave out the client-only parts there.
    dress(*body, headless);
  } else if (!headless) {
    body->AddComponent<ThirdPersonView>();
    body->AddComponent<PlayerView>();
  }
  return body;
}

RemotePersonConroller* AvatarAssembly::AddAvatar(engine::GameObject& playerTemplate,
                                                 engine::GameObject* localPlayerTemplate,
                                                 engine::GameObject* bodyTemplate) {
  if (localPlayerTemplate == nullptr) {
    engine::Debug::LogWarning("The avatar has no first-person rig template: its owner will have no rig");
  }
  if (bodyTemplate == nullptr) engine::Debug::LogWarning("The avatar has no third-person body template");
  // Added even when a template is null, so a missing template does not change the order of the
  // behaviours.
  auto* avatar = playerTemplate.AddComponent<RemotePersonConroller>();
  avatar->LocalPlayerPrefab = localPlayerTemplate;
  avatar->ViewPrefab = bodyTemplate;
  return avatar;
}
