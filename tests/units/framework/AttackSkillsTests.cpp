// The attack skills on assembled component units: when each uses its equipment and ends, what
// makes it ready, and which peer deals the damage of the kamikaze and the aura.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/GameObject.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "tests/units/framework/SkillTestKit.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "tests/units/framework/UnitHealthRig.h"
#include "units/Damageable.h"
#include "units/framework/AttackSkills.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/IKHandler.h"
#include "units/framework/IKHelper.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/Projectiles.h"
#include "units/framework/SkillsController.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitState.h"
#include "units/framework/Weapons.h"

namespace {

using Json = nlohmann::json;
using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;

// Counts its uses instead of hurting anyone.
class CountingWeapon : public UniUnit::Weapon {
 public:
  int uses = 0;
  int unuses = 0;
  // Counts first and then passes the call on, so the base weapon's own handling still runs. The
  // wave and throw probes below replace theirs altogether.
  void Use() override {
    ++uses;
    Weapon::Use();
  }
  void UnUse() override {
    ++unuses;
    Weapon::UnUse();
  }
};

// Records the radius multiplier of each use; completes when the test says.
class WaveProbe : public UniUnit::ShockWave {
 public:
  std::vector<int> radii;
  // Takes the multiplier at the moment of use, as the skill changes it from wave to wave.
  void Use() override { radii.push_back(radiusMultiplier()); }
  void UnUse() override {}
  // Raises the event the ground hit waits for. `Use` doesn't call the base class, so a wave stays
  // open until a test calls this.
  void Complete() { onComplete.Invoke(); }
};

// Counts its throws; completes when the test says.
class ThrowProbe : public UniUnit::ThrowingObject {
 public:
  int uses = 0;
  // Leaves out the base class's throw, so the action stays open until `Complete` is called.
  void Use() override { ++uses; }
  void UnUse() override {}
  void Complete() { onComplete.Invoke(); }
};

// What every copy of one blast template did: shown, and damage applied (with its unit's role).
struct BlastLog {
  int effects = 0;
  std::vector<bool> damageByServer;
};

class BlastProbe : public UniUnit::Explosion {
 public:
  // The copies made from one template share this record, so the blasts of several peers are
  // counted together.
  std::shared_ptr<BlastLog> log;
  void MakeFX(engine::GameObject* /*fxTemplate*/) override { ++log->effects; }
  // Like the real blast, applying the damage removes the blast's object.
  void MakeDamage() override {
    // Notes whether the blast's unit is the server's at this moment. A blast without a unit is
    // noted as false.
    log->damageByServer.push_back(_unit && _unit->unitServer);
    engine::Destroy(gameObject());
  }
};

// Records the forced attacks it is asked for, and decides nothing on its own: the tests start
// the attacks themselves.
class RecordingAI : public UniUnit::UnitAI {
 public:
  std::vector<std::string> forced;
  void Update() override {}
  // The enemy the AI chases: the server's state keeps the target point on it every frame.
  void Chase(engine::Transform* enemy) {
    // The enemy and the target point are set together. Null clears both, which is how a test takes
    // the target away.
    _targetEnemy = enemy;
    SetTarget(enemy);
  }
  // Leaves out the base call, so a request is written down but starts nothing.
  void AttackForced(const std::string& skillName) override { forced.push_back(skillName); }
};

// Eight steps make one second; the step counts in the tests below translate into time this way.
constexpr float kStep = 0.125f;  // exact in binary, so clocks land exactly on their marks

// A whole section of each attack skill of the tests, named after its class's template.
Json Section(const std::string& skill, const std::string& equipment = "Arm") {
  // The keys `Melee`, `Shooting`, `Throw`, `GroundHit` and `Ram` have in common. The kamikaze and
  // the aura use no equipment, so for them the second parameter has no effect.
  const Json shared = {{"priority", 1}, {"culldown", 1}, {"equipment", equipment}, {"alert", false}};
  Json section = {{"name", skill}};
  // Each branch fills in the keys of its skill, and tests change or erase single ones before
  // `Load`. A name that matches no branch gives a section with nothing but that name.
  if (skill == "Melee" || skill == "Shooting") {
    section.update(shared);
    section.update({{"duration", 1}, {"prepare_delay", 0}});
    if (skill == "Shooting") section.update({{"attack_sector_angle", 30}, {"rotate_speed", 10}});
  } else if (skill == "Throw" || skill == "GroundHit") {
    section.update(shared);
  } else if (skill == "Ram") {
    section.update(shared);
    section["min_dist"] = 6;
  } else if (skill == "Kamikaze") {
    section.update({{"detect_distance", 3},
                    {"damage", 40},
                    {"damage_radius", 4},
                    {"force", 2},
                    {"alert", false},
                    {"explosion", "Blast"}});
  } else if (skill == "Aura") {
    section.update({{"culldown", 1}, {"damage", 7}, {"damage_radius", 3}, {"alert", false}, {"fx_name", "Mist"}});
  }
  return section;
}

// Puts a unit with chosen skills and equipment into play. `Section` and `Equip` make the parts of
// a document and `Load` stores it under a new unit name. `HostUnit` or `ServerAndClientUnits` then
// spawns units that read it. That order must be kept, and changes to the template must also come
// before the spawn.
class AttackSkillsTest : public ComponentUnitTest {
 protected:
  AttackSkillsTest() {
    // The factory is shared by all units, so it is set before the first spawn and taken back in
    // the destructor. `AIOf` relies on it: another AI class would give null there.
    UniUnit::UnitAI::SetFactory(
        [](engine::GameObject& root) -> UniUnit::UnitAI* { return root.AddComponent<RecordingAI>(); });
    // One template per skill name that the documents use, including the death that `Load` adds to
    // each of them.
    skillList->skillTemplates = {
        skilltest::Template<UniUnit::Melee>("Melee"),         skilltest::Template<UniUnit::Shooting>("Shooting"),
        skilltest::Template<UniUnit::Throw>("Throw"),         skilltest::Template<UniUnit::GroundHit>("GroundHit"),
        skilltest::Template<UniUnit::RamAttack>("Ram"),       skilltest::Template<UniUnit::Kamikaze>("Kamikaze"),
        skilltest::Template<UniUnit::DeadlyAura>("Aura"),     skilltest::Template<UniUnit::AlertAttack>("Alert"),
        skilltest::Template<UniUnit::Death_Animated>("Death")};
    // The common data is handed bare pointers, while the shared pointers among the fixture's
    // fields keep the lists alive.
    commonData->unitSkillList = skillList.get();
    commonData->unitEquipmentList = equipmentList.get();
    commonData->unitExplosionList = explosionList.get();
    commonData->unitFXList = fxList.get();
    commonData->unitBulletList = bulletList.get();
    // What the thrown object and the shock wave name in their entries.
    engine::GameObject* rock = engine::GameObject::CreateTemplate("Rock");
    rock->AddComponent<UniUnit::Bullet>()->bulletName = "Rock";
    bulletList->bullets.emplace_back(rock);
    engine::GameObject* quake = engine::GameObject::CreateTemplate("Quake");
    quake->AddComponent<UniUnit::Explosion>()->explosionName = "Quake";
    explosionList->explosions.emplace_back(quake);
    ownTemplates.insert(ownTemplates.end(), {rock, quake});
    // This is the script root of the template, not of a spawned unit. What is added below it
    // before the spawn becomes part of the units made from it.
    scripts = unitTemplate->GetComponent<CountingUnit>()->scriptRoot.get();
    // The alert test reads its icon from this bar, and it has to be on the template before units
    // are made.
    unithealthtest::BarView::Make(scripts->transform());
    unitframeworktest::AgentOnAFlatFloor(*unitTemplate->GetComponent<CountingUnit>());
  }
  ~AttackSkillsTest() override {
    // Takes back what outlives a single test: the navigation data, the AI factory and the
    // templates made here.
    engine::NavMesh::RemoveAllNavMeshData();
    UniUnit::UnitAI::SetFactory(nullptr);
    for (engine::GameObject* made : ownTemplates) engine::DestroyImmediate(made);
  }

  // A piece of equipment of class T in the unit's list, and its entry of the document.
  template <class T>
  Json Equip(const std::string& name, int fireRate, int fireQueue, const Json& ownKeys = Json::object()) {
    // Makes the template and returns the matching entry, so one call gives a test both halves of a
    // piece of equipment.
    engine::GameObject* made = engine::GameObject::CreateTemplate(name);
    auto* weapon = made->AddComponent<T>();
    weapon->nameId = name;
    // Rate and queue go on the template as well as into the entry, so both sources agree.
    weapon->weaponConfig.fireRate = fireRate;
    weapon->weaponConfig.fireQueue = fireQueue;
    weapon->weaponConfig.maxDistance = 30.f;
    equipmentList->equipments.emplace_back(weapon);
    // Marks the template for destruction at the end of the test.
    ownTemplates.push_back(made);
    Json entry = {{"name", name},          {"placement", "RIGHT_HAND"},
                  {"min_attack_dist", 0},  {"max_attack_dist", 30},
                  {"fire_rate", fireRate}, {"fire_queue", fireQueue},
                  {"spread", 0},           {"damage", 5},
                  {"damage_radius", 1},    {"force", 1},
                  {"bullet_speed", 10}};
    // Merged last, so a test's own keys add to the common ones or replace them.
    entry.update(ownKeys);
    return entry;
  }

  // Stores the unit's document with these skills (and its death) and equipment.
  void Load(Json skills, const Json& equipments = Json::array()) {
    // A name made for this document, so a unit doesn't read the one of another test.
    attackUnit = unitframeworktest::TestUnitName("Attack");
    Json document = unitframeworktest::UnitDocument(attackUnit);
    // Added to every document, so that a unit has a skill to die with. The kamikaze test relies on
    // it for the unit's end.
    skills.push_back({{"name", "Death"}});
    document["skills"] = skills;
    document["equipments"] = equipments;
    // A failed assertion leaves `Load` but not the test that called it, and the type then keeps
    // its former unit name.
    ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    // Ties the unit type to the stored document; units spawned from here on are set up from it.
    type->configUnitName = attackUnit;
  }

  // Marks an aiming chain in the unit's scripts root: spine, chest, arm, gun, and a rotator
  // carrying the target.
  void AddAimingChain() {
    // Makes one joint under its parent, at a local position, and marks its role in the same step.
    auto child = [](engine::Transform* parent, const char* name, engine::Vector3 at, UniUnit::IKHelperType type) {
      engine::GameObject* made = engine::GameObject::Create(name, parent);
      made->transform()->SetLocalPosition(at);
      made->AddComponent<UniUnit::IKHelper>()->type = type;
      return made->transform();
    };
    engine::Transform* spine = child(scripts->transform(), "spine", {0.f, 1.f, 0.f}, UniUnit::IKHelperType::BaseBone);
    engine::Transform* chest = child(spine, "chest", {0.f, 0.4f, 0.f}, UniUnit::IKHelperType::BaseBone2);
    engine::Transform* arm = child(chest, "arm", {0.3f, 0.3f, 0.f}, UniUnit::IKHelperType::AimBone);
    engine::Transform* gun = child(arm, "gun", {0.f, 0.f, 0.4f}, UniUnit::IKHelperType::AimTransform);
    // Turns the gun's local -y, its barrel, onto +z, so that it points forward before any aiming.
    gun->SetLocalRotation(glm::rotation(engine::Vector3{0.f, -1.f, 0.f}, engine::Vector3{0.f, 0.f, 1.f}));
    engine::Transform* rotator =
        child(scripts->transform(), "rotator", {0.f, 1.7f, 0.f}, UniUnit::IKHelperType::AimRotator);
    child(rotator, "target", {0.f, 0.f, 100.f}, UniUnit::IKHelperType::AimTarget);
  }

  // A host's unit with a shooting attack of ten shots a second apart, and an aiming chain.
  CountingUnit* AimingShooter() {
    // The chain is added between `Load` and the spawn, because it goes on the template. Ten shots
    // keep the attack running long enough for the sweep to swing both ways.
    Load(Json::array({Section("Shooting")}), Json::array({Equip<CountingWeapon>("Arm", 1, 10)}));
    AddAimingChain();
    return HostUnit("Shooting");
  }

  // Parks the unit as the pool does, and brings it back into play.
  bool Park(UniUnit::Unit& unit) {
    // Deactivation isn't finished when the call returns; the unit counts as parked once its script
    // root is switched off.
    unit.Deactivate();
    return StepUntil([&] { return !unit.scriptRoot->activeSelf(); }, 30, kStep);
  }
  bool Reuse(UniUnit::Unit& unit) {
    // Brings back the same unit with the same skill objects, so pointers a test took before
    // parking stay valid.
    unit.Activate({3.f, 0.f, 4.f}, engine::math::Identity(), true);
    return StepUntil([&] { return unit.scriptRoot->activeSelf(); }, 30, kStep);
  }
  // A host's unit with a ground hit of `waves` waves.
  CountingUnit* GroundHitUnit(int waves) {
    // The number of waves is the fire queue of the wave's equipment.
    Load(Json::array({Section("GroundHit", "Wave")}),
         Json::array({Equip<WaveProbe>("Wave", 1, waves, {{"explosion_name", "Quake"}, {"both_hands_hit", false}})}));
    return HostUnit("GroundHit");
  }

  // The unit's skill of that name, once it has set itself up.
  template <class T>
  static T* SkillOf(UniUnit::Unit& unit, const std::string& name) {
    // Gives null when the unit has no controller yet, has no skill of that name, or has one of
    // another class.
    UniUnit::SkillsController* controller = unit.skillsController();
    if (controller == nullptr) return nullptr;
    // The list holds references that may have lost their skill, so each is tested before its name
    // is read.
    for (const engine::Ref<UniUnit::Skill>& skill : controller->skillsList()) {
      if (skill && skill->skillName == name) return dynamic_cast<T*>(skill.get());
    }
    return nullptr;
  }
  template <class T>
  static T* EquipmentOf(UniUnit::Unit& unit, const std::string& name) {
    UniUnit::EquipmentController* controller = unit.equipmentController();
    // The cast turns a piece of another class into null, and a missing piece stays null. The test
    // of wrong equipment uses this to tell which kind it has.
    return controller != nullptr ? dynamic_cast<T*>(controller->GetEquipment(name)) : nullptr;
  }
  // Counts the skill's completions; the count outlives the test's body, since parking the unit at
  // the end completes its skills once more.
  static std::shared_ptr<int> Completions(UniUnit::Skill& skill) {
    auto count = std::make_shared<int>(0);
    skill.onActionComplete += [count](UniUnit::Skill*) { ++*count; };
    return count;
  }
  // Null when the AI is gone or of another class; callers use the result without a check.
  static RecordingAI* AIOf(UniUnit::Unit& unit) { return dynamic_cast<RecordingAI*>(unit.unitAI()); }

  // Gives the unit's AI an enemy standing at `at`: the server's state keeps the AI's target
  // point on it every frame.
  void Target(UniUnit::Unit& unit, engine::Vector3 at) {
    // One enemy serves the whole test, so a second call moves it instead of adding another. The
    // skills notice the new place on the next step.
    if (enemy == nullptr) enemy = engine::GameObject::Create("enemy");
    enemy->transform()->SetPosition(at);
    AIOf(unit)->Chase(enemy->transform());
  }

  // A unit on a host, assembled, with the named skill set up.
  CountingUnit* HostUnit(const std::string& skillName) {
    // Goes through host, spawn, assembly and skill set-up in that order and gives null as soon as
    // a stage fails. The last wait is separate because a skill may still be setting itself up when
    // the unit is assembled.
    host = StartHost();
    CountingUnit* unit = Spawn();
    if (unit == nullptr || !AssembleAll({unit})) return nullptr;
    if (!StepUntil([&] { return Ready(*unit, skillName); }, 30)) return nullptr;
    return unit;
  }
  // The unit on a server and its copy on a client, assembled, with the named skill set up.
  std::vector<CountingUnit*> ServerAndClientUnits(const std::string& skillName) {
    // The server's unit comes first and the client's second; the tests index the result that way.
    // A failed stage gives an empty list, which the size check in the tests catches.
    Peer server = StartServer();
    Peer client = StartClient(server, "client");
    std::vector<CountingUnit*> units = SpawnEverywhere({client});
    if (units.size() != 2) return {};
    if (!StepUntil([&] { return Ready(*units[0], skillName) && Ready(*units[1], skillName); }, 30)) return {};
    return units;
  }
  static bool Ready(UniUnit::Unit& unit, const std::string& skillName) {
    // A skill may be in the list before its set-up is done, so being found is not enough.
    UniUnit::Skill* skill = SkillOf<UniUnit::Skill>(unit, skillName);
    return skill != nullptr && skill->isInitialized();
  }

  // A body with a damage receiver of `side` and a sphere collider, at `at`.
  Damageable* Body(const std::string& name, Damageable::UnitSide side, engine::Vector3 at,
                   int layer = engine::Layers::kDefault) {
    // The body is placed through its transform, so a test that relies on overlap queries calls
    // `SyncTransforms` after making its bodies.
    engine::GameObject* body = engine::GameObject::Create(name);
    body->SetLayer(layer);
    body->transform()->SetPosition(at);
    // The receiver and the collider sit on the same object, so a collider found by a query leads
    // straight to its side.
    auto* receiver = body->AddComponent<Damageable>();
    receiver->Side = side;
    body->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
    return receiver;
  }

  Peer host;
  // Made on the first call of `Target`, and null in tests that need no enemy.
  engine::GameObject* enemy = nullptr;
  engine::GameObject* scripts = nullptr;
  std::string attackUnit;
  // Templates this fixture has to destroy itself; derived fixtures and tests add theirs here too.
  std::vector<engine::GameObject*> ownTemplates;
  std::shared_ptr<UniUnit::UnitSkillList> skillList = std::make_shared<UniUnit::UnitSkillList>();
  std::shared_ptr<UniUnit::UnitEquipmentList> equipmentList = std::make_shared<UniUnit::UnitEquipmentList>();
  std::shared_ptr<UniUnit::UnitExplosionList> explosionList = std::make_shared<UniUnit::UnitExplosionList>();
  std::shared_ptr<UniUnit::UnitFXList> fxList = std::make_shared<UniUnit::UnitFXList>();
  std::shared_ptr<UniUnit::UnitBulletList> bulletList = std::make_shared<UniUnit::UnitBulletList>();
};

// --- When the uses come ---

struct TimingCase {
  const char* name;
  const char* skill;  // "Melee" or "Shooting"
  int fireRate;
  int fireQueue;
  float prepareDelay;
  std::vector<int> useSteps;  // the steps after the start that use the weapon, counted from 1
  int endStep;                // the step that ends the action
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class AttackTiming : public AttackSkillsTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(AttackTiming, UsesComeAtTheirStepsAndTheStepAfterTheLastEndsTheAction) {
  const TimingCase& c = GetParam();
  Json section = Section(c.skill);
  // Much shorter than a step of 0.125 s, so an attack that obeyed it would end on the first step,
  // before the later uses.
  section["duration"] = 0.01;
  section["prepare_delay"] = c.prepareDelay;
  Load(Json::array({section}), Json::array({Equip<CountingWeapon>("Arm", c.fireRate, c.fireQueue)}));
  CountingUnit* unit = HostUnit(c.skill);
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::Attack>(*unit, c.skill);
  auto* weapon = EquipmentOf<CountingWeapon>(*unit, "Arm");
  ASSERT_NE(weapon, nullptr);
  const std::shared_ptr<int> ended = Completions(*attack);

  attack->ActivateSkill();
  EXPECT_TRUE(attack->isAttackNow());
  EXPECT_EQ(attack->currentEquipment(), weapon);
  std::vector<int> useSteps;
  int endStep = 0;
  // Three steps more than needed, to catch a late use or a second end.
  for (int step = 1; step <= c.endStep + 3; ++step) {
    // Compares the count before and after the step, which ties a use to the step it came in.
    const int before = weapon->uses;
    Step(kStep);
    if (weapon->uses > before) useSteps.push_back(step);
    if (*ended > 0 && endStep == 0) endStep = step;
  }
  EXPECT_EQ(useSteps, c.useSteps);
  EXPECT_EQ(endStep, c.endStep) << "the duration from the document does not end it";
  EXPECT_EQ(*ended, 1);
  EXPECT_FALSE(attack->activeNow);
  EXPECT_FALSE(attack->isAttackNow());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Shooting waits out 1 / rate and fires on the step after. Rate 2 is 0.5 s or 4 steps, so shots
// come on steps 5, 10 and 15; rate 4 is 2 steps, so on 3 and 6. Melee at rate 1 uses its weapon on
// successive steps. The preparation of 5 s delays neither, and the end comes one step after the
// last use.
INSTANTIATE_TEST_SUITE_P(Attacks, AttackTiming,
                         ::testing::Values(TimingCase{"MeleeQueueOfThree", "Melee", 1, 3, 0.f, {1, 2, 3}, 4},
                                           TimingCase{"MeleeIgnoresItsPreparation", "Melee", 1, 3, 5.f, {1, 2, 3}, 4},
                                           TimingCase{"ShootingRateTwoFirstShot", "Shooting", 2, 1, 5.f, {5}, 6},
                                           TimingCase{
                                               "ShootingRateTwoQueueOfThree", "Shooting", 2, 3, 0.f, {5, 10, 15}, 16},
                                           TimingCase{"ShootingRateFourQueueOfTwo", "Shooting", 4, 2, 0.f, {3, 6}, 7}),
                         [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST_F(AttackSkillsTest, AFireRateOfZeroMakesNoUseWritesOneErrorAndEnds) {
  // Loaded with a valid rate, which is then changed on the finished weapon.
  Load(Json::array({Section("Shooting")}), Json::array({Equip<CountingWeapon>("Arm", 2, 3)}));
  CountingUnit* unit = HostUnit("Shooting");
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::Shooting>(*unit, "Shooting");
  auto* weapon = EquipmentOf<CountingWeapon>(*unit, "Arm");
  ASSERT_NE(weapon, nullptr);
  weapon->weaponConfig.fireRate = 0;  // set in code: the document would be refused at load
  const std::shared_ptr<int> ended = Completions(*attack);
  // Drops the lines of the set-up, so that the count below is the attack's own.
  logs().Clear();

  attack->ActivateSkill();
  // Twenty steps, 2.5 s, give a repeated error or a second end time to show.
  StepFrames(20, kStep);
  EXPECT_EQ(weapon->uses, 0);
  EXPECT_EQ(*ended, 1);
  EXPECT_FALSE(attack->activeNow);
  EXPECT_EQ(logs().ErrorCount(), 1);
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "fire rate 0"));
}

// A piece of equipment that is no weapon at all.
class Lantern : public UniUnit::Equipment {
 public:
  int uses = 0;
  // Doesn't derive from `Weapon`, so an attack can find this by name and still have nothing to
  // attack with.
  void Use() override { ++uses; }
  void UnUse() override {}
};

// What the skill's equipment is: missing, or of a kind the skill can't work with.
enum class WrongKit { Missing, NoWeapon, PlainWeapon };

struct WrongKitCase {
  const char* name;
  const char* skill;
  WrongKit kit;
};

void PrintTo(const WrongKitCase& c, std::ostream* os) { *os << c.name; }

class WrongEquipment : public AttackSkillsTest, public ::testing::WithParamInterface<WrongKitCase> {};

TEST_P(WrongEquipment, TheAttackCannotStartAndEndsAtOnceWithAnErrorLine) {
  const WrongKitCase& c = GetParam();
  // Stays empty for `Missing`: the section then names a piece of equipment that the document
  // doesn't have.
  Json entries = Json::array();
  if (c.kit == WrongKit::NoWeapon) {
    // Built by hand, as `Equip` sets a weapon configuration that a lantern doesn't have.
    engine::GameObject* made = engine::GameObject::CreateTemplate("Kit");
    made->AddComponent<Lantern>()->nameId = "Kit";
    equipmentList->equipments.emplace_back(made->GetComponent<Lantern>());
    ownTemplates.push_back(made);
    entries.push_back({{"name", "Kit"}, {"placement", "RIGHT_HAND"}});
  } else if (c.kit == WrongKit::PlainWeapon) {
    entries.push_back(Equip<CountingWeapon>("Kit", 1, 1));
  }
  Load(Json::array({Section(c.skill, "Kit")}), entries);
  CountingUnit* unit = HostUnit(c.skill);
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::Attack>(*unit, c.skill);
  const std::shared_ptr<int> ended = Completions(*attack);
  // Cleared after the set-up, so the error line looked for below must come from the start of the
  // attack.
  logs().Clear();
  attack->ActivateSkill();
  // Checked before any step: the refusal has to happen inside `ActivateSkill`, not on a later
  // frame.
  EXPECT_FALSE(attack->activeNow);
  EXPECT_FALSE(attack->isAttackNow());
  EXPECT_EQ(*ended, 1) << "the AI is told at once that nothing runs";
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "can't start"));
  // Covers 1.5 s, in which the refused attack must neither use the kit nor end a second time.
  StepFrames(12, kStep);
  EXPECT_EQ(*ended, 1);
  // At most one of these two lookups finds the kit. With missing equipment neither does, and only
  // the checks above count.
  if (auto* lantern = EquipmentOf<Lantern>(*unit, "Kit")) {
    EXPECT_EQ(lantern->uses, 0);
  }
  if (auto* weapon = EquipmentOf<CountingWeapon>(*unit, "Kit")) {
    EXPECT_EQ(weapon->uses, 0);
  }
}

// A plain weapon would do for melee, but not for a throw or a ground hit, which need their own
// kinds of equipment.
INSTANTIATE_TEST_SUITE_P(
    Attacks, WrongEquipment,
    ::testing::Values(WrongKitCase{"MeleeWithoutEquipment", "Melee", WrongKit::Missing},
                      WrongKitCase{"MeleeWithALantern", "Melee", WrongKit::NoWeapon},
                      WrongKitCase{"ShootingWithALantern", "Shooting", WrongKit::NoWeapon},
                      WrongKitCase{"RamWithoutEquipment", "Ram", WrongKit::Missing},
                      WrongKitCase{"ThrowWithAPlainWeapon", "Throw", WrongKit::PlainWeapon},
                      WrongKitCase{"GroundHitWithAPlainWeapon", "GroundHit", WrongKit::PlainWeapon}),
    [](const ::testing::TestParamInfo<WrongKitCase>& info) { return std::string(info.param.name); });

TEST_F(AttackSkillsTest, AUnitParkedMidAttackFiresNoLeftoverShotsWhenReused) {
  Load(Json::array({Section("Shooting")}), Json::array({Equip<CountingWeapon>("Arm", 2, 3)}));
  CountingUnit* unit = HostUnit("Shooting");
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::Shooting>(*unit, "Shooting");
  auto* weapon = EquipmentOf<CountingWeapon>(*unit, "Arm");
  ASSERT_NE(weapon, nullptr);
  const std::shared_ptr<int> ended = Completions(*attack);
  attack->ActivateSkill();
  // At rate 2 the first shot falls on step 5, so the unit is parked with two of its three shots
  // left.
  StepFrames(5, kStep);
  ASSERT_EQ(weapon->uses, 1);

  ASSERT_TRUE(Park(*unit));
  EXPECT_EQ(*ended, 1) << "parking ends the action";
  ASSERT_TRUE(Reuse(*unit));
  // Runs for 3.75 s. The leftover shots would be due 5 and 10 steps on, so they would show within
  // these 30.
  StepFrames(30, kStep);
  EXPECT_EQ(weapon->uses, 1) << "the two shots left of the parked attack are not fired";
  EXPECT_EQ(*ended, 1);
  EXPECT_FALSE(attack->activeNow);

  // The next attack makes its whole queue again.
  attack->ActivateSkill();
  // Shots on steps 5, 10 and 15 and the end on step 16. With the one before the park that makes 1
  // + 3 = 4 uses.
  StepFrames(16, kStep);
  EXPECT_EQ(weapon->uses, 4);
  EXPECT_EQ(*ended, 2);
}

// --- The shooting sweep ---

TEST_F(AttackSkillsTest, TheShootingSweepSwingsOneDegreeAStepTurnsBackAndResetsWhenTheAttackEnds) {
  CountingUnit* unit = AimingShooter();
  ASSERT_NE(unit, nullptr);
  auto* shooting = SkillOf<UniUnit::Shooting>(*unit, "Shooting");
  UniUnit::IKHandler* ik = unit->ikHandler();
  ASSERT_NE(ik, nullptr);
  ASSERT_TRUE(ik->initialized());
  // Given before the start, because the sweep stands still without a target.
  Target(*unit, {20.f, 0.f, 4.f});

  shooting->ActivateSkill();
  std::vector<float> angles;
  float weightWhileShooting = 0.f;
  float yawWhileShooting = 0.f;
  // The bound keeps the loop from running for ever if the attack doesn't end. At rate 1 the ten
  // shots take about 90 steps, well under it.
  while (shooting->isAttackNow() && angles.size() < 200) {
    Step(kStep);
    // The step that ends the attack sets the angle back to 0, which would break the check for one
    // degree a step.
    if (!shooting->isAttackNow()) break;
    angles.push_back(shooting->curAngle());
    weightWhileShooting = ik->targetMainWeight();
    // `glm::angle` gives the size of the turn without its sign, so the comparison below uses the
    // absolute angle.
    yawWhileShooting = glm::degrees(glm::angle(ik->aimRotator->localRotation()));
  }
  ASSERT_FALSE(shooting->isAttackNow());
  // Up to 16 and down to -16 takes 16 + 32 = 48 steps, so 70 steps include both turning points.
  ASSERT_GT(angles.size(), 70u) << "long enough to swing both ways";
  float previous = 0.f;
  float high = 0.f;
  float low = 0.f;
  for (float angle : angles) {
    // Holds on the turning steps as well: the sweep changes direction without resting or skipping
    // a degree.
    EXPECT_FLOAT_EQ(std::abs(angle - previous), 1.f);
    previous = angle;
    high = std::max(high, angle);
    low = std::min(low, angle);
  }
  // The sector is 30 degrees, half of it 15. The sweep goes on while it is within 15 and turns on
  // the first degree beyond, 16.
  EXPECT_FLOAT_EQ(high, 16.f) << "turns back once beyond half the sector";
  EXPECT_FLOAT_EQ(low, -16.f);
  EXPECT_GT(weightWhileShooting, 0.9f) << "eased towards full aim while shooting";
  EXPECT_NEAR(yawWhileShooting, std::abs(angles.back()), 1e-3f) << "the aim rotator turned by the sweep";

  // From the step that ends the attack: the angle back at 0, the weight easing to 0.
  EXPECT_FLOAT_EQ(shooting->curAngle(), 0.f);
  float weight = ik->targetMainWeight();
  EXPECT_LT(weight, weightWhileShooting);
  for (int i = 0; i < 10; ++i) {
    Step(kStep);
    EXPECT_FLOAT_EQ(shooting->curAngle(), 0.f);
    // The weight must fall on each step, not drop to 0 at once or stand still.
    EXPECT_LT(ik->targetMainWeight(), weight);
    weight = ik->targetMainWeight();
  }
  EXPECT_LT(weight, 0.01f);
  EXPECT_NEAR(glm::angle(ik->aimRotator->localRotation()), 0.f, 1e-3f);
}

TEST_F(AttackSkillsTest, WithoutATargetTheSweepStaysAndTheAimWeightFalls) {
  CountingUnit* unit = AimingShooter();
  ASSERT_NE(unit, nullptr);
  auto* shooting = SkillOf<UniUnit::Shooting>(*unit, "Shooting");
  UniUnit::IKHandler* ik = unit->ikHandler();
  ASSERT_TRUE(ik != nullptr && ik->initialized());
  // Raised by hand first; from 0 there would be no fall to see.
  ik->SetTargetMainWeight(1.f);
  AIOf(*unit)->Chase(nullptr);
  shooting->ActivateSkill();
  StepFrames(10, kStep);
  EXPECT_FLOAT_EQ(shooting->curAngle(), 0.f);
  EXPECT_LT(ik->targetMainWeight(), 0.01f);
}

// The attack keeps the AI it found; once that is destroyed it finds none, so the sweep stands
// where it was and the aim weight falls, as without a target.
TEST_F(AttackSkillsTest, AShootingWhoseAIIsDestroyedSweepsNoFurther) {
  CountingUnit* unit = AimingShooter();
  ASSERT_NE(unit, nullptr);
  auto* shooting = SkillOf<UniUnit::Shooting>(*unit, "Shooting");
  UniUnit::IKHandler* ik = unit->ikHandler();
  ASSERT_TRUE(ik != nullptr && ik->initialized());
  Target(*unit, {20.f, 0.f, 4.f});
  shooting->ActivateSkill();
  StepFrames(5, kStep);
  ASSERT_TRUE(shooting->isAttackNow());
  EXPECT_NE(shooting->curAngle(), 0.f);
  // Starts the weight from full, so that its fall after the loss of the AI is plain to see.
  ik->SetTargetMainWeight(1.f);

  engine::Destroy(unit->unitAI());
  // This step lets the destruction take effect. The angle is read after it, as the sweep may still
  // move until then.
  Step(kStep);
  const float angle = shooting->curAngle();
  StepFrames(10, kStep);
  EXPECT_FLOAT_EQ(shooting->curAngle(), angle);
  EXPECT_LT(ik->targetMainWeight(), 0.01f);
}

// --- Throw ---

TEST_F(AttackSkillsTest, AThrowIsReadyOnlyAfterItsCoolDownAndWithTheTargetTenMetresAway) {
  Json throwSection = Section("Throw", "Stone");
  // A cool-down of 2 s, longer than the 1 s wait that ends a throw, keeps the two times apart in
  // the checks below.
  throwSection["culldown"] = 2;
  Load(Json::array({throwSection}),
       Json::array({Equip<ThrowProbe>("Stone", 1, 1, {{"bullet_name", "Rock"}, {"both_hands_hold", false}})}));
  CountingUnit* unit = HostUnit("Throw");
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::Throw>(*unit, "Throw");
  auto* stone = EquipmentOf<ThrowProbe>(*unit, "Stone");
  ASSERT_NE(stone, nullptr);
  // Distances are laid out from the skill's own transform.
  const engine::Vector3 at = attack->transform()->position();

  struct Distance {
    float metres;
    bool ready;
  };
  // Ten metres still counts as far enough and 9.9 doesn't, so the bound is inclusive.
  for (const Distance& d : {Distance{12.f, true}, Distance{10.f, true}, Distance{9.9f, false}, Distance{0.f, false}}) {
    Target(*unit, at + engine::Vector3{d.metres, 0.f, 0.f});
    // The target point follows the enemy once a frame, so readiness is read after a step.
    Step(kStep);
    EXPECT_EQ(attack->isReady, d.ready) << d.metres << " m";
  }

  // One throw per action: a second start while it runs throws nothing.
  Target(*unit, at + engine::Vector3{15.f, 0.f, 0.f});
  // Counted from before the first start, so an end caused by the second start would show too.
  const std::shared_ptr<int> ended = Completions(*attack);
  attack->ActivateSkill();
  attack->ActivateSkill();
  EXPECT_EQ(stone->uses, 1);
  // The held object follows the AI's target every step.
  Target(*unit, at + engine::Vector3{16.f, 0.f, 1.f});
  // The enemy moved during the throw, so a target point fixed at the start would fail the next
  // check.
  StepFrames(20, kStep);
  EXPECT_EQ(stone->targetPos(), unit->unitAI()->targetPos);
  EXPECT_EQ(*ended, 0) << "the throw runs until its object completes";

  stone->Complete();
  // Seven steps are 0.875 s, one short of the second that the skill waits after its object
  // completes.
  StepFrames(7, kStep);
  EXPECT_EQ(*ended, 0) << "0.875 s after the completion";
  Step(kStep);
  EXPECT_EQ(*ended, 1) << "1 s after the completion";
  EXPECT_FALSE(attack->isAttackNow());

  // Cooling: not ready for 2 s although the target is far enough.
  StepFrames(15, kStep);
  EXPECT_FALSE(attack->isReady);
  StepFrames(2, kStep);
  EXPECT_TRUE(attack->isReady);

  // A later completion of the object, outside an action, ends nothing more.
  stone->Complete();
  // Covers 1.25 s, longer than the wait of 1 s, so an end started by the stray completion would
  // show.
  StepFrames(10, kStep);
  EXPECT_EQ(*ended, 1);

  // The next throw works the same way.
  attack->ActivateSkill();
  EXPECT_EQ(stone->uses, 2);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// --- Ground hit ---

TEST_F(AttackSkillsTest, AGroundHitMakesAWiderWaveAfterEachCompletionAndEndsASecondAfterTheLast) {
  CountingUnit* unit = GroundHitUnit(3);
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::GroundHit>(*unit, "GroundHit");
  auto* wave = EquipmentOf<WaveProbe>(*unit, "Wave");
  ASSERT_NE(wave, nullptr);
  const std::shared_ptr<int> ended = Completions(*attack);

  attack->ActivateSkill();
  EXPECT_TRUE(wave->radii.empty()) << "the first wave comes on the next frame";
  Step(kStep);
  EXPECT_EQ(wave->radii, (std::vector<int>{1}));
  // 2.5 s without a completion: the waves don't follow a clock.
  StepFrames(20, kStep);
  EXPECT_EQ(wave->radii.size(), 1u) << "the next wave waits for this one's completion";

  wave->Complete();
  // Gives the next wave time to come, as it isn't made inside the completion call itself.
  StepFrames(2, kStep);
  EXPECT_EQ(wave->radii, (std::vector<int>{1, 2}));
  wave->Complete();
  StepFrames(2, kStep);
  EXPECT_EQ(wave->radii, (std::vector<int>{1, 2, 3}));
  StepFrames(20, kStep);
  EXPECT_EQ(*ended, 0) << "the last wave has not completed yet";

  wave->Complete();
  // The last wave's completion starts a wait of 1 s in place of another wave. Seven steps reach
  // 0.875 s and the eighth reaches the mark.
  StepFrames(7, kStep);
  EXPECT_EQ(*ended, 0) << "0.875 s after the last completion";
  Step(kStep);
  EXPECT_EQ(*ended, 1) << "1 s after the last completion";
  EXPECT_EQ(wave->radii.size(), 3u);
  EXPECT_FALSE(attack->activeNow);

  // A stray completion outside an attack starts neither a wave nor another end.
  wave->Complete();
  // Two seconds are enough both for an extra wave and for the 1 s wait of an extra end.
  StepFrames(16, kStep);
  EXPECT_EQ(wave->radii.size(), 3u);
  EXPECT_EQ(*ended, 1);

  // The next series starts at the narrowest wave again.
  attack->ActivateSkill();
  Step(kStep);
  EXPECT_EQ(wave->radii.back(), 1);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(AttackSkillsTest, AGroundHitStartedAgainIsNotCutShortByTheEndOfTheOneBefore) {
  CountingUnit* unit = GroundHitUnit(1);
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::GroundHit>(*unit, "GroundHit");
  auto* wave = EquipmentOf<WaveProbe>(*unit, "Wave");
  ASSERT_NE(wave, nullptr);
  const std::shared_ptr<int> ended = Completions(*attack);
  attack->ActivateSkill();
  Step(kStep);
  wave->Complete();
  // The end of the first series is now 0.5 s away when the second one starts.
  StepFrames(4, kStep);  // half way through the wait for the end

  attack->ActivateSkill();
  Step(kStep);
  EXPECT_EQ(wave->radii, (std::vector<int>{1, 1}));
  // With the step before, 17 steps or 2.125 s have passed since the restart. An end left over from
  // the first series was due after four of them.
  StepFrames(16, kStep);
  EXPECT_EQ(*ended, 0) << "the new series runs until its own wave completes";
  EXPECT_TRUE(attack->isAttackNow());
  wave->Complete();
  // One second after the new wave's completion brings the first and only end counted, since the
  // restart dropped the earlier one.
  StepFrames(8, kStep);
  EXPECT_EQ(*ended, 1);
}

// --- Ram ---

TEST_F(AttackSkillsTest, ARamChargesForTwoSecondsTowardsTheTargetAndIsReadyOnlyFromItsMinimumDistance) {
  Load(Json::array({Section("Ram", "Horns")}), Json::array({Equip<CountingWeapon>("Horns", 1, 1)}));
  CountingUnit* unit = HostUnit("Ram");
  ASSERT_NE(unit, nullptr);
  auto* ram = SkillOf<UniUnit::RamAttack>(*unit, "Ram");
  auto* horns = EquipmentOf<CountingWeapon>(*unit, "Horns");
  ASSERT_NE(horns, nullptr);
  // Comes from `min_dist` in the section, and is the bound the two distances below lie on either
  // side of.
  EXPECT_FLOAT_EQ(ram->minAttackDistance, 6.f);
  const engine::Vector3 at = unit->transform()->position();

  Target(*unit, at + engine::Vector3{5.f, 0.f, 0.f});
  Step(kStep);
  EXPECT_FALSE(ram->isReady) << "5 m is closer than min_dist";
  Target(*unit, at + engine::Vector3{7.f, 0.f, 0.f});
  Step(kStep);
  EXPECT_TRUE(ram->isReady);

  const std::shared_ptr<int> ended = Completions(*ram);
  ram->ActivateSkill();
  EXPECT_EQ(horns->uses, 1);
  const engine::Vector3 offset = unit->unitState()->moveOffsetDirection();
  // The target is 7 m away along x, and the direction has length 1: it tells where to charge, not
  // how far.
  EXPECT_NEAR(offset.x, 1.f, 1e-5f);
  EXPECT_NEAR(glm::length(offset), 1.f, 1e-5f) << "the server sends the direction to the target";
  ASSERT_NE(unit->agent.get(), nullptr);
  // Avoidance is off during the charge, so the agent doesn't steer around what stands in its way.
  // The end must switch it back on, which is checked further down.
  EXPECT_EQ(unit->agent->obstacleAvoidanceType(), engine::ObstacleAvoidanceType::NoObstacleAvoidance);
  EXPECT_GT(glm::dot(unit->transform()->forward(), offset), 0.999f) << "the unit faces its charge";

  // Fifteen steps are 1.875 s, and two more make 2.125 s, just past the 2 s of the charge.
  StepFrames(15, kStep);
  EXPECT_EQ(*ended, 0) << "1.875 s into the charge";
  EXPECT_FALSE(ram->ReachTarget());
  StepFrames(2, kStep);
  EXPECT_EQ(*ended, 1) << "past 2 s the charge ends";
  EXPECT_TRUE(ram->ReachTarget());
  EXPECT_EQ(horns->unuses, 1);
  EXPECT_FALSE(ram->isAttackNow());
  EXPECT_EQ(unit->agent->obstacleAvoidanceType(), engine::ObstacleAvoidanceType::MedQualityObstacleAvoidance);
  // Half a second more, to show that a finished charge doesn't end a second time.
  StepFrames(4, kStep);
  EXPECT_EQ(*ended, 1);
}

TEST_F(AttackSkillsTest, OnlyTheServersRamSetsTheChargeDirectionAndEveryPeerFacesIt) {
  Load(Json::array({Section("Ram", "Horns")}), Json::array({Equip<CountingWeapon>("Horns", 1, 1)}));
  std::vector<CountingUnit*> units = ServerAndClientUnits("Ram");
  ASSERT_EQ(units.size(), 2u);
  CountingUnit* onServer = units[0];
  CountingUnit* onClient = units[1];
  // Only the server's AI is given a target, so the client can learn the direction from the unit's
  // state alone.
  Target(*onServer, onServer->transform()->position() + engine::Vector3{7.f, 0.f, 0.f});
  StepFrames(3, kStep);
  // The client's unit must not face +x yet, or the last check would hold without any charge.
  ASSERT_LT(glm::dot(onClient->transform()->forward(), engine::Vector3{1.f, 0.f, 0.f}), 0.5f);

  // A client's ram alone sends no direction.
  SkillOf<UniUnit::RamAttack>(*onClient, "Ram")->ActivateSkill();
  // Gives a wrongly sent direction time to arrive before both states are checked for zero.
  StepFrames(3, kStep);
  EXPECT_EQ(onServer->unitState()->moveOffsetDirection(), engine::Vector3{0.f});
  EXPECT_EQ(onClient->unitState()->moveOffsetDirection(), engine::Vector3{0.f});

  SkillOf<UniUnit::RamAttack>(*onServer, "Ram")->ActivateSkill();
  // The direction travels from the server to the client through the state, so the test waits until
  // it has arrived.
  ASSERT_TRUE(
      StepUntil([&] { return onClient->unitState()->moveOffsetDirection() != engine::Vector3{0.f}; }, 10, kStep));
  // Started after the direction is there, because a client's ram faces what the server sent and
  // works out no direction of its own.
  SkillOf<UniUnit::RamAttack>(*onClient, "Ram")->ActivateSkill();
  for (CountingUnit* unit : units) {
    EXPECT_NEAR(unit->unitState()->moveOffsetDirection().x, 1.f, 1e-4f);
    EXPECT_GT(glm::dot(unit->transform()->forward(), engine::Vector3{1.f, 0.f, 0.f}), 0.999f);
  }
}

// --- Kamikaze ---

class KamikazeTest : public AttackSkillsTest {
 protected:
  KamikazeTest() {
    engine::GameObject* made = engine::GameObject::CreateTemplate("Blast");
    // The test keeps a hold on the record, so it can be read after the blasts have destroyed
    // themselves.
    made->AddComponent<BlastProbe>()->log = blasts;
    explosionList->explosions.emplace_back(made);
    ownTemplates.push_back(made);
  }
  // The unit's document: the kamikaze and any more skills.
  void LoadKamikaze(Json skills = Json::array()) {
    // Appended after the skills a test passes in; `Load` then adds the death behind both.
    skills.push_back(Section("Kamikaze"));
    Load(skills);
  }
  std::shared_ptr<BlastLog> blasts = std::make_shared<BlastLog>();
};

TEST_F(KamikazeTest, TwoEnemyCollidersInRangeAskForTwoForcedAttacksInOnePass) {
  LoadKamikaze();
  CountingUnit* unit = HostUnit("Kamikaze");
  ASSERT_NE(unit, nullptr);
  auto* kamikaze = SkillOf<UniUnit::Kamikaze>(*unit, "Kamikaze");
  EXPECT_FALSE(kamikaze->isReady) << "the AI never chooses it";
  ASSERT_NE(kamikaze->explosion(), nullptr);
  // Detection reaches 3 m. The first two bodies stand at 1 m and 2 m and are enemies, the third is
  // near but on the unit's own side, and the fourth is out of reach at 8 m.
  const engine::Vector3 at = kamikaze->transform()->position();
  Body("near player", Damageable::UnitSide::Peoples, at + engine::Vector3{1.f, 0.f, 0.f});
  Body("near marauder", Damageable::UnitSide::Marauders, at + engine::Vector3{0.f, 0.f, 2.f});
  Body("friend", Damageable::UnitSide::Zombies, at + engine::Vector3{-1.f, 0.f, 0.f});
  Body("far player", Damageable::UnitSide::Peoples, at + engine::Vector3{8.f, 0.f, 0.f});
  // A collider without a `Damageable` has no side, so it must not count as an enemy.
  engine::GameObject::Create("no receiver")->AddComponent<engine::SphereCollider>();
  // Brings the new positions into the physics world, so that the next query finds the bodies where
  // they were put.
  engine::Physics::SyncTransforms();
  RecordingAI* ai = AIOf(*unit);
  // Drops requests made before the bodies were in place.
  ai->forced.clear();

  ASSERT_TRUE(StepUntil([&] { return !ai->forced.empty(); }, 5, kStep)) << "it looks every 0.5 s";
  EXPECT_EQ(ai->forced, (std::vector<std::string>{"Kamikaze", "Kamikaze"})) << "one request per enemy collider";
  // Three steps are 0.375 s, less than the 0.5 s between two passes. Two more make 0.625 s, so the
  // second pass adds its two requests and the total is 4.
  StepFrames(3, kStep);
  EXPECT_EQ(ai->forced.size(), 2u) << "the next pass comes 0.5 s later";
  StepFrames(2, kStep);
  EXPECT_EQ(ai->forced.size(), 4u);
  EXPECT_FALSE(kamikaze->isReady);
}

// Plays while the test says.
class BirthProbe : public UniUnit::Skill {
 public:
  bool playing = true;
  // Creates the unit's own skill from a template, so each class must add itself. Without this the
  // unit wouldn't get a `BirthProbe`, which the hooks look for.
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<BirthProbe>(); }
};

TEST_F(KamikazeTest, AUnitBeingBornLooksForNoEnemy) {
  // The hooks are the whole run's: taken back however the test ends.
  struct TakeBackHooks {
    ~TakeBackHooks() { UniUnit::Unit::SetBirthSkillHooks({}); }
  } takeBack;
  // The first hook recognises the birth skill by its class, the second starts nothing, and the
  // third reports whether it still plays. The static cast in the third relies on the first letting
  // only a `BirthProbe` through.
  UniUnit::Unit::SetBirthSkillHooks({
      [](const UniUnit::Skill& skill) { return dynamic_cast<const BirthProbe*>(&skill) != nullptr; },
      [](UniUnit::Skill& /*skill*/, UniUnit::Unit& /*unit*/) {},
      [](const UniUnit::Skill& skill) { return static_cast<const BirthProbe&>(skill).playing; },
  });
  skillList->skillTemplates.emplace_back(skilltest::Template<BirthProbe>("Born"));
  LoadKamikaze(Json::array({{{"name", "Born"}}}));
  CountingUnit* unit = HostUnit("Kamikaze");
  ASSERT_NE(unit, nullptr);
  auto* birth = unit->scriptRoot->GetComponent<BirthProbe>();
  ASSERT_NE(birth, nullptr);
  // Birth must be going on at this point, or the silence checked below would prove nothing.
  ASSERT_TRUE(unit->inBornNow());
  Body("player", Damageable::UnitSide::Peoples,
       SkillOf<UniUnit::Skill>(*unit, "Kamikaze")->transform()->position() + engine::Vector3{1.f, 0.f, 0.f});
  engine::Physics::SyncTransforms();

  // At one pass every 0.5 s, three would fall into this time.
  StepFrames(12, kStep);
  EXPECT_TRUE(AIOf(*unit)->forced.empty()) << "1.5 s of birth: no explosion";
  birth->playing = false;
  // Five steps are 0.625 s, enough for one pass after the birth.
  StepFrames(5, kStep);
  EXPECT_FALSE(AIOf(*unit)->forced.empty()) << "born: the next pass finds the player";
}

TEST_F(KamikazeTest, OnlyTheServerLooksForEnemiesAppliesTheBlastAndFinishesTheUnit) {
  LoadKamikaze();
  std::vector<CountingUnit*> units = ServerAndClientUnits("Kamikaze");
  ASSERT_EQ(units.size(), 2u);
  const engine::Vector3 at = units[0]->transform()->position();
  Body("player", Damageable::UnitSide::Peoples, at + engine::Vector3{1.f, 0.f, 0.f});
  engine::Physics::SyncTransforms();
  // Longer than the 0.5 s between two passes, so the server has looked at least once and the
  // client has had the same time.
  StepFrames(5, kStep);
  EXPECT_FALSE(AIOf(*units[0])->forced.empty());
  EXPECT_TRUE(AIOf(*units[1])->forced.empty()) << "a client asks for no attack";

  // The forced attack reaches every peer, twice for two colliders.
  logs().Clear();
  // Started by hand on both peers, as the recording AI only notes the forced attacks.
  for (CountingUnit* unit : units) {
    auto* kamikaze = SkillOf<UniUnit::Kamikaze>(*unit, "Kamikaze");
    kamikaze->ActivateSkill();
    kamikaze->ActivateSkill();
    // The skill lets go of its blast when it sets it off. The second activation therefore finds
    // none, and can't show or apply it again.
    EXPECT_EQ(kamikaze->explosion(), nullptr);
  }
  EXPECT_EQ(blasts->effects, 2) << "each peer shows its blast once";
  EXPECT_EQ(blasts->damageByServer, (std::vector<bool>{true})) << "only the server's blast applies damage, once";
  // One line for each of the server's two activations: the second has no blast left but still goes
  // through to the finish. The client writes none.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "unit KAMIKAZE exploded"), 2) << "the server finishes the unit";
  StepFrames(2, kStep);
  // The client's blast must go as well, although it applied no damage and so didn't remove itself
  // that way.
  for (CountingUnit* unit : units) {
    EXPECT_EQ(unit->scriptRoot->GetComponentInChildren<BlastProbe>(), nullptr) << "no blast left behind";
  }
  EXPECT_FALSE(units[0]->Alive()) << "its death skill finished it";
}

TEST_F(KamikazeTest, AUnitBackFromThePoolHasABlastToSetOffAgain) {
  LoadKamikaze();
  CountingUnit* unit = HostUnit("Kamikaze");
  ASSERT_NE(unit, nullptr);
  auto* kamikaze = SkillOf<UniUnit::Kamikaze>(*unit, "Kamikaze");
  kamikaze->ActivateSkill();
  // Lets the used blast disappear before the park, so that the count of blasts further down sees
  // only the new one.
  StepFrames(2, kStep);
  ASSERT_EQ(blasts->effects, 1);
  ASSERT_EQ(kamikaze->explosion(), nullptr);

  ASSERT_TRUE(Park(*unit));
  ASSERT_TRUE(Reuse(*unit));
  // The used blast is replaced by the time the unit is back in play; otherwise a reused unit could
  // explode only once in its life.
  ASSERT_NE(kamikaze->explosion(), nullptr);
  EXPECT_EQ(kamikaze->explosion()->transform()->parent(), kamikaze->transform());
  EXPECT_EQ(unit->scriptRoot->GetComponentsInChildren<BlastProbe>().size(), 1u) << "one blast, not one per park";
  kamikaze->ActivateSkill();
  EXPECT_EQ(blasts->effects, 2);
  // The host is a server too, so each of the two explosions applied damage.
  EXPECT_EQ(blasts->damageByServer.size(), 2u);
}

TEST_F(KamikazeTest, WithoutItsExplosionItSaysSoAndTheServerStillFinishesTheUnit) {
  LoadKamikaze();
  // Emptied before the spawn, so the lookup during set-up finds nothing.
  explosionList->explosions.clear();
  CountingUnit* unit = HostUnit("Kamikaze");
  ASSERT_NE(unit, nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "explosion is null"));
  logs().Clear();
  // The server finishes the unit even without a blast, as a kamikaze that had attacked would
  // otherwise live on.
  SkillOf<UniUnit::Kamikaze>(*unit, "Kamikaze")->ActivateSkill();
  EXPECT_EQ(blasts->effects, 0);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "unit KAMIKAZE exploded"));
}

// --- Aura ---

class AuraTest : public AttackSkillsTest {
 protected:
  AuraTest() {
    engine::GameObject* made = engine::GameObject::CreateTemplate("Mist");
    made->AddComponent<UniUnit::UnitItem>()->itemName = "Mist";
    fxList->fxTemplates.emplace_back(made);
    ownTemplates.push_back(made);
    // Stored in the constructor, because the tests of this fixture use the same section unchanged.
    Load(Json::array({Section("Aura")}));
  }
  // A receiver that counts the hits it is asked to take.
  Damageable* CountingBody(const std::string& name, Damageable::UnitSide side, engine::Vector3 at,
                           int layer = engine::Layers::kDefault) {
    Damageable* receiver = Body(name, side, at, layer);
    // Entered with 0, so a body that is never hit still appears when the whole map is compared.
    hits[name] = 0;
    receiver->OnDamageRequest += [this, name](DamageImpact impact) {
      ++hits[name];
      // The 7 is the `damage` of the aura's section. The remaining checks pin a hit that is no
      // explosion, no headshot and has no attacker named.
      EXPECT_FLOAT_EQ(impact.DamageValue, 7.f);
      EXPECT_FLOAT_EQ(impact.DamageArmorK, 2.f);
      EXPECT_FALSE(impact.DamageExplosion);
      EXPECT_FALSE(impact.Headshot);
      EXPECT_TRUE(impact.AttackerID.empty());
    };
    return receiver;
  }
  std::map<std::string, int> hits;
};

TEST_F(AuraTest, TheServersAuraHitsEachEnemyReceiverOncePerPassAndAClientsHurtsNobody) {
  std::vector<CountingUnit*> units = ServerAndClientUnits("Aura");
  ASSERT_EQ(units.size(), 2u);
  for (CountingUnit* unit : units) {
    auto* aura = SkillOf<UniUnit::DeadlyAura>(*unit, "Aura");
    ASSERT_NE(aura->fx(), nullptr) << "every peer shows the aura";
    EXPECT_EQ(aura->fx()->transform()->parent(), aura->transform());
    EXPECT_FALSE(aura->isReady);
  }
  const engine::Vector3 at = units[0]->transform()->position();
  Damageable* twoColliders =
      CountingBody("two colliders", Damageable::UnitSide::Peoples, at + engine::Vector3{1.f, 0.f, 0.f});
  // Adds a second collider below the same receiver. A pass that counted colliders would hit it
  // twice.
  engine::GameObject* limb = engine::GameObject::Create("limb", twoColliders->transform());
  limb->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  CountingBody("marauder", Damageable::UnitSide::Marauders, at + engine::Vector3{0.f, 0.f, -2.f});
  CountingBody("friend", Damageable::UnitSide::Zombies, at + engine::Vector3{-1.f, 0.f, 0.f});
  CountingBody("far", Damageable::UnitSide::Peoples, at + engine::Vector3{10.f, 0.f, 0.f});
  // Near enough and on an enemy side, so its layer alone keeps it from being hit.
  CountingBody("on the zombies layer", Damageable::UnitSide::Peoples, at + engine::Vector3{0.f, 0.f, 1.f},
               engine::Layers::kZombies);
  engine::Physics::SyncTransforms();

  // One pass every cool-down (1 s), on the server only: the client's aura adds no hit.
  StepFrames(9, kStep);
  const std::map<std::string, int> once{
      {"two colliders", 1}, {"marauder", 1}, {"friend", 0}, {"far", 0}, {"on the zombies layer", 0}};
  EXPECT_EQ(hits, once);
  StepFrames(8, kStep);
  const std::map<std::string, int> twice{
      {"two colliders", 2}, {"marauder", 2}, {"friend", 0}, {"far", 0}, {"on the zombies layer", 0}};
  EXPECT_EQ(hits, twice);
}

// Kamikaze and aura run on their own timers: a parked and reused unit still offers neither to
// the AI, which would set a kamikaze off at once.
class OwnTimerAttack : public AttackSkillsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OwnTimerAttack, IsNeverReadyNotEvenAfterThePark) {
  const std::string skill = GetParam();
  engine::GameObject* blast = engine::GameObject::CreateTemplate("Blast");
  blast->AddComponent<BlastProbe>()->log = std::make_shared<BlastLog>();
  explosionList->explosions.emplace_back(blast);
  engine::GameObject* mist = engine::GameObject::CreateTemplate("Mist");
  mist->AddComponent<UniUnit::UnitItem>()->itemName = "Mist";
  fxList->fxTemplates.emplace_back(mist);
  // Both effects are made for both parameters; the skill that isn't under test doesn't use its
  // own.
  ownTemplates.insert(ownTemplates.end(), {blast, mist});
  Load(Json::array({Section(skill)}));
  CountingUnit* unit = HostUnit(skill);
  ASSERT_NE(unit, nullptr);
  auto* attack = SkillOf<UniUnit::Attack>(*unit, skill);
  // 1.25 s, longer than the aura's cool-down of 1 s, so a skill that became ready by cooling down
  // would show here.
  StepFrames(10, kStep);
  EXPECT_FALSE(attack->isReady);

  ASSERT_TRUE(Park(*unit));
  EXPECT_FALSE(attack->isReady);
  ASSERT_TRUE(Reuse(*unit));
  // Coming back into play starts the clocks again, so readiness is watched for as long as before
  // the park.
  StepFrames(10, kStep);
  EXPECT_FALSE(attack->isReady);
}

INSTANTIATE_TEST_SUITE_P(Attacks, OwnTimerAttack, ::testing::Values("Kamikaze", "Aura"),
                         [](const auto& info) { return std::string(info.param); });

// --- Alert ---

TEST_F(AttackSkillsTest, TheAlertShowsTheIconForOneSecondAfterEachActivation) {
  // The section holds nothing but a name, so the duration of 1 s checked below doesn't come from
  // the document.
  Load(Json::array({{{"name", "Alert"}}}));
  CountingUnit* unit = HostUnit("Alert");
  ASSERT_NE(unit, nullptr);
  auto* alert = SkillOf<UniUnit::AlertAttack>(*unit, "Alert");
  UniUnit::UnitHPBarViewController* view = unit->healthController()->hpBarView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->iconImage.get(), nullptr);
  EXPECT_FLOAT_EQ(alert->durationTime, 1.f);

  // The second round shows that the time starts afresh instead of carrying on from the first
  // activation.
  for (int round = 0; round < 2; ++round) {
    alert->ActivateSkill();
    EXPECT_TRUE(view->iconImage->enabled()) << "round " << round;
    // Eight steps are exactly 1 s. The icon goes once the time is exceeded, so it takes a ninth
    // step.
    StepFrames(8, kStep);
    EXPECT_TRUE(view->iconImage->enabled()) << "1 s exactly: still shown";
    Step(kStep);
    EXPECT_FALSE(view->iconImage->enabled()) << "round " << round;
  }
}

// --- Broken sections ---

struct BrokenCase {
  const char* name;
  const char* skill;
  const char* key;
  Json value;  // what the key holds instead; null leaves it out
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenSection : public AttackSkillsTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSection, StopsTheSetUpWithItsKeyNamedAndTheSkillNeverActs) {
  const BrokenCase& c = GetParam();
  engine::GameObject* blast = engine::GameObject::CreateTemplate("Blast");
  blast->AddComponent<BlastProbe>()->log = std::make_shared<BlastLog>();
  explosionList->explosions.emplace_back(blast);
  ownTemplates.push_back(blast);
  engine::GameObject* mist = engine::GameObject::CreateTemplate("Mist");
  mist->AddComponent<UniUnit::UnitItem>()->itemName = "Mist";
  fxList->fxTemplates.emplace_back(mist);
  ownTemplates.push_back(mist);
  Json section = Section(c.skill);
  // Null stands for a missing key, so it is erased; writing it would test a key with a null value
  // instead.
  if (c.value.is_null()) {
    section.erase(c.key);
  } else {
    section[c.key] = c.value;
  }
  // Sound equipment is there in each case, so that the broken key is the one fault to be reported.
  Load(Json::array({section}), Json::array({Equip<CountingWeapon>("Arm", 1, 1)}));
  const std::string skillName = c.skill;

  // `HostUnit` is not used, as it waits for the skill to be set up, and the broken section stops
  // just that.
  host = StartHost();
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(AssembleAll({unit}));
  StepFrames(3, kStep);
  auto* skill = SkillOf<UniUnit::Skill>(*unit, skillName);
  ASSERT_NE(skill, nullptr);
  EXPECT_EQ(logs().Count(engine::LogType::Error, std::string("key \"") + c.key + "\""), 1);

  int hits = 0;
  // Stands half a metre away, within reach of a working kamikaze or aura, so silence means that
  // the skill does nothing.
  Body("player", Damageable::UnitSide::Peoples, skill->transform()->position() + engine::Vector3{0.5f, 0.f, 0.f})
      ->OnDamageRequest += [&](DamageImpact) { ++hits; };
  engine::Physics::SyncTransforms();
  // At 12 m the target is beyond the ram's `min_dist` of 6, so distance can't be the reason why a
  // skill isn't ready.
  Target(*unit, skill->transform()->position() + engine::Vector3{12.f, 0.f, 0.f});
  // Three seconds: three cool-downs of 1 s, or six passes of a kamikaze.
  StepFrames(24, kStep);
  EXPECT_FALSE(skill->isReady) << "the AI never chooses it";
  EXPECT_TRUE(AIOf(*unit)->forced.empty());
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(EquipmentOf<CountingWeapon>(*unit, "Arm")->uses, 0);
  EXPECT_EQ(logs().ErrorCount(), 1) << "one line for the fault, none for every step after";
}

// Covers the three ways a key can be wrong: left out, of another type, and a number below zero.
INSTANTIATE_TEST_SUITE_P(Attacks, BrokenSection,
                         ::testing::Values(BrokenCase{"MeleeWithoutPreparation", "Melee", "prepare_delay", nullptr},
                                           BrokenCase{"ShootingWithATextSector", "Shooting", "attack_sector_angle",
                                                      "wide"},
                                           BrokenCase{"RamWithoutMinimumDistance", "Ram", "min_dist", nullptr},
                                           BrokenCase{"KamikazeWithoutExplosion", "Kamikaze", "explosion", nullptr},
                                           BrokenCase{"AuraWithoutEffect", "Aura", "fx_name", nullptr},
                                           BrokenCase{"KamikazeReachingBelowZero", "Kamikaze", "detect_distance", -3},
                                           BrokenCase{"AuraOfANegativeRadius", "Aura", "damage_radius", -1}),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// --- Recoil ---

TEST_F(AttackSkillsTest, TheWeaponsRecoilReachesTheAttackOnlyWhileTheAttackLives) {
  Load(Json::array({Section("Melee")}), Json::array({Equip<CountingWeapon>("Arm", 1, 1)}));
  CountingUnit* unit = HostUnit("Melee");
  ASSERT_NE(unit, nullptr);
  auto* weapon = EquipmentOf<CountingWeapon>(*unit, "Arm");
  ASSERT_NE(weapon, nullptr);
  // The attack has signed up for the recoil during its set-up, and once only.
  EXPECT_EQ(weapon->onRecoil.Count(), 1u);
  weapon->Recoil();
  // Destroyed at once and not at the end of the frame, so the listener count can be read on the
  // next line.
  engine::DestroyImmediate(SkillOf<UniUnit::Melee>(*unit, "Melee"));
  EXPECT_EQ(weapon->onRecoil.Count(), 0u) << "a destroyed attack leaves no listener behind";
  // With no listener left, this must not reach the destroyed attack.
  weapon->Recoil();
}

}  // namespace
