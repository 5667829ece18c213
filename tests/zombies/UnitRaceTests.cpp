// Races equip a skin-template unit for its network role: the AI only where the server set-up runs,
// presentation only where the client set-up runs, a host doing both on one object, and allied
// soldiers armed and shown through their person observer.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "foundations/Role.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "player/PersonObserver.h"
#include "player/SoldierView.h"
#include "player/ThirdPersonAnimator.h"
#include "player/ThirdPersonWeaponController.h"
#include "player/ThirdPersonWeaponManager.h"
#include "tests/zombies/ZombiesFixture.h"
#include "zombies/DeathAnimator.h"
#include "zombies/LocalPlayerAtacker.h"
#include "zombies/MonstersRace.h"
#include "zombies/MoveToUnitState.h"
#include "zombies/RagdollZombie.h"
#include "zombies/SoldiersRace.h"
#include "zombies/UnitTypeV1.h"
#include "zombies/UnitV1.h"
#include "zombies/UniversalAI.h"
#include "zombies/ZombieAnimator.h"

namespace {

using zombietest::Peer;

// A type whose meta-type text the test sets, as a configuration document would.
class TestType : public UnitTypeV1 {
 public:
  using UnitTypeV1::UnitTypeV1;
  // The field is not public, so a subclass has to set it. Call this before ServerInit, which sets
  // the unit up from the type.
  void SetMetaTypeText(std::string text) { _metaType = std::move(text); }
};

// Gives the enemy template a UnitV1 and a two-bone skeleton, and builds the type and both races in
// memory. Apart from their controllers the races keep their defaults, so the tests do not depend
// on race or type files.
class UnitRaceTest : public zombietest::NetworkedTest {
 protected:
  UnitRaceTest() {
    engine::Debug::SetConsoleOutput(false);
    enemyTemplate->AddComponent<UnitV1>();
    // SoldierOnClient reaches the hand as child 0 of child 0, so the hips must stay the template's
    // first child and the hand the first one under them. The collider is the one whose switching
    // off shows that a death was presented.
    engine::GameObject* hips = engine::GameObject::Create("Hips_jnt", enemyTemplate->transform());
    hips->AddComponent<engine::BoxCollider>();
    engine::GameObject::Create("Hand_Right_jnt", hips->transform());

    // Health comes first, then armour: the server set-up must turn this into 300 of 300 health and
    // 40 of 40 armour.
    type.HitPoints = {300, 40};
    type.Speed = 2.5f;
    type.WeaponName = "AK47";
    controller = LoadController("UnitsWeapons/Animators/ThirdPersonBody");
    monsterController = LoadController("Zombies/Animators/ZombieAnimator/Zombie");
    // The races are given bare pointers; the shared_ptr members of the fixture own the
    // controllers.
    monsters.AnimatorController = monsterController.get();
    soldiers.AnimatorController = controller.get();

    weaponTemplate = engine::GameObject::CreateTemplate("AK47");
    // A value other than 0, so an equipped soldier can be told from an unarmed one, whose WeaponID
    // stays 0.
    weaponTemplate->AddComponent<ThirdPersonWeaponController>()->WeaponID = 7;
    // The last part of the path is the type's WeaponName. A name with no object registered under
    // this folder leaves the soldier unarmed.
    engine::Resources::RegisterObject("UnitsWeapons/AK47", weaponTemplate);
  }
  ~UnitRaceTest() override {
    // The process role is global and the monster test changes it, so it must not leak into the
    // next test.
    Role::Reset();
    // Unregistered before the template is destroyed, so the registry never holds a dead object.
    engine::Resources::Unregister("UnitsWeapons/AK47");
    engine::DestroyImmediate(weaponTemplate);
    engine::Debug::SetConsoleOutput(true);
  }

  // The name matters: the server set-up gives it to the unit, and one test registers the type as
  // "Zombies/Walker".
  TestType type{"Walker"};
  MonstersRace monsters{"Monsters"};
  SoldiersRace soldiers{"Soldiers"};
  // Reads the shipped controller file directly, so neither the data path nor a registered loader
  // is needed. A controller that cannot be made is reported with its path and returned as null.
  static std::shared_ptr<engine::AnimatorController> LoadController(const std::string& path) {
    std::ifstream file(std::string(TARNBY_ASSETS) + "/Resources/" + path + ".controller");
    std::stringstream text;
    text << file.rdbuf();
    auto made = engine::AnimatorController::FromJson(text.str(), path);
    EXPECT_NE(made, nullptr) << path;
    return made;
  }

  std::shared_ptr<engine::AnimatorController> controller;
  std::shared_ptr<engine::AnimatorController> monsterController;
  engine::GameObject* weaponTemplate = nullptr;
};

// The two set-up flags describe the object looked at, not the process. In the client row the
// server still sets up its own enemy, but the client's copy must show no trace of that.
struct PeerCase {
  const char* name;
  bool dedicated;    // the process is the dedicated server
  bool host;         // server and client in one peer
  bool serverSetUp;  // the object looked at runs the server set-up
  bool clientSetUp;  // ... and the client set-up
};

// Runs the same life of a monster (spawn, attack, death) for each kind of peer and checks which
// half of the set-up the inspected object has.
TEST_F(UnitRaceTest, EachPeerGetsOnlyItsOwnHalfOfAMonster) {
  const PeerCase cases[] = {
      {"dedicated server", true, false, true, false},
      {"client", false, false, false, true},
      {"host", false, true, true, true},
  };
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the peers start, as the role belongs to the whole process. In the client row
    // server and client share one process, which then counts as a client.
    Role::SetProcess(c.dedicated ? Role::Process::DedicatedServer : Role::Process::Client);
    type.Race = &monsters;
    Peer server = c.host ? StartHost() : StartServer();
    std::optional<Peer> client;
    // Only the client row needs a second peer; a host is its own client and a dedicated server has
    // none.
    if (!c.host && c.clientSetUp) client = StartClient(server, "client");
    engine::GameObject* spawned = SpawnEnemy(server, {2.f, 0.f, 3.f});
    spawned->GetComponent<UnitV1>()->ServerInit(type);  // the type's spawn does this
    StepFrames(5);

    // The client row looks at the client's copy, the other two at the server's object. The frames
    // stepped above give the spawn time to arrive.
    UnitV1* unit = client ? client->Copy<UnitV1>(*spawned) : spawned->GetComponent<UnitV1>();
    ASSERT_NE(unit, nullptr);
    engine::GameObject* seen = unit->gameObject();
    // Called directly here; that the unit makes this call by itself is covered by the next test.
    if (c.clientSetUp) monsters.InitClientUnit(*unit, type);

    auto* ai = seen->GetComponent<UniversalAI>();
    EXPECT_EQ(ai != nullptr, c.serverSetUp);
    // Follows the dedicated flag and not serverSetUp: a host has the AI but not this state.
    EXPECT_EQ(seen->GetComponent<MoveToUnitState>() != nullptr, c.dedicated);
    if (ai != nullptr) {
      EXPECT_EQ(ai->StartPosition, engine::Vector3(2.f, 0.f, 3.f));
      EXPECT_FLOAT_EQ(ai->zombieType().Speed, 2.5f);
      EXPECT_EQ(seen->name(), "Walker");
      auto* hp = seen->GetComponent<UnitHitpoints>();
      EXPECT_FLOAT_EQ(hp->MaxHealth, 300.f);
      EXPECT_FLOAT_EQ(hp->CurrentHealth, 300.f);
      EXPECT_FLOAT_EQ(hp->MaxArmor, 40.f);
      EXPECT_FLOAT_EQ(hp->CurrentArmor, 40.f);
    }
    auto* animator = seen->GetComponent<engine::Animator>();
    // An Animator alone proves nothing, so it must also be running the controller of the monsters'
    // race.
    EXPECT_EQ(animator != nullptr && animator->runtimeAnimatorController() == monsterController.get(), c.clientSetUp);
    EXPECT_EQ(seen->GetComponent<engine::AudioSource>() != nullptr, c.clientSetUp);
    EXPECT_EQ(seen->GetComponent<DeathAnimator>() != nullptr, c.clientSetUp);
    EXPECT_EQ(seen->GetComponent<ZombieAnimator>() != nullptr, c.clientSetUp);
    EXPECT_EQ(seen->GetComponent<LocalPlayerAtacker>() != nullptr, c.clientSetUp);

    // The server's blow is shown by the animator driver where the client set-up ran.
    spawned->GetComponent<UnitState>()->Attack();
    StepFrames(3);
    if (animator != nullptr) {
      // After three frames the blow may still be the raised "attack" flag or already the "Attack"
      // state, so either is accepted.
      EXPECT_TRUE(animator->GetBool("attack") || animator->GetCurrentStateName(0) == "Attack");
    }

    // The death message reaches the presentation only where the client set-up ran: there the
    // body's colliders go off; a dedicated server keeps its body as it is.
    spawned->GetComponent<Damageable>()->ApplyDamage(10000.f, false, "player-1");
    StepFrames(5);
    ASSERT_FALSE(seen->GetComponent<UnitHitpoints>()->IsAlive());
    // Colliders stay on exactly where no client set-up ran, hence the negation.
    EXPECT_EQ(seen->GetComponentInChildren<engine::BoxCollider>()->enabled(), !c.clientSetUp);

    // The client leaves before its server stops, and the frames stepped afterwards let the
    // shutdown finish before the next row starts new peers.
    if (client) client->manager->StopClient();
    if (c.host)
      server.manager->StopHost();
    else
      server.manager->StopServer();
    StepFrames(3);
  }
}

// The unit calls its type's race itself: at spawn on the server (ServerInit) and when each
// client, a host's included, starts the networked object.
TEST_F(UnitRaceTest, TheUnitsOwnStartsCallTheRaceOncePerSide) {
  // Here the type can be found as a resource and nobody calls InitClientUnit by hand, so any
  // presentation that appears comes from the unit's own start.
  engine::Resources::RegisterObject("Zombies/Walker", &type);
  type.Race = &monsters;
  for (bool host : {false, true}) {
    SCOPED_TRACE(host ? "host" : "server and client");
    Peer server = host ? StartHost() : StartServer();
    std::optional<Peer> client;
    if (!host) client = StartClient(server, "client");
    engine::GameObject* made =
        engine::Instantiate(enemyTemplate, engine::Vector3(0.f), engine::math::Identity(), server.manager->transform());
    // The type is set and the server set-up run before Spawn, because the clients' starts follow
    // from the spawn and need to know the type.
    made->GetComponent<UnitV1>()->SetUnitType(&type);
    made->GetComponent<UnitV1>()->ServerInit(type);
    ASSERT_TRUE(server.manager->server()->Spawn(made));
    StepFrames(5);

    engine::GameObject* shown = client ? client->Copy<UnitV1>(*made)->gameObject() : made;
    // Counts components instead of testing for one: a host runs both halves on one object, and a
    // second call of the client set-up would show up as a duplicate.
    EXPECT_EQ(shown->GetComponents<ZombieAnimator>().size(), 1u);
    EXPECT_EQ(shown->GetComponents<DeathAnimator>().size(), 1u);
    // The server's object has the AI in both runs, while the object shown has it only on a host,
    // where the two are the same.
    EXPECT_EQ(shown->GetComponent<UniversalAI>() != nullptr, host);
    EXPECT_NE(made->GetComponent<UniversalAI>(), nullptr);

    if (client) client->manager->StopClient();
    if (host)
      server.manager->StopHost();
    else
      server.manager->StopServer();
    StepFrames(3);
  }
  // The type is a member of the fixture, so the registry must let go of it before the fixture is
  // destroyed.
  engine::Resources::Unregister("Zombies/Walker");
}

TEST_F(UnitRaceTest, TheServerSetUpRecordsARagdollsBonesAndLeavesItAnimated) {
  engine::GameObject* withRagdoll = engine::GameObject::CreateTemplate("Ragdolled");
  withRagdoll->AddComponent<engine::NetworkIdentity>();
  withRagdoll->AddComponent<UnitHitpoints>();
  withRagdoll->AddComponent<Damageable>();
  withRagdoll->AddComponent<UnitState>();
  withRagdoll->AddComponent<UnitV1>();
  withRagdoll->AddComponent<RagdollZombie>();
  engine::GameObject* spine = engine::GameObject::Create("Spine_jnt", withRagdoll->transform());
  // The only rigidbody in the hierarchy, so exactly one recorded bone is expected.
  spine->AddComponent<engine::Rigidbody>();
  Peer server = StartServer();
  server.manager->spawnTemplates.push_back(withRagdoll);
  type.Race = &monsters;

  engine::GameObject* spawned = SpawnEnemy(server, engine::Vector3(0.f), withRagdoll);
  spawned->GetComponent<UnitV1>()->ServerInit(type);
  StepFrames(2);
  auto* ragdoll = spawned->GetComponent<RagdollZombie>();
  ASSERT_EQ(ragdoll->bonesRB.size(), 1u);
  EXPECT_FALSE(ragdoll->isRagdolled());
  // A kinematic body is not moved by forces or gravity, which leaves the pose to the animation
  // until the ragdoll is switched on.
  EXPECT_TRUE(spawned->GetComponentInChildren<engine::Rigidbody>()->isKinematic());
  engine::DestroyImmediate(withRagdoll);
}

TEST_F(UnitRaceTest, AKindWithoutHeadshotsTakesHeadshotsWithTheBodyMultiplier) {
  const struct {
    const char* metaType;
    float headshotToBody;  // what a headshot takes off, over what a body hit takes off
  } cases[] = {{"SIMPLE_ZOMBIE", 3.f}, {"ZOMBIE_TV", 1.f}};
  Peer server = StartServer();
  // With no armour the whole loss comes off health, so the two losses can be compared directly.
  type.HitPoints = {300, 0};
  type.Race = &monsters;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metaType);
    type.SetMetaTypeText(c.metaType);
    float lost[2] = {0.f, 0.f};
    // Each hit gets a fresh unit, so both start from 300: index 0 is the body hit, index 1 the
    // headshot. Comparing their ratio keeps the body multiplier out of it. If a body hit takes 10,
    // a SIMPLE_ZOMBIE's headshot must take 30 and a ZOMBIE_TV's 10.
    for (int headshot = 0; headshot < 2; ++headshot) {
      engine::GameObject* spawned = SpawnEnemy(server);
      spawned->GetComponent<UnitV1>()->ServerInit(type);
      StepFrames(2);
      spawned->GetComponent<Damageable>()->ApplyDamage(10.f, headshot == 1, "player-1");
      lost[headshot] = 300.f - spawned->GetComponent<UnitHitpoints>()->CurrentHealth;
    }
    // Guards the division below and shows that the body hit did any damage.
    ASSERT_GT(lost[0], 0.f);
    EXPECT_FLOAT_EQ(lost[1] / lost[0], c.headshotToBody);
  }
}

// A soldier seen on a client: the server spawns it with the type's common set-up only, so that
// no AI moves it, and the client's copy runs the soldiers' client set-up.
class SoldierRaceTest : public UnitRaceTest {
 protected:
  // Changes the shared template before spawning, so the copy made from it has the wanted hand. The
  // change stays for later spawns, which is why each call sets both the name and the active flag.
  UnitV1* SoldierOnClient(const std::string& handName = "Hand_Right_jnt", bool handActive = true) {
    enemyTemplate->transform()->GetChild(0)->GetChild(0)->gameObject()->SetName(handName);
    enemyTemplate->transform()->GetChild(0)->GetChild(0)->gameObject()->SetActive(handActive);
    type.Race = nullptr;
    spawned = SpawnEnemy(server);
    spawned->GetComponent<UnitV1>()->ServerInit(type);
    StepFrames(5);
    UnitV1* unit = client.Copy<UnitV1>(*spawned);
    // GoogleTest's ASSERT macros need a function that returns void, so the failure is noted here
    // and callers assert on the null they get back.
    EXPECT_NE(unit, nullptr);
    if (unit != nullptr) soldiers.InitClientUnit(*unit, type);
    return unit;
  }

  // These initialisers run after the base constructor, when the template is complete, and in
  // declaration order, so the server is up before the client connects to it.
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::GameObject* spawned = nullptr;
};

TEST_F(SoldierRaceTest, AnAlliedSoldierHoldsItsWeaponAndIsShownThroughItsObserver) {
  UnitV1* unit = SoldierOnClient();
  ASSERT_NE(unit, nullptr);
  auto* view = unit->GetComponent<SoldierView>();
  auto* observer = unit->GetComponent<PersonObserver>();
  auto* state = unit->GetComponent<UnitState>();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(observer, nullptr);
  EXPECT_EQ(observer->PersonState(), state);
  EXPECT_NE(view->PersonAnimator.get(), nullptr);
  EXPECT_EQ(view->PersonAnimator.get(), unit->GetComponent<ThirdPersonAnimator>());

  ThirdPersonWeaponController* weapon = view->Weapon.get();
  ASSERT_NE(weapon, nullptr);
  EXPECT_NE(weapon, weaponTemplate->GetComponent<ThirdPersonWeaponController>());  // a copy
  // The hand must be the weapon's direct parent, so that the weapon follows the bone.
  EXPECT_EQ(weapon->transform()->parent()->gameObject()->name(), "Hand_Right_jnt");
  EXPECT_TRUE(weapon->transform()->IsChildOf(unit->transform()));
  EXPECT_EQ(state->WeaponID(), 7);
  EXPECT_TRUE(weapon->gameObject()->activeSelf());
  // The animator and the death presentation of the standard race are there too.
  EXPECT_NE(unit->GetComponent<DeathAnimator>(), nullptr);
  // The zombie driver belongs to the monsters' race; a soldier is animated by its
  // ThirdPersonAnimator.
  EXPECT_EQ(unit->GetComponent<ZombieAnimator>(), nullptr);

  // The server's pose reaches the copy; death hides the weapon, a respawn puts the soldier on
  // its last synchronised position (before its view moves it) and shows the weapon again.
  auto* serverState = spawned->GetComponent<UnitState>();
  serverState->SetAgentPosition({6.f, 0.f, -4.f});
  serverState->SetAgentRotation(engine::math::Identity());
  StepFrames(5);
  spawned->GetComponent<Damageable>()->ApplyDamage(10000.f, false, "zombie");
  StepFrames(5);
  ASSERT_FALSE(unit->GetComponent<UnitHitpoints>()->IsAlive());
  EXPECT_FALSE(weapon->gameObject()->activeSelf());

  // Moves the copy away by hand, so the position checked next can only come from the respawn. No
  // frame is stepped in between, as the view would then move the soldier itself.
  unit->transform()->SetPosition({50.f, 0.f, 50.f});
  unit->GetComponent<UnitHitpoints>()->Respawn();
  EXPECT_EQ(unit->transform()->position(), engine::Vector3(6.f, 0.f, -4.f));
  EXPECT_TRUE(weapon->gameObject()->activeSelf());
}

// Each row takes away one thing the soldier needs. An inactive hand counts as no hand and logs the
// same error, while a weapon that is not registered logs nothing about the hand.
TEST_F(SoldierRaceTest, WithoutItsWeaponOrItsHandASoldierStaysUnarmed) {
  const struct {
    const char* name;
    const char* weaponName;
    const char* handName;
    bool handActive;
    bool logged;  // "Hand_Right_jnt not found"
  } cases[] = {
      {"weapon not in the registry", "Flamethrower", "Hand_Right_jnt", true, false},
      {"no hand bone", "AK47", "Hand_Left_jnt", true, true},
      {"hand bone inactive", "AK47", "Hand_Right_jnt", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hand error is counted per row, so the one from an earlier row has to be gone.
    logs().Clear();
    type.WeaponName = c.weaponName;
    UnitV1* unit = SoldierOnClient(c.handName, c.handActive);
    ASSERT_NE(unit, nullptr);
    auto* view = unit->GetComponent<SoldierView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Weapon.get(), nullptr);
    EXPECT_EQ(unit->GetComponent<UnitState>()->WeaponID(), 0);
    // The argument includes inactive objects, so a weapon that was made and merely hidden would
    // fail this too.
    EXPECT_EQ(unit->GetComponentsInChildren<ThirdPersonWeaponController>(true).size(), 0u);
    EXPECT_EQ(logs().Count(engine::LogType::Error, "Hand_Right_jnt not found"), c.logged ? 1 : 0);
    // Death and respawn still work without a weapon.
    unit->GetComponent<UnitHitpoints>()->Respawn();
  }
}

}  // namespace
