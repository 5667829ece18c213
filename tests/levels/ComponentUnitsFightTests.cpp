// The test level's component units fighting a player, in one process: a dedicated server and two
// clients on the loopback network, the level's geometry and navigation mesh, the units' real
// templates and documents, on the manual clock. A player here is a plain body with a damage
// receiver of the players' side, whose every hit is counted where the body is: one process holds
// one world, so a hit that every peer's copy of a unit dealt would land once per peer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "levels/ComponentUnitTemplates.h"
#include "levels/GoalLevels.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavLevel.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tests/support/net/LoopbackPeers.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/Skill.h"
#include "units/framework/SkillsController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitType.h"
#include "units/framework/UnitVision.h"
#include "units/framework/Weapon.h"

namespace {

namespace fs = std::filesystem;
using engine::Vector3;

const fs::path kDocuments = fs::path(TARNBY_ASSETS) / "mirror" / "tarnby" / "1.0.0" / "1" / "units";

// A player's hit points as the server keeps them: every hit that reaches the body, in order.
class CountedHitPoints final : public AbstractHitPoints {
 public:
  void SetDamage(const DamageImpact& impact) override {
    hits.push_back(impact);
    points -= impact.DamageValue;
  }
  std::vector<DamageImpact> hits;
  float points = 1000.f;
};

// Where the player stands in the yard, and where a unit appears in front of it.
constexpr Vector3 kPlayerSpot{0.f, 0.f, -17.f};
constexpr Vector3 kUnitSpot{0.f, 0.f, -9.f};

using Peers = testsupport::LoopbackPeersTest<testsupport::EngineTest>;

class TestUnitsFightTest : public Peers {
 protected:
  TestUnitsFightTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::Application::SetDataPath(TARNBY_ASSETS);
    EXPECT_TRUE(engine::LoadLevel(GoalLevels::kGeometry));
    ComponentUnitTemplates::Register();
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    server = StartServer();
    for (const char* name : {"client 1", "client 2"}) clients.push_back(StartClient(server, name));
  }
  ~TestUnitsFightTest() override { engine::Application::SetDataPath({}); }

  std::vector<engine::GameObject*> PeerSpawnTemplates() const override { return ComponentUnitTemplates::Templates(); }

  // A player's body of the usual girth, or broader.
  CountedHitPoints* MakePlayer(Vector3 spot, float radius = 0.4f) {
    engine::GameObject* body = engine::GameObject::Create("PlayerBody");
    // The receiver tells a player by its side when it is enabled: the side first.
    body->SetActive(false);
    body->SetLayer(engine::Layers::kPlayer);
    auto* capsule = body->AddComponent<engine::CapsuleCollider>();
    capsule->SetRadius(radius);
    capsule->SetHeight(std::max(1.8f, 2.f * radius));
    capsule->SetCenter(Vector3(0.f, 0.5f * std::max(1.8f, 2.f * radius), 0.f));
    auto* points = body->AddComponent<CountedHitPoints>();
    auto* receiver = body->AddComponent<Damageable>();
    receiver->Side = Damageable::UnitSide::Peoples;
    receiver->HitPoints = points;
    receiver->OnDamageRequest.Add([points](DamageImpact impact) { points->SetDamage(impact); });
    body->transform()->SetPosition(spot);
    body->SetActive(true);
    return points;
  }

  // A unit of the document `unitName` made on the server at `spot`, awake, facing the player;
  // null (failed) unless it assembles on the server and on both clients.
  UniUnit::Unit* Spawn(const std::string& unitName, const char* templatePath, Vector3 spot) {
    if (!UniUnit::ConfigLoader::IsLoaded(unitName)) {
      UniUnit::ConfigLoader::LoadUnitConfig(testsupport::ReadFile(kDocuments / (unitName + ".json")));
    }
    auto type = std::make_shared<UniUnit::UnitType>(unitName);
    type->configUnitName = unitName;
    type->unitTemplatePath = templatePath;
    types.push_back(type);
    // Facing the player, who stands south of every spot.
    const engine::Quaternion facing = engine::math::Euler(Vector3(0.f, 180.f, 0.f));
    auto* unit = dynamic_cast<UniUnit::Unit*>(type->SpawnNewUnit(spot, facing, false));
    if (unit == nullptr) {
      ADD_FAILURE() << unitName << " was not spawned";
      return nullptr;
    }
    const bool whole = StepUntil([&] {
      if (!unit->Initialized()) return false;
      for (const testsupport::LoopbackPeer& client : clients) {
        auto* copy = client.Copy<UniUnit::Unit>(*unit->gameObject());
        if (copy == nullptr || !copy->Initialized()) return false;
      }
      return true;
    });
    if (!whole) {
      ADD_FAILURE() << unitName << " did not assemble on every peer";
      return nullptr;
    }
    return unit;
  }

  static UniUnit::Weapon* WeaponOf(const UniUnit::Unit& unit, const char* name) {
    UniUnit::EquipmentController* equipment = unit.equipmentController();
    return equipment != nullptr ? dynamic_cast<UniUnit::Weapon*>(equipment->GetEquipment(name)) : nullptr;
  }
  // Counts the uses of one weapon of the unit on the server and of its copy on each client:
  // [0] the server, then the clients in order.
  std::vector<int>& CountUses(const UniUnit::Unit& unit, const char* weapon) {
    uses.assign(1 + clients.size(), 0);
    std::vector<const UniUnit::Unit*> copies = {&unit};
    for (const testsupport::LoopbackPeer& client : clients)
      copies.push_back(client.Copy<UniUnit::Unit>(*unit.gameObject()));
    for (std::size_t i = 0; i < copies.size(); ++i) {
      UniUnit::Weapon* used = copies[i] != nullptr ? WeaponOf(*copies[i], weapon) : nullptr;
      if (used == nullptr) {
        ADD_FAILURE() << "peer " << i << ": the unit has no " << weapon;
        continue;
      }
      used->onUse.Add([this, i] { ++uses[i]; });
    }
    return uses;
  }

  testsupport::LoopbackPeer server;
  std::vector<testsupport::LoopbackPeer> clients;
  std::vector<std::shared_ptr<UniUnit::UnitType>> types;
  CountedHitPoints* player = nullptr;
  std::vector<int> uses;
};

// Every kind of the test level, as its type file names it: without downloaded content, as the
// dedicated server and the bots play it.
struct Kind {
  const char* unitName;
  const char* templatePath;
};
constexpr Kind kKinds[] = {
    {"TestUnitMelee", ComponentUnitTemplates::kMelee},     {"TestUnitShooter", ComponentUnitTemplates::kShooter},
    {"TestUnitRunner", ComponentUnitTemplates::kRunner},   {"TestUnitBrute", ComponentUnitTemplates::kBrute},
    {"TestUnitThrower", ComponentUnitTemplates::kThrower}, {"TestUnitSmasher", ComponentUnitTemplates::kSmasher},
    {"TestUnitRammer", ComponentUnitTemplates::kRammer},   {"TestUnitBomber", ComponentUnitTemplates::kBomber},
    {"TestUnitHive", ComponentUnitTemplates::kHive}};

// A document that names a skill or a weapon no template has, or a key its kind lacks, still
// assembles a unit that cannot fight: every name must be made, on every peer, without an error,
// and the unit must see.
TEST_F(TestUnitsFightTest, EveryKindAssemblesWithEverySkillAndWeaponItsDocumentNamesOnEveryPeer) {
  float x = -8.f;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.unitName);
    UniUnit::Unit* unit = Spawn(kind.unitName, kind.templatePath, Vector3(x, 0.f, -5.f));
    x += 2.f;
    ASSERT_NE(unit, nullptr);
    std::vector<const UniUnit::Unit*> copies = {unit};
    for (const testsupport::LoopbackPeer& client : clients)
      copies.push_back(client.Copy<UniUnit::Unit>(*unit->gameObject()));
    for (std::size_t peer = 0; peer < copies.size(); ++peer) {
      SCOPED_TRACE("peer " + std::to_string(peer));
      ASSERT_NE(copies[peer]->skillsController(), nullptr);
      std::vector<std::string> made;
      for (const engine::Ref<UniUnit::Skill>& skill : copies[peer]->skillsController()->skillsList()) {
        if (skill) made.push_back(skill->skillName);
      }
      EXPECT_EQ(made, UniUnit::ConfigLoader::GetSkillNames(kind.unitName));
      for (const std::string& weapon : UniUnit::ConfigLoader::GetEquipmentNames(kind.unitName)) {
        EXPECT_NE(WeaponOf(*copies[peer], weapon.c_str()), nullptr) << weapon;
      }
      const UniUnit::UnitVision* vision = copies[peer]->scriptRoot->GetComponent<UniUnit::UnitVision>();
      ASSERT_NE(vision, nullptr);
      EXPECT_EQ(vision->eyes().size(), 1u) << "the unit sees through the eye on its head";
    }
  }
  std::string errors;
  for (const engine::LogEntry& entry : logs().entries()) {
    if (entry.type == engine::LogType::Error || entry.type == engine::LogType::Exception)
      errors += entry.message + "\n";
  }
  EXPECT_TRUE(errors.empty()) << errors;
}

constexpr float kRifleDamage = 6.f;  // TestUnitShooter's rifle
constexpr int kBurst = 3;            // its shots per attack

TEST_F(TestUnitsFightTest, AShootersShotHurtsThePlayerOnceOnTheServerAndEveryClientSeesIt) {
  // Broad, so that every shot the shooter aims at it strikes it, also while the shooter turns.
  player = MakePlayer(kPlayerSpot, 1.f);
  UniUnit::Unit* shooter = Spawn("TestUnitShooter", ComponentUnitTemplates::kShooter, kUnitSpot);
  ASSERT_NE(shooter, nullptr);
  std::vector<int>& shots = CountUses(*shooter, "Rifle");
  ASSERT_TRUE(StepUntil([&] { return shots[0] >= kBurst; }, 60 * 20)) << "the shooter fired " << shots[0] << " shots";

  // Between frames every shot the server fired has landed, once.
  const std::size_t fired = static_cast<std::size_t>(shots[0]);
  EXPECT_EQ(player->hits.size(), fired) << "one hit per shot, not one per peer";
  for (const DamageImpact& hit : player->hits) {
    EXPECT_FLOAT_EQ(hit.DamageValue, kRifleDamage);
    EXPECT_TRUE(hit.AttackerID.empty()) << "a unit credits nobody";
    EXPECT_FALSE(hit.DamageExplosion);
  }
  EXPECT_FLOAT_EQ(player->points, 1000.f - kRifleDamage * static_cast<float>(player->hits.size()));

  // Every client fires its copy's rifle as often, for the flash and the sound only.
  ASSERT_TRUE(StepUntil([&] {
    for (std::size_t i = 1; i < shots.size(); ++i) {
      if (shots[i] < kBurst) return false;
    }
    return true;
  })) << "client shots: "
      << shots[1] << ", " << shots[2];
  EXPECT_EQ(player->hits.size(), static_cast<std::size_t>(shots[0]))
      << "the clients' shots hurt nobody: " << shots[1] << " and " << shots[2] << " client shots";
}

TEST_F(TestUnitsFightTest, AMeleeUnitChasesThePlayerAndItsBlowsLandOnceEach) {
  player = MakePlayer(kPlayerSpot);
  UniUnit::Unit* melee = Spawn("TestUnitMelee", ComponentUnitTemplates::kMelee, kUnitSpot);
  ASSERT_NE(melee, nullptr);
  std::vector<int>& blows = CountUses(*melee, "Hands");
  const float start = glm::distance(melee->transform()->position(), kPlayerSpot);

  bool chased = false;
  ASSERT_TRUE(StepUntil(
      [&] {
        // The chase as every client sees it: the synchronised state.
        for (const testsupport::LoopbackPeer& client : clients) {
          auto* copy = client.Copy<UniUnit::UnitState>(*melee->gameObject());
          chased |= copy != nullptr && copy->aiState() == UniUnit::AIState::Chase;
        }
        return !player->hits.empty();
      },
      60 * 20))
      << "the melee unit never hit the player; it stands " << glm::distance(melee->transform()->position(), kPlayerSpot)
      << " m away";
  EXPECT_TRUE(chased) << "the clients saw the unit chase";
  EXPECT_LT(glm::distance(melee->transform()->position(), kPlayerSpot), start - 4.f) << "it came to the player";
  EXPECT_EQ(player->hits.size(), static_cast<std::size_t>(blows[0])) << "one hit per blow, not one per peer";
  EXPECT_FLOAT_EQ(player->hits.front().DamageValue, 10.f);  // TestUnitMelee's hands
}

// Each kind fights with what its document gives it, from where it would start the fight: every
// hit the player takes is one of that kind's own hits, whole, and credited to nobody.
struct Fight {
  const char* unitName;
  const char* templatePath;
  float distance;              // from the player, in front of it
  std::vector<float> damages;  // each hit the kind can deal
  const char* how;
  // No second hit follows the first within a few frames, as one per peer would: the kinds
  // whose weapon hurts once per use and does not use it again at once.
  bool alone;
};

TEST_F(TestUnitsFightTest, EveryKindHurtsAPlayerWithItsOwnHits) {
  const Fight fights[] = {
      {"TestUnitBrute", ComponentUnitTemplates::kBrute, 8.f, {15.f}, "a club", true},
      {"TestUnitThrower", ComponentUnitTemplates::kThrower, 14.f, {12.f, 5.f}, "a stone, or fists up close", false},
      {"TestUnitSmasher", ComponentUnitTemplates::kSmasher, 8.f, {20.f}, "ground shock waves", true},
      {"TestUnitRammer", ComponentUnitTemplates::kRammer, 12.f, {25.f, 8.f}, "a charge, or hands up close", false},
      {"TestUnitBomber", ComponentUnitTemplates::kBomber, 8.f, {40.f}, "its own blast", true},
      {"TestUnitHive", ComponentUnitTemplates::kHive, 3.f, {3.f}, "its aura", true}};
  float x = -10.f;
  for (const Fight& fight : fights) {
    SCOPED_TRACE(fight.unitName);
    // A player of its own, away from the others' fights.
    const Vector3 spot(x, 0.f, -17.f);
    x += 4.f;
    CountedHitPoints* target = MakePlayer(spot);
    // Held by reference: the bomber's death removes it from the match.
    engine::Ref<UniUnit::Unit> unit(
        Spawn(fight.unitName, fight.templatePath, spot + Vector3(0.f, 0.f, fight.distance)));
    ASSERT_TRUE(unit);
    EXPECT_TRUE(StepUntil([&] { return !target->hits.empty(); }, 60 * 30))
        << "it never hurt the player with " << fight.how;
    if (fight.alone) {
      StepFrames(10);
      EXPECT_EQ(target->hits.size(), 1u) << "one hit, not one per peer";
    }
    for (const DamageImpact& hit : target->hits) {
      EXPECT_NE(std::find(fight.damages.begin(), fight.damages.end(), hit.DamageValue), fight.damages.end())
          << "a hit of " << hit.DamageValue;
      EXPECT_TRUE(hit.AttackerID.empty());
    }
    // Out of the way of the next fight.
    if (unit) unit->KillUnit();
    target->gameObject()->SetActive(false);
    StepFrames(3);
  }
}

}  // namespace
