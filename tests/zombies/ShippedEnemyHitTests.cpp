// Every shipped enemy body can be shot: a ray on the first-person weapon's mask hits its body and
// its head (told apart by their tags) and leads to the body's damage receiver; once it is dead
// no ray hits it. Hit descriptions in skin files that are wrong are logged and take defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "player/FirstPersonWeaponController.h"
#include "seams/Performance.h"
#include "tests/support/TempFiles.h"
#include "tests/zombies/ZombiesFixture.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/AbstractSkin.h"
#include "zombies/LinkUnit.h"
#include "zombies/LinkUnitSkinFiles.h"
#include "zombies/LinkUnitType.h"
#include "zombies/RaceAssets.h"
#include "zombies/RagdollZombie.h"
#include "zombies/SkinUnit.h"
#include "zombies/UnitRace.h"
#include "zombies/UnitTypeV1.h"
#include "zombies/UnitV1.h"

namespace fs = std::filesystem;

namespace {

using engine::Vector3;

// Fires rays with the first-person weapon's mask at enemy bodies and checks the tag they strike
// and the damage receiver above the collider. One fixture points the engine at the shipped assets
// and shoots skin template bodies and the linked walker, alive, dead and respawned. The other
// writes small skin files into a temporary folder and compares the colliders built from them with
// the expected shapes. Both fixtures change the process-wide data path and resource cache, and
// their destructors put these back.
constexpr float kRange = 20.f;

// What a player's shot from 5 m in front (along +z) at `height` strikes.
struct Struck {
  std::string tag;
  // Null when the struck collider has no receiver above it; comparing it with the expected one
  // then fails.
  Damageable* body = nullptr;
};
std::optional<Struck> Shoot(const Vector3& feet, float height) {
  // Bodies have just been created or moved with no physics step since, so their poses are pushed
  // to physics before the ray is cast.
  engine::Physics::SyncTransforms();
  // The ray starts 5 in front of the feet and is 20 long, so it also covers 15 behind them.
  auto hit = engine::Physics::Raycast(feet + Vector3(0.f, height, -5.f), {0.f, 0.f, 1.f}, kRange,
                                      FirstPersonWeaponController::playerLayerMask);
  if (!hit) return std::nullopt;
  return Struck{hit->collider->gameObject()->tag(), hit->collider->GetComponentInParent<Damageable>()};
}

// The same shot, every body it passes through that belongs to `owner`.
std::vector<std::string> TagsOf(const Damageable* owner, const Vector3& feet, float height) {
  engine::Physics::SyncTransforms();
  std::vector<std::string> tags;
  // A plain raycast would stop at the nearest collider, and with two peers' bodies in one place
  // that may be the other peer's. Taking all hits and filtering by owner keeps the two apart.
  for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(
           feet + Vector3(0.f, height, -5.f), {0.f, 0.f, 1.f}, kRange, FirstPersonWeaponController::playerLayerMask))
    if (hit.collider->GetComponentInParent<Damageable>() == owner) tags.push_back(hit.collider->gameObject()->tag());
  return tags;
}

class ShippedEnemyHitTest : public zombietest::NetworkedTest {
 protected:
  // The data path is changed before the cache is cleared and the loaders are registered, so what
  // the tests load comes from the shipped assets and not from an earlier test.
  ShippedEnemyHitTest() {
    engine::Debug::SetConsoleOutput(false);
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(TARNBY_ASSETS);
    engine::Resources::Clear();
    engine::AnimatorController::RegisterFileLoader();
    AbstractSkin::RegisterFileLoader();
    RaceAssets::RegisterFileLoader();
    UnitTypeV1::RegisterKind();
    // The skin list is static and outlives a test; it is reset here and again in the destructor.
    LinkUnitType::ResetSkins();
    LinkUnitType::RegisterKind();
  }
  // Resources loaded from the shipped folder are dropped before the old path returns, so the next
  // test does not find them in the cache.
  ~ShippedEnemyHitTest() override {
    LinkUnitType::ResetSkins();
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
    engine::Debug::SetConsoleOutput(true);
  }
  fs::path previousDataPath;
};

// Heights of a shot at the torso, at the face, and just over the head of each shipped kind.
struct Kind {
  // The name is appended to "Zombies/" to load the type; the heights are measured up from the
  // feet.
  const char* type;
  float torso;
  float face;
  float overHead;
};
const Kind kSkinTemplateKinds[] = {
    {"Walker", 1.f, 1.7f, 1.95f},   {"Crawler", 1.f, 1.7f, 1.95f}, {"Screamer", 1.f, 1.7f, 1.95f},
    {"Rifleman", 1.f, 1.7f, 1.95f}, {"Rammer", 1.f, 2.3f, 2.65f},  {"Boss", 1.6f, 3.65f, 4.15f},
};

TEST_F(ShippedEnemyHitTest, EveryShippedSkinTemplateBodyIsHitInTheBodyAndTheHeadAndNotAboveIt) {
  for (const Kind& kind : kSkinTemplateKinds) {
    auto* type = engine::Resources::Load<UnitTypeV1>(std::string("Zombies/") + kind.type);
    ASSERT_NE(type, nullptr) << kind.type;
    ASSERT_FALSE(type->Skins.empty()) << kind.type;
    for (const auto& skin : type->Skins) {
      SCOPED_TRACE(std::string(kind.type) + " in " + skin->gameObject()->name());
      // Off the origin on purpose: the ray runs along x = 3, so a collider left at the origin
      // would be missed.
      const Vector3 feet(3.f, 0.f, 4.f);
      UnitV1* unit = skin->CreateUnit(feet, engine::math::Identity());
      ASSERT_NE(unit, nullptr);
      Damageable* own = unit->GetComponent<Damageable>();
      ASSERT_NE(own, nullptr);

      std::optional<Struck> torso = Shoot(feet, kind.torso);
      ASSERT_TRUE(torso.has_value());
      EXPECT_EQ(torso->tag, "Enemy");
      // The receiver must be the one on this unit, so damage to either collider reaches the same
      // hit points.
      EXPECT_EQ(torso->body, own);
      std::optional<Struck> face = Shoot(feet, kind.face);
      ASSERT_TRUE(face.has_value());
      EXPECT_EQ(face->tag, "EnemyHead");
      EXPECT_EQ(face->body, own);
      EXPECT_FALSE(Shoot(feet, kind.overHead).has_value());
      // Beside the body the shot goes by.
      EXPECT_FALSE(Shoot(feet + Vector3(2.f, 0.f, 0.f), kind.torso).has_value());

      // The ragdoll switch knows them as the living body's colliders.
      auto* ragdoll = unit->GetComponent<RagdollZombie>();
      ASSERT_NE(ragdoll, nullptr);
      // The references are asserted first because the checks below go through them.
      ASSERT_TRUE(ragdoll->BodyCollider);
      ASSERT_TRUE(ragdoll->HeadCollider);
      EXPECT_EQ(ragdoll->BodyCollider->gameObject()->tag(), "Enemy");
      EXPECT_EQ(ragdoll->HeadCollider->gameObject()->tag(), "EnemyHead");
      EXPECT_EQ(ragdoll->BodyCollider->gameObject()->layer(), engine::Layers::kZombies);
      EXPECT_EQ(ragdoll->HeadCollider->gameObject()->layer(), engine::Layers::kZombies);
      // Removed at once, since the next skin is created on the same spot and a leftover body would
      // take its shots.
      engine::DestroyImmediate(unit->gameObject());
    }
  }
  // Counted over the whole loop: loading and building the shipped skins must not log a single
  // error.
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ShippedEnemyHitTest, ADeadSkinTemplateBodyIsHitNoMoreUntilItRespawns) {
  // Death is presented differently with and without ragdolls, and in both cases the body must stop
  // taking shots.
  for (bool ragdolls : {true, false}) {
    for (const Kind& kind : kSkinTemplateKinds) {
      SCOPED_TRACE(std::string(kind.type) + (ragdolls ? " with ragdolls" : " without ragdolls"));
      Performance::RagdollZombie = ragdolls;
      auto* type = engine::Resources::Load<UnitTypeV1>(std::string("Zombies/") + kind.type);
      ASSERT_NE(type, nullptr);
      ASSERT_TRUE(type->Race);
      const Vector3 feet(0.f);
      // The first skin is enough here; the test above goes through the complete list.
      UnitV1* unit = type->Skins.front()->CreateUnit(feet, engine::math::Identity());
      ASSERT_NE(unit, nullptr);
      // A client's death presentation, as the race gives it.
      type->Race->InitClientUnit(*unit, *type);
      // Proves that the shot lands while the unit lives, so the misses below come from its death
      // and not from bad aim.
      ASSERT_TRUE(Shoot(feet, kind.torso).has_value());

      DamageImpact killing;
      killing.DamageForce = {0.f, 0.f, 30.f};
      auto* hp = unit->GetComponent<UnitHitpoints>();
      hp->Kill(killing);
      // A few frames let the death presentation take effect; whatever the corpse then consists of
      // must stay clear of the weapon's mask.
      StepFrames(3);
      EXPECT_FALSE(Shoot(feet, kind.torso).has_value());
      EXPECT_FALSE(Shoot(feet, kind.face).has_value());

      hp->Respawn();
      // No frame is stepped after the respawn, so the hit colliders have to be back within the
      // call.
      std::optional<Struck> again = Shoot(feet, kind.face);
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->tag, "EnemyHead");
      engine::DestroyImmediate(unit->gameObject());
    }
  }
  // The switch is static, and the last round left it off.
  Performance::RagdollZombie = true;
}

TEST_F(ShippedEnemyHitTest, TheLinkedWalkerIsHitOnTheServerAndOnTheClientUntilItDies) {
  auto* type = engine::Resources::Load<LinkUnitType>("Zombies/LinkWalker");
  ASSERT_NE(type, nullptr);
  zombietest::Peer server = StartServer();
  server.manager->spawnTemplates.push_back(type->_unitPrefab.get());
  zombietest::Peer client = MakePeer("client");
  // Both peers need the unit's template in their lists, and the client gets it before it connects,
  // so that it can build its copy when the server spawns one.
  client.manager->spawnTemplates.push_back(type->_unitPrefab.get());
  // The port is read from the running server, so the client follows whichever one it listens on.
  client.manager->networkPort = server.manager->server()->port();
  ASSERT_NE(client.manager->StartClient(), nullptr);
  StepFrames(5);

  // Both skins: the server draws one for each walker.
  std::vector<int> shown;
  // Ends as soon as both skins have been seen; eight walkers are the limit, and the count after
  // the loop fails if one skin never came up.
  for (int i = 0; i < 8 && shown.size() < 2; ++i) {
    const Vector3 feet(0.f);
    auto* unit = static_cast<LinkUnit*>(type->SpawnNewUnit(feet, engine::math::Identity(), false));
    ASSERT_NE(unit, nullptr);
    // Leaves time for the spawn to reach the client and for the copy to put its skin on.
    StepFrames(8);
    auto* copy = client.Copy<LinkUnit>(*unit->gameObject());
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->installed());
    const int skin = copy->SkinIndex();
    if (std::find(shown.begin(), shown.end(), skin) == shown.end()) shown.push_back(skin);
    SCOPED_TRACE("skin " + std::to_string(skin));

    // One process holds both copies in one place: each peer's shot is told by whose body it hits.
    for (const Damageable* owner : {unit->GetComponent<Damageable>(), copy->GetComponent<Damageable>()}) {
      ASSERT_NE(owner, nullptr);
      // Comparing the complete list also rules out a second collider of the same owner on that
      // line, such as the head reaching down to 1.
      EXPECT_EQ(TagsOf(owner, feet, 1.f), std::vector<std::string>{"Enemy"});
      EXPECT_EQ(TagsOf(owner, feet, 1.7f), std::vector<std::string>{"EnemyHead"});
      EXPECT_TRUE(TagsOf(owner, feet, 1.95f).empty());
    }

    DamageImpact killing;
    killing.DamageValue = 10000.f;
    // Damage is dealt to the server's unit alone, so the client's copy can die just through what
    // the network carries over.
    unit->GetComponent<UnitHitpoints>()->SetDamage(killing);
    StepFrames(5);
    EXPECT_FALSE(copy->GetComponent<UnitHitpoints>()->IsAlive());
    // The client's dead walker (its corpse included) takes no shot.
    const Damageable* seen = copy->GetComponent<Damageable>();
    EXPECT_TRUE(TagsOf(seen, feet, 1.f).empty());
    EXPECT_TRUE(TagsOf(seen, feet, 1.7f).empty());
    engine::Destroy(unit->gameObject());
    // The client's copy has to go as well before the next walker appears in the same place.
    StepFrames(3);
  }
  EXPECT_EQ(shown.size(), 2u);
}

// Skin files of both kinds in a folder of the test's own.
class HitFilesTest : public testsupport::EngineTest {
 protected:
  HitFilesTest() : folder("hitskins") {
    engine::Debug::SetConsoleOutput(false);
    previousDataPath = engine::Application::dataPath();
    // Loads now resolve inside the temporary folder, so a test sees the files it has written
    // itself.
    engine::Application::SetDataPath(folder.path());
    AbstractSkin::RegisterFileLoader();
    LinkUnitSkinFiles::RegisterFileLoader();
  }
  ~HitFilesTest() override {
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
    engine::Debug::SetConsoleOutput(true);
  }
  // The body a skin file describes: the unit template of a ".unitskin", the model of a ".linkskin".
  engine::GameObject* Body(const std::string& file, const std::string& text) {
    testsupport::WriteFile(folder.path() / "Resources" / "Skins" / file, text);
    // Resources are named without folder root or extension: "UDefault.unitskin" is loaded as
    // "Skins/UDefault".
    const std::string path = "Skins/" + fs::path(file).stem().string();
    if (fs::path(file).extension() == ".unitskin") {
      auto* skin = engine::Resources::Load<SimpleMeshSkin>(path);
      // A skin that failed to load or has no unit gives null, which the test asserts on before it
      // looks at colliders.
      return skin != nullptr && skin->Unit ? skin->Unit->gameObject() : nullptr;
    }
    return engine::Resources::Load<engine::GameObject>(path);
  }
  testsupport::TempFolder folder;
  fs::path previousDataPath;
};

// Matches shape and tag together, so another shape tagged as the body does not pass for it; null
// when there is none.
engine::CapsuleCollider* BodyOf(engine::GameObject& body) {
  for (auto* c : body.GetComponentsInChildren<engine::CapsuleCollider>(true))
    if (c->gameObject()->CompareTag("Enemy")) return c;
  return nullptr;
}
engine::SphereCollider* HeadOf(engine::GameObject& body) {
  for (auto* c : body.GetComponentsInChildren<engine::SphereCollider>(true))
    if (c->gameObject()->CompareTag("EnemyHead")) return c;
  return nullptr;
}

TEST_F(HitFilesTest, HitMembersAreReadAndBadOnesTakeTheirDefaults) {
  struct Shape {
    float radius, height;
    Vector3 center;
    float headRadius;
    Vector3 headAt;  // the head collider's centre in the body
  };
  // The defaults stack up: a capsule 1.5 high is centred at 0.75 and so stands on the feet, and a
  // head of radius 0.2 rests on top at 1.5 + 0.2 = 1.7.
  const Shape kDefault{0.3f, 1.5f, {0.f, 0.75f, 0.f}, 0.2f, {0.f, 1.7f, 0.f}};
  struct Case {
    const char* name;
    const char* hit;  // the "Hit" member, or "" for none
    Shape shape;
    const char* headBone;
    bool logged;
  };
  // Positions left out follow the given sizes: height 2 puts the body's centre at 1, and head
  // radius 0.25 puts the head at 2.25. A bad value falls back to its default and is logged. An
  // unknown bone is logged too, yet the head keeps its default place.
  const Case cases[] = {
      {"Default", "", kDefault, "Head", false},
      {"Sized",
       R"("Hit": {"Body": {"Radius": 0.5, "Height": 2}, "Head": {"Radius": 0.25}})",
       {0.5f, 2.f, {0.f, 1.f, 0.f}, 0.25f, {0.f, 2.25f, 0.f}},
       "Head",
       false},
      {"Placed",
       R"("Hit": {"Body": {"Center": [0, 0.5, 0.2]}, "Head": {"Bone": "Neck", "Center": [0, 1.4, 0.3]}})",
       {0.3f, 1.5f, {0.f, 0.5f, 0.2f}, 0.2f, {0.f, 1.4f, 0.3f}},
       "Neck",
       false},
      {"Negative", R"("Hit": {"Body": {"Radius": -1, "Height": "tall"}, "Head": {"Radius": 0}})", kDefault, "Head",
       true},
      {"ShortCenter", R"("Hit": {"Body": {"Center": [1, 2]}, "Head": {"Center": [0, "up", 0]}})", kDefault, "Head",
       true},
      {"NotObjects", R"("Hit": {"Body": 3, "Head": [1]})", kDefault, "Head", true},
      {"NoSuchBone", R"("Hit": {"Head": {"Bone": "Tail"}})", kDefault, "Tail", true},
      {"HitNotAnObject", R"("Hit": 7)", kDefault, "Head", true},
  };
  const char* bones = R"("Bones": ["Hips", "Spine", "Chest", "Neck", "Head"])";
  for (const Case& c : cases) {
    // The comma joins the member to the bone list before it; with no member nothing is added and
    // the text stays valid.
    const std::string hit = *c.hit != '\0' ? std::string(", ") + c.hit : std::string();
    // The U and L prefixes keep the two files of a case apart, because the resource path drops the
    // extension.
    const std::string files[] = {
        std::string("U") + c.name + ".unitskin",
        std::string("L") + c.name + ".linkskin",
    };
    const std::string texts[] = {
        std::string(R"({"Kind": "SimpleMeshSkin", "Unit": {)") + bones + hit + "}}",
        std::string("{") + bones + hit + "}",
    };
    // The same description goes through both file kinds and must give the same colliders.
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(files[k]);
      // Cleared for each file, so an error logged for an earlier one is not counted here.
      logs().Clear();
      engine::GameObject* body = Body(files[k], texts[k]);
      ASSERT_NE(body, nullptr);
      engine::CapsuleCollider* capsule = BodyOf(*body);
      engine::SphereCollider* head = HeadOf(*body);
      ASSERT_NE(capsule, nullptr);
      ASSERT_NE(head, nullptr);
      EXPECT_FLOAT_EQ(capsule->radius(), c.shape.radius);
      EXPECT_FLOAT_EQ(capsule->height(), c.shape.height);
      EXPECT_EQ(capsule->center(), c.shape.center);
      EXPECT_FLOAT_EQ(head->radius(), c.shape.headRadius);
      EXPECT_EQ(capsule->gameObject(), body);
      // The head collider hangs on a bone with a pose of its own. Taking its centre out to the
      // world and back into the body's space allows one expected position whichever bone carries
      // it.
      const Vector3 at = body->transform()->InverseTransformPoint(head->transform()->TransformPoint(head->center()));
      EXPECT_NEAR(glm::length(at - c.shape.headAt), 0.f, 1e-5f);
      EXPECT_EQ(head->gameObject()->name(), c.headBone);
      // A missing bone is made on the root; a named one stays where the skeleton has it.
      if (std::string(c.headBone) == "Tail") {
        EXPECT_EQ(head->transform()->parent(), body->transform());
      }
      if (std::string(c.headBone) == "Neck") {
        EXPECT_EQ(head->transform()->parent()->gameObject()->name(), "Chest");
      }
      // Checked both ways: a bad file must log at least one error and a good one none.
      EXPECT_EQ(logs().ErrorCount() > 0, c.logged);
    }
  }
}

}  // namespace
