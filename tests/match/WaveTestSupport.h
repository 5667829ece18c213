#pragma once
// What the wave loop's tests and the herds' tests set up alike: players' hit points that a
// respawn restores, unit types of a meta kind registered where the pool finds them, the match
// rules' wave respawn switch, and player avatars.

#include <memory>
#include <string>
#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "tests/support/units/TestUnitKind.h"

namespace wavetest {

// A player's hit points that a respawn restores.
class PlayerHitPoints : public SimpleHitPoints {
 public:
  void Respawn() override {
    ++respawns;
    SetHealth(100);
    SimpleHitPoints::Respawn();
  }
  int respawns = 0;
};

// A unit type "Zombies/<name>" of the meta kind, spawning fresh units unless it parks them.
inline std::shared_ptr<unittest::TestUnitType> AddType(const std::string& name, const std::string& kind,
                                                       const std::string& icon, bool canPark = false) {
  auto type = std::make_shared<unittest::TestUnitType>(name);
  type->canPark = canPark;
  type->SetMetaTypeName(kind);
  type->IconName = icon;
  engine::Resources::Register("Zombies/" + name, type);
  return type;
}

inline void SetRules(bool waveCanRespawn) {
  auto rules = std::make_shared<Arrangement::GameRulesConfig>();
  rules->WaveCanRespawn = waveCanRespawn;
  PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
}

// Avatars with their hit points until there are `count`.
inline void SetPlayers(std::vector<PlayerHitPoints*>& players, int count) {
  while (static_cast<int>(players.size()) < count) {
    auto* go = engine::GameObject::Create("avatar");
    players.push_back(go->AddComponent<PlayerHitPoints>());
    go->AddComponent<RemotePersonConroller>();
  }
}

}  // namespace wavetest
