/*
 * Builds a linked unit in stages: Awake ensures its state component, Start fills its hit points
 * from its type, and NetworkInstall hands it to the type's installer. The synchronised skin index
 * ties the peers together. The server draws it in Start, and the install routine on each peer
 * waits until its own copy holds a value.
 */
#include "zombies/LinkUnit.h"

#include <stdexcept>

#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/LinkUnitType.h"
#include "zombies/UnitInstaller.h"
#include "zombies/UnitState.h"
#include "zombies/ZombieAI.h"

// The hit points reference is not copied, so a clone does not answer Alive from the source's
// health.
LinkUnit::LinkUnit(const LinkUnit& other) : Unit(other), Passive(other.Passive), _sync(other._sync) {}

bool LinkUnit::Alive() const {
  AbstractHitPoints* hp = _hitpoints.get();
  // Until Start has stored the hit points, the unit counts as alive.
  return hp == nullptr || hp->IsAlive();
}

void LinkUnit::Awaken() {
  // Waking goes one way and happens once. The AI keeps a Passive flag of its own, which has to be
  // cleared along with this one.
  if (!Passive) return;
  Passive = false;
  if (auto* ai = GetComponent<ZombieAI>()) ai->Passive = false;
}

void LinkUnit::Activate(engine::Vector3, engine::Quaternion, bool) {
  throw std::logic_error("LinkUnit cannot be activated: linked units are never pooled");
}

void LinkUnit::Deactivate() { throw std::logic_error("LinkUnit cannot be deactivated: linked units are never pooled"); }

LinkUnitType* LinkUnit::UnitType() { return dynamic_cast<LinkUnitType*>(GetUnitType()); }

void LinkUnit::SetSkinIndex(int index) { SetSyncVar(_sync.skinIndex, index); }

void LinkUnit::Awake() {
  if (GetComponent<UnitState>() == nullptr) gameObject()->AddComponent<UnitState>();
}

void LinkUnit::Start() {
  auto* hp = GetComponent<UnitHitpoints>();
  if (hp == nullptr) hp = gameObject()->AddComponent<UnitHitpoints>();
  auto* damageable = GetComponent<Damageable>();
  if (damageable == nullptr) damageable = gameObject()->AddComponent<Damageable>();
  // The two components refer to each other, so both must exist before either link is set.
  damageable->HitPoints = hp;
  hp->SetDamageable(damageable);

  LinkUnitType* type = UnitType();
  if (type != nullptr) {
    // Maximum and current are set together, so the unit starts full: a type with 50 armor gives 50
    // of 50.
    hp->MaxArmor = hp->CurrentArmor = static_cast<float>(type->HitPoints.Armor);
    hp->MaxHealth = hp->CurrentHealth = static_cast<float>(type->HitPoints.Health);
    hp->DisableHeadshot = ZombieTypeHelper::IsInclude(type->MetaType(), ZombieTypeOptions::DisableHeadshot);
    hp->HeadshotCoefficient = type->HeadshotCoefficient;
    hp->BodyDamageCoefficient = type->BodyDamageCoefficient;
    hp->RefreshHP();
  } else {
    engine::Debug::LogError("LinkUnit " + gameObject()->name() + " has no linked-unit type: nothing is installed",
                            this);
  }

  // Only the server draws, or each peer could show a different skin. With four skins the index is
  // 0 to 3.
  if (isServer() && type != nullptr) {
    const int count = static_cast<int>(type->Skins.size());
    if (count > 0) {
      SetSkinIndex(engine::Random::Range(0, count));
    } else {
      engine::Debug::LogError("Linked-unit type " + type->name() + " has no skins: its units stay unskinned", this);
    }
  }
  // Stored after the type's values are in, so Alive never reads half-prepared hit points through
  // it.
  _hitpoints = hp;
  if (type != nullptr) StartRoutine(NetworkInstall());
}

engine::Routine LinkUnit::NetworkInstall() {
  while (_sync.skinIndex == -1) co_await engine::NextFrame{};
  // Looked up again because the wait above can last many frames.
  LinkUnitType* type = UnitType();
  UnitInstaller* installer = type != nullptr ? type->Installer() : nullptr;
  if (installer == nullptr) {
    engine::Debug::LogError("LinkUnit " + gameObject()->name() + ": its type has no installer", this);
    co_return;
  }
  _installed = true;
  // A host is server and client at once and gets the single local install in place of the other
  // two.
  switch (Role::Of(netIdentity())) {
    case Role::Peer::Host:
      installer->InstallLocal(*this);
      break;
    case Role::Peer::ServerOnly:
      installer->InstallServer(*this);
      break;
    case Role::Peer::ClientOnly:
      installer->InstallClient(*this);
      break;
    case Role::Peer::Unspawned:
      break;
  }
}
