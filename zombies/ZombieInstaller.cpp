/*
 * Assembles a LinkUnit out of templates and components: the core is a navigation agent and the AI,
 * the server view a mover and colliders, the client view a skin with its animator driver and event
 * hooks. A server gets core and server view, a client the client view, and a local game core and
 * client view.
 */
#include "zombies/ZombieInstaller.h"

#include "platform/anim/Animator.h"
#include "platform/core/Debug.h"
#include "platform/core/Transform.h"
#include "units/AbstractHitPoints.h"
#include "zombies/LinkUnit.h"
#include "zombies/LinkUnitSkin.h"
#include "zombies/LinkUnitType.h"
#include "zombies/LocalPlayerAtacker.h"
#include "zombies/MoveToUnitState.h"
#include "zombies/UnitState.h"
#include "zombies/ZombieAI.h"
#include "zombies/ZombieAnimator.h"

namespace {

engine::GameObject* CopyUnder(const engine::GameObject* original, LinkUnit& unit) {
  engine::Transform* at = unit.transform();
  return engine::Instantiate(original, at->position(), at->rotation(), at);
}

}  // namespace

void ZombieInstaller::InstallServer(LinkUnit& unit) {
  InstallServerCore(unit);
  InstallServerView(unit);
}

void ZombieInstaller::InstallClient(LinkUnit& unit) { InstallClientView(unit); }

// The server view is left out here: ZombieAnimator in the client view already moves the unit, as
// the skin's parent.
void ZombieInstaller::InstallLocal(LinkUnit& unit) {
  InstallServerCore(unit);
  InstallClientView(unit);
}

void ZombieInstaller::InstallServerCore(LinkUnit& unit) {
  if (const engine::GameObject* agent = AgentTemplate.get())
    CopyUnder(agent, unit);
  else
    engine::Debug::LogWarning("ZombieInstaller " + name() + " has no agent template: the enemy stands still", this);

  LinkUnitType* type = unit.UnitType();
  auto* ai = unit.gameObject()->AddComponent<ZombieAI>();
  if (type != nullptr) unit.gameObject()->SetName(type->name());
  // Called for a null type as well: it then logs a warning and the AI keeps its default values.
  ai->SetZombieType(type);

  if (unit.Passive) {
    if (auto* hp = unit.GetComponent<AbstractHitPoints>()) {
      engine::Ref<ZombieAI> aiRef(ai);
      // The handler ignores the value it is given: whatever raises OnHPChanged clears Passive.
      hp->OnHPChanged.Add([aiRef](AbstractHitPoints::HitPoints) {
        if (ZombieAI* woken = aiRef.get()) woken->Passive = false;
      });
    }
    ai->Passive = true;
  }
}

void ZombieInstaller::InstallServerView(LinkUnit& unit) {
  unit.gameObject()->AddComponent<MoveToUnitState>();
  if (const engine::GameObject* colliders = ServerColliders.get()) CopyUnder(colliders, unit);
}

void ZombieInstaller::InstallClientView(LinkUnit& unit) {
  LinkUnitType* type = unit.UnitType();
  const int index = unit.SkinIndex();
  // The range is tested before the element is read: with 3 skins, 0 to 2 pass, and an empty entry
  // is refused too. Refusal ends the view here, without hooks or health bar.
  if (type == nullptr || index < 0 || index >= static_cast<int>(type->Skins.size()) || !type->Skins[index]) {
    engine::Debug::LogError(engine::Format("Linked unit {0}: skin {1} does not exist, it stays invisible",
                                           unit.gameObject()->name(), index),
                            this);
    return;
  }
  engine::GameObject* skinObject = CopyUnder(type->Skins[index]->gameObject(), unit);
  skinObject->SetName(engine::Format("skin[{0}]", type->name()));

  if (auto* animator = skinObject->GetComponentInChildren<engine::Animator>(true))
    animator->SetRuntimeAnimatorController(AnimatorController.get());
  auto* zombieAnimator = skinObject->AddComponent<ZombieAnimator>();
  skinObject->AddComponent<LocalPlayerAtacker>();

  // The events belong to the unit's state, which can outlive the skin copy, so the handlers check
  // the Ref on each call.
  engine::Ref<ZombieAnimator> animatorRef(zombieAnimator);
  if (auto* state = unit.GetComponent<UnitState>()) {
    state->OnAtack.Add([animatorRef] {
      if (ZombieAnimator* a = animatorRef.get()) a->Attack();
    });
    state->OnScream.Add([animatorRef] {
      if (ZombieAnimator* a = animatorRef.get()) a->Scream();
    });
  }
  if (auto* hp = unit.GetComponent<AbstractHitPoints>()) {
    // A skin without LinkUnitSkin leaves this Ref empty, and death then does nothing here.
    engine::Ref<LinkUnitSkin> skinRef(skinObject->GetComponent<LinkUnitSkin>());
    hp->OnDead.Add([skinRef](const DamageImpact& impact) {
      if (LinkUnitSkin* skin = skinRef.get()) skin->Die(impact);
    });
  }

  if (const engine::GameObject* bar = HPBar.get()) CopyUnder(bar, unit);
}
