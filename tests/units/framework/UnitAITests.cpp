// The component unit's AI on assembled units: the state it chooses on the server, which attack,
// defence and movement it picks, the stuck-unit kill timer, how its decisions spread over frames,
// and that a chosen attack or a death runs once on every peer. The skills here are small test
// skills of the framework's skill classes, so the AI is tested apart from what the real skills do.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "content/MapsConfig.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/FrameSleep.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/physics/Collider.h"
#include "tests/units/framework/SkillTestKit.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/Damageable.h"
#include "units/framework/Attack.h"
#include "units/framework/AttackSkills.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/MoveSkills.h"
#include "units/framework/SkillsController.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitSound.h"
#include "units/framework/UnitSoundPack.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitVision.h"
#include "units/framework/Weapon.h"

namespace {

using Json = nlohmann::json;
using engine::Vector3;
using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;
using UniUnit::AIState;

// Returns the enemies the test gives it, and counts the frames it was asked on.
class TestSearch : public UniUnit::SearchEnemy {
 public:
  // The order here is the order the AI receives. Nothing sorts the list, so a test decides which
  // enemy comes first.
  std::vector<engine::Ref<Damageable>> enemies;
  // One entry per request for enemies. The timing tests read this list as the record of the frames
  // on which the unit decided.
  std::vector<int> askedOnFrames;
  void Init() override { Skill::Init(); }
  void UpdateSkill() override {}
  std::vector<Damageable*> GetEnemySortedList() override {
    askedOnFrames.push_back(engine::Time::frameCount());
    std::vector<Damageable*> list;
    for (const engine::Ref<Damageable>& enemy : enemies) list.push_back(enemy.get());
    return list;
  }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<TestSearch>(); }
};

// Stands in for the death skill. It counts its starts and exposes the impact it was given, so
// tests can compare the cause of death on different peers.
class TestDeath : public UniUnit::Death {
 public:
  int activations = 0;
  const DamageImpact& impact() const { return _impact; }
  void Init() override { Skill::Init(); }
  void UpdateSkill() override {}
  void OnActivateSkill() override { ++activations; }
  // Replaces the base class's handling with the bare flag, so ending this skill has no other
  // effect.
  void OnDeactivateSkill() override { activeNow = false; }
  void OnRIP() override {}
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<TestDeath>(); }
};

// A movement skill of one of the AI's kinds that keeps what the AI tells it.
template <class Kind>
class TestMove : public Kind {
 public:
  // Points in the order the AI sent them. The last entry is the current destination, and an empty
  // list means the AI has not steered this skill yet.
  std::vector<Vector3> destinations;
  void Init() override { UniUnit::Skill::Init(); }
  void UpdateSkill() override {}
  // Writes the flag and does nothing else, so activeNow shows exactly what the AI last switched on
  // or off.
  void SetActive(bool active) override { this->activeNow = active; }
  void SetDestinationPoint(Vector3 point) override { destinations.push_back(point); }
  // Adds the same concrete class to the target. SkillOf casts to the test class, so a copy of the
  // plain framework kind would come back as null.
  UniUnit::Skill* AddNewOfClassTo(engine::GameObject& target) const override {
    return target.AddComponent<TestMove<Kind>>();
  }
};

// An attack of one of the AI's kinds: counts its starts and ends after durationTime.
template <class Kind>
class TestAttack : public Kind {
 public:
  int activations = 0;
  // Opens the protected flag that makes an attack start the unit's alert skill as well.
  void SetAlert(bool alert) { this->_alert = alert; }
  void Init() override { UniUnit::Skill::Init(); }
  void InitEquipment() override {}
  // Goes straight to the common skill update, past whatever the kind does in its own. A ram or
  // kamikaze here therefore only runs its duration and moves or explodes nothing.
  void UpdateSkill() override { UniUnit::Skill::UpdateSkill(); }
  void OnActivateSkill() override { ++activations; }
  void OnDeactivateSkill() override { UniUnit::Skill::OnDeactivateSkill(); }
  void OnDestroy() override {}
  UniUnit::Skill* AddNewOfClassTo(engine::GameObject& target) const override {
    return target.AddComponent<TestAttack<Kind>>();
  }
};

// Works like TestAttack: it counts starts and leaves timing to the base skill, so durationTime
// decides how long the unit stays in defence.
class TestDefence : public UniUnit::Defence {
 public:
  int activations = 0;
  void Init() override { Skill::Init(); }
  void InitEquipment() override {}
  void UpdateSkill() override { Skill::UpdateSkill(); }
  void OnActivateSkill() override { ++activations; }
  void OnDeactivateSkill() override { Skill::OnDeactivateSkill(); }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<TestDefence>(); }
};

// Has no timing of its own. Once started it stays active until something deactivates it, and the
// count shows whether an attack brought it along.
class TestAlert : public UniUnit::AlertAttack {
 public:
  int activations = 0;
  void Init() override { Skill::Init(); }
  void UpdateSkill() override {}
  void OnActivateSkill() override { ++activations; }
  void OnDeactivateSkill() override { activeNow = false; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<TestAlert>(); }
};

// A birth the test ends.
class TestBorn : public UniUnit::Born {
 public:
  // Shared by all births in the process, because the hooks that read it are plain functions
  // without a unit of their own. The fixture's destructor resets it so that a birth left playing
  // cannot hold up the next test's units.
  static inline bool playing = false;
  void Init() override { Skill::Init(); }
  void UpdateSkill() override {}
  // Empty because the birth is started through the start hook, which sets the playing flag.
  void DoBorn() override {}
  void SetTargetTransform(engine::Transform* target) override { _targetTransform = target; }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<TestBorn>(); }
};

// A weapon whose numbers the test sets.
class TestWeapon : public UniUnit::Weapon {
 public:
  // Drops the configuration and hands the base a null one, so the reach comes from the values
  // SpawnAssembled writes afterwards.
  void Init(UniUnit::Unit* unit, const nlohmann::json* /*config*/) override { Equipment::Init(unit, nullptr); }
};

// A follow that sends the unit's agent to its destination, as the real one does.
class SteeringFollow : public TestMove<UniUnit::Follow> {
 public:
  void SetDestinationPoint(Vector3 point) override {
    TestMove<UniUnit::Follow>::SetDestinationPoint(point);
    // A unit may have no agent, and a skill may not have its unit yet. In both cases the point is
    // still recorded and nothing is steered.
    if (engine::NavMeshAgent* agent = unit() != nullptr ? unit()->agent.get() : nullptr) agent->SetDestination(point);
  }
  // Needed although the base class has one: the inherited version would add a TestMove, and the
  // unit would record destinations without walking to them.
  UniUnit::Skill* AddNewOfClassTo(engine::GameObject& target) const override {
    return target.AddComponent<SteeringFollow>();
  }
};

using Melee = TestAttack<UniUnit::Attack>;
using Ram = TestAttack<UniUnit::RamAttack>;
using Kamikaze = TestAttack<UniUnit::Kamikaze>;
using FollowMove = TestMove<UniUnit::Follow>;
using StrafeMove = TestMove<UniUnit::Strafe>;
using RamMove = TestMove<UniUnit::RamMove>;
using StayMove = TestMove<UniUnit::Stay>;

// Units with these skills by name: the search, the death, the moves and the attacks a test lists.
class UnitAITest : public ComponentUnitTest {
 protected:
  UnitAITest() {
    // A fixed seed makes whatever is drawn from this generator repeat from run to run, so a timing
    // failure can be reproduced.
    engine::Random::Generator().seed(3121);
    AddTemplate<TestSearch>("Search");
    AddTemplate<TestDeath>("Death");
    AddTemplate<FollowMove>("Follow");
    AddTemplate<StrafeMove>("Strafe");
    AddTemplate<RamMove>("RamMove");
    AddTemplate<StayMove>("Stay");
    AddTemplate<TestMove<UniUnit::Move>>("Hover");
    AddTemplate<SteeringFollow>("Steer");
    AddTemplate<Melee>("Bite");
    AddTemplate<Melee>("Claw");
    AddTemplate<Melee>("Unarmed");
    AddTemplate<Ram>("Ram");
    AddTemplate<Kamikaze>("Blast");
    AddTemplate<TestDefence>("Block");
    AddTemplate<TestAlert>("Alert");
    AddTemplate<TestBorn>("Born");
    // The common data gets a plain pointer. The fixture's shared pointers own both lists and keep
    // them alive while units are assembled from them.
    commonData->unitSkillList = skills.get();
    auto* weapon = engine::GameObject::CreateTemplate("HandsTemplate")->AddComponent<TestWeapon>();
    // Tests and attacks find the weapon by this name. An attack whose equipmentName matches no
    // carried weapon counts as having none.
    weapon->nameId = "Hands";
    equipments->equipments.emplace_back(weapon);
    commonData->unitEquipmentList = equipments.get();
    weaponTemplate = weapon->gameObject();
    // The default skills, under the first document name. A test that needs others calls UseSkills
    // again before it spawns; units already spawned keep what they have.
    UseSkills({"Search", "Death", "Follow", "Bite", "Block"});
  }
  ~UnitAITest() override {
    // The hooks are static and outlive the fixture, so they are cleared here whether or not the
    // test set them.
    UniUnit::Unit::SetBirthSkillHooks({});
    TestBorn::playing = false;
    engine::DestroyImmediate(weaponTemplate);
    for (UniUnit::Skill* skill : skillTemplates) engine::DestroyImmediate(skill->gameObject());
  }

  // Registers the template twice: in the list from which units are given their skills, and in the
  // fixture's own list, from which the destructor destroys it.
  template <class T>
  void AddTemplate(const std::string& name) {
    T* skill = skilltest::Template<T>(name);
    skills->skillTemplates.emplace_back(skill);
    skillTemplates.push_back(skill);
  }

  // The units spawned from now on are named `name` and have these skills, in this order.
  // The store keeps a name's first document: every list gets a name of its own.
  // `sections` replace the document's sections of their names.
  void UseSkills(const std::vector<std::string>& names, std::string name = "", const Json& sections = {}) {
    // The counter makes each generated name new. The constructor's call takes the suffix _1, so a
    // test's first own call gets _2, and so on.
    if (name.empty()) name = aiUnit + "_" + std::to_string(++documents);
    Json document = unitframeworktest::UnitDocument(name);
    // The default argument is a null value, not an empty object, and update throws on anything but
    // an object. The check makes "no sections" a plain no-op.
    if (sections.is_object()) document.update(sections);
    // Set after the sections are merged, so the names passed in win over a "skills" section.
    document["skills"] = Json::array();
    for (const std::string& skill : names) document["skills"].push_back({{"name", skill}});
    // A failed assertion leaves this helper only, not the test. The type then keeps its former
    // document name, and the test goes on with the failure recorded.
    ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    type->configUnitName = name;
  }

  // The template's scripts root gets an eye at the unit's origin looking along +z.
  void GiveEyes() {
    // Changes the template, so it has to run before the units that need an eye are spawned. A unit
    // without eyes counts as seeing its target wherever it is, which is why tests about reach or
    // priority leave them out.
    engine::GameObject* scripts = unitTemplate->GetComponent<CountingUnit>()->scriptRoot.get();
    engine::GameObject::Create("Eye", scripts->transform())->AddComponent<UniUnit::UnitEye>();
  }

  // Returns null both when no skill bears the name and when the one that does is of another class;
  // the search ends at the first match by name. Callers use the null to ask whether a unit has a
  // skill at all.
  template <class T>
  static T* SkillOf(UniUnit::Unit& unit, const std::string& name) {
    for (const engine::Ref<UniUnit::Skill>& skill : unit.skillsController()->skillsList()) {
      if (skill && skill->skillName == name) return dynamic_cast<T*>(skill.get());
    }
    return nullptr;
  }
  // Null when the unit carries no such weapon, for instance before it is assembled.
  static TestWeapon* Hands(UniUnit::Unit& unit) {
    return dynamic_cast<TestWeapon*>(unit.equipmentController()->GetEquipment("Hands"));
  }

  // An enemy `distance` m ahead of the unit; visible ones carry a collider the eye can see.
  Damageable* Enemy(UniUnit::Unit& unit, float distance, bool visible = true) {
    // Placed along the world's +z from where the unit stands now, which is ahead of it as long as
    // it has not turned. Without a collider the eye has nothing to hit, and that is what makes an
    // enemy invisible here.
    engine::GameObject* enemy = engine::GameObject::Create("Enemy");
    enemy->transform()->SetPosition(unit.transform()->position() + Vector3{0.f, 0.f, distance});
    auto* damageable = enemy->AddComponent<Damageable>();
    damageable->Side = Damageable::UnitSide::Peoples;
    if (visible) enemy->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
    return damageable;
  }
  // Replaces the former enemies, so passing an empty list takes the target away. The AI sees the
  // change when it next asks the search, at its next decision.
  void Target(UniUnit::Unit& unit, std::vector<Damageable*> enemies) {
    TestSearch* search = SkillOf<TestSearch>(unit, "Search");
    ASSERT_NE(search, nullptr);
    search->enemies.clear();
    for (Damageable* enemy : enemies) search->enemies.emplace_back(enemy);
  }

  // A unit on this server, assembled and in play, with its weapon reaching from 1 m up to 3 m.
  CountingUnit* SpawnAssembled(bool passive = false, Vector3 at = {3.f, 0.f, 4.f}) {
    // Null after a recorded failure, which callers assert on. The failure is added by hand because
    // an ASSERT macro cannot be used in a function that returns a value.
    CountingUnit* unit = Spawn(at, passive);
    if (unit == nullptr || !AssembleAll({unit})) {
      ADD_FAILURE() << "the unit did not assemble";
      return nullptr;
    }
    StepFrames(2);
    // The numbers go onto this unit's own weapon and skills, which exist only once it is
    // assembled. Each part is optional because the skill list differs from test to test.
    if (TestWeapon* hands = Hands(*unit)) {
      hands->weaponConfig.minDistance = 1.f;
      hands->weaponConfig.maxDistance = 3.f;
    }
    if (Melee* bite = SkillOf<Melee>(*unit, "Bite")) bite->equipmentName = "Hands";
    if (Melee* claw = SkillOf<Melee>(*unit, "Claw")) claw->equipmentName = "Hands";
    // No weapon in the equipment list is called "Teeth", so this attack stays without one.
    if (Melee* unarmed = SkillOf<Melee>(*unit, "Unarmed")) unarmed->equipmentName = "Teeth";
    return unit;
  }

  // Out of play, so that the next case's unit is the only one deciding.
  void Park(UniUnit::Unit& unit) {
    // Parks the unit instead of destroying it. The two frames let the change take effect before
    // the next unit is spawned.
    unit.Deactivate();
    StepFrames(2);
  }

  // Enough frames for every unit to decide at least once.
  void Decide(int ticks = 1) { StepFrames(6 * ticks, 0.1f); }

  // The state on the server is set by decisions, so a test normally calls Decide first. One tick
  // of it is six steps of 0.1 s, 0.6 s in all, which is longer than the half second between
  // decisions.
  static AIState StateOf(UniUnit::Unit& unit) { return unit.unitState()->aiState(); }

  // Owners of the lists the common data points to. Being members, they outlive the constructor
  // that fills them.
  std::shared_ptr<UniUnit::UnitSkillList> skills = std::make_shared<UniUnit::UnitSkillList>();
  std::shared_ptr<UniUnit::UnitEquipmentList> equipments = std::make_shared<UniUnit::UnitEquipmentList>();
  // Plain pointers to the template skills; the destructor destroys their game objects.
  std::vector<UniUnit::Skill*> skillTemplates;
  engine::GameObject* weaponTemplate = nullptr;
  // The stem of the document names this fixture makes up, for both the numbered ones and those a
  // test spells out.
  std::string aiUnit = unitframeworktest::TestUnitName("AI");
  int documents = 0;
};

// One situation a unit may be in at its decision, with the outcome. The start counts matter as
// much as the state: a skill may neither be skipped nor be started again by the following
// decision.
struct ChoiceCase {
  const char* name;
  float distance;  // below 0: no target
  bool visible;
  bool passive;
  // One point of damage before the first decision, enough to count as a hit without killing.
  bool hit;
  bool defenceCooling;
  bool attackRunning;
  // Not compared when an attack is already running, since the state then has to stay what it was.
  AIState expected;
  int bites;   // attack starts, the test's own start included
  int blocks;  // defence starts
};

// GoogleTest finds this by argument lookup and prints the case's name in failures; without it the
// struct would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class StateChoice : public UnitAITest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StateChoice, TheServerChoosesTheStateAndRunsTheChosenSkill) {
  const ChoiceCase& c = GetParam();
  GiveEyes();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled(c.passive);
  ASSERT_NE(unit, nullptr);
  // The skills are looked up on the unit, not on the templates, because each unit runs copies with
  // their own timers and counters.
  Melee* bite = SkillOf<Melee>(*unit, "Bite");
  TestDefence* block = SkillOf<TestDefence>(*unit, "Block");
  ASSERT_TRUE(bite != nullptr && block != nullptr);
  // The skills stay running once started, so the state they set holds.
  bite->durationTime = 100.f;
  block->durationTime = 100.f;
  if (c.distance >= 0.f) Target(*unit, {Enemy(*unit, c.distance, c.visible)});
  // Makes the defence not ready, so a hit has to fall through to the choice among attacks.
  if (c.defenceCooling) block->cullDownTime = 100.f;
  // Started directly and not by the AI, so the state is not set to Attack. It counts as one start,
  // which is why that case expects one bite although the AI chooses none.
  if (c.attackRunning) bite->ActivateSkill();
  // Read after the attack is started and before any decision, so a change can only come from what
  // follows.
  const AIState before = StateOf(*unit);
  if (c.hit) {
    DamageImpact impact;
    impact.DamageValue = 1.f;
    unit->healthController()->SetDamage(impact);
  }
  // Twelve steps of 0.1 s, room for two decisions. The second one shows that a skill still running
  // is not started again.
  Decide(2);
  // A running attack keeps whatever state the unit had.
  EXPECT_EQ(StateOf(*unit), c.attackRunning ? before : c.expected);
  // Counts the test's own start too. In the running case a second start would show here as 2.
  EXPECT_EQ(bite->activations, c.bites);
  EXPECT_EQ(block->activations, c.blocks);
  // The target point is checked only where the state is about a target. The cases with these two
  // states all have a distance of at least 0.
  if (c.expected == AIState::Attack || c.expected == AIState::Chase) {
    EXPECT_EQ(unit->unitState()->targetPosition(), unit->transform()->position() + Vector3(0.f, 0.f, c.distance));
  }
}

// Neighbouring cases differ in one condition. A hit with a ready defence gives Defend and one
// block; the same hit while the defence cools gives Attack and one bite, as if no hit had come.
// The function at the end names the tests, and GoogleTest allows no spaces there, so these names
// are single words.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateChoice,
    ::testing::Values(ChoiceCase{"TargetInRangeAndSeen", 2.f, true, false, false, false, false, AIState::Attack, 1, 0},
                      ChoiceCase{"TargetInRangeNotSeen", 2.f, false, false, false, false, false, AIState::Chase, 0, 0},
                      ChoiceCase{"TargetOutOfRange", 10.f, true, false, false, false, false, AIState::Chase, 0, 0},
                      ChoiceCase{"NoTarget", -1.f, true, false, false, false, false, AIState::Goto, 0, 0},
                      ChoiceCase{"HitWithAReadyDefence", 2.f, true, false, true, false, false, AIState::Defend, 0, 1},
                      ChoiceCase{"HitWhileTheDefenceCools", 2.f, true, false, true, true, false, AIState::Attack, 1, 0},
                      ChoiceCase{"NotAwakened", 2.f, true, true, false, false, false, AIState::Idle, 0, 0},
                      // A hit wakes the unit up, and at its next decision it defends.
                      ChoiceCase{"HitWhileNotAwakened", 2.f, true, true, true, false, false, AIState::Defend, 0, 1},
                      ChoiceCase{"AttackRunning", 10.f, true, false, false, false, true, AIState::Idle, 1, 0}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(UnitAITest, AnAttackOrDefenceHoldsItsStateUntilItCompletesThenTheUnitIdles) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  Melee* bite = SkillOf<Melee>(*unit, "Bite");
  // Longer than the checks that expect the attack to be running. The enemy is given just before
  // Decide, so the attack is at most 0.6 s old when Decide returns and at most 1.1 s old after
  // five more steps, still under 1.2 s.
  bite->durationTime = 1.2f;
  Damageable* enemy = Enemy(*unit, 2.f);
  Target(*unit, {enemy});
  Decide();
  ASSERT_EQ(StateOf(*unit), AIState::Attack);
  // Once done it cools down for good.
  bite->cullDownTime = 100.f;
  // Out of range meanwhile: the running attack keeps the state.
  enemy->transform()->SetPosition(unit->transform()->position() + Vector3{0.f, 0.f, 10.f});
  StepFrames(5, 0.1f);
  EXPECT_EQ(StateOf(*unit), AIState::Attack);
  // Up to twenty steps of 0.1 s, well past the end of the attack; it stops at the first step on
  // which the state has changed.
  EXPECT_TRUE(StepUntil([&] { return StateOf(*unit) != AIState::Attack; }, 20, 0.1f));
  // It completed: Idle at once (or already the decision of the same frame), then it chases.
  EXPECT_TRUE(StateOf(*unit) == AIState::Idle || StateOf(*unit) == AIState::Chase);
  Decide();
  EXPECT_EQ(StateOf(*unit), AIState::Chase);
  // A second start would mean that the cooldown or the range had been ignored once the first
  // attack was over.
  EXPECT_EQ(bite->activations, 1);
}

// Two attacks that are both ready and in reach, so priority and list order are all that is left to
// choose by.
struct PriorityCase {
  const char* name;
  int bite;
  int claw;
  const char* chosen;
};

// The tie is settled by the order in the unit's document, where Bite stands before Claw. A
// negative priority is an ordinary low number: at 3 against -1 the bite wins.
TEST_F(UnitAITest, TheReadyAttackOfHighestPriorityRunsAndOnTiesTheEarlierInTheSkillList) {
  const std::vector<PriorityCase> cases = {
      {"equal", 5, 5, "Bite"},
      {"later higher", 1, 2, "Claw"},
      {"earlier higher", 3, -1, "Bite"},
  };
  UseSkills({"Search", "Death", "Follow", "Bite", "Claw"});
  [[maybe_unused]] Peer server = StartServer();
  for (const PriorityCase& c : cases) {
    SCOPED_TRACE(c.name);
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    Melee* bite = SkillOf<Melee>(*unit, "Bite");
    Melee* claw = SkillOf<Melee>(*unit, "Claw");
    bite->priority = c.bite;
    claw->priority = c.claw;
    // Both last beyond the end of the case, so the loser cannot get its turn after the winner
    // finishes.
    bite->durationTime = claw->durationTime = 100.f;
    Target(*unit, {Enemy(*unit, 2.f)});
    Decide();
    EXPECT_EQ(bite->activations, std::string(c.chosen) == "Bite" ? 1 : 0);
    EXPECT_EQ(claw->activations, std::string(c.chosen) == "Claw" ? 1 : 0);
    // Otherwise this unit would go on deciding next to the unit of the next case.
    Park(*unit);
  }
}

TEST_F(UnitAITest, AWeaponReachesFromItsMinimumInclusiveToItsMaximumExclusive) {
  struct Case {
    float distance;
    AIState expected;
  };
  const std::vector<Case> cases = {
      {0.99f, AIState::Chase}, {1.f, AIState::Attack}, {2.99f, AIState::Attack}, {3.f, AIState::Chase}};
  [[maybe_unused]] Peer server = StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    SkillOf<Melee>(*unit, "Bite")->durationTime = 100.f;
    Target(*unit, {Enemy(*unit, c.distance)});
    Decide();
    EXPECT_EQ(StateOf(*unit), c.expected);
    Park(*unit);
  }
}

// The enemy stands 20 m away, far past the weapon's 3 m. The ram and the kamikaze start all the
// same, because their kinds are not measured against a weapon. The ordinary attack without a
// weapon has no reach to be judged by, so the unit is left to chase.
TEST_F(UnitAITest, RamAndKamikazeNeedNoWeaponAndAnAttackWithoutOneIsNeverChosen) {
  struct Case {
    const char* attack;
    AIState expected;
  };
  const std::vector<Case> cases = {{"Ram", AIState::Attack}, {"Blast", AIState::Attack}, {"Unarmed", AIState::Chase}};
  [[maybe_unused]] Peer server = StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attack);
    // The name is built from the attack, so each pass loads a document of its own.
    UseSkills({"Search", "Death", "Follow", c.attack}, aiUnit + "_" + c.attack);
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    // Looked up by the common base, because the three attacks are of different test classes.
    auto* attack = SkillOf<UniUnit::Attack>(*unit, c.attack);
    ASSERT_NE(attack, nullptr);
    attack->durationTime = 100.f;
    Target(*unit, {Enemy(*unit, 20.f)});
    Decide();
    EXPECT_EQ(StateOf(*unit), c.expected);
    Park(*unit);
  }
}

// One unit is taken through both phases, so the switch from one set of movements to the other is
// tested too, not just each set on its own.
TEST_F(UnitAITest, TheMovementFollowsTheRamAndTheLastActiveSkillIsTheSynchronisedOne) {
  UseSkills({"Search", "Death", "Follow", "Strafe", "RamMove", "Ram"});
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  Ram* ram = SkillOf<Ram>(*unit, "Ram");
  auto* follow = SkillOf<FollowMove>(*unit, "Follow");
  auto* strafe = SkillOf<StrafeMove>(*unit, "Strafe");
  auto* ramMove = SkillOf<RamMove>(*unit, "RamMove");
  // Cooling down: the unit chases, aiming because it can strafe.
  ram->cullDownTime = 100.f;
  Damageable* enemy = Enemy(*unit, 8.f);
  Target(*unit, {enemy});
  Decide();
  ASSERT_EQ(StateOf(*unit), AIState::Chase);
  EXPECT_TRUE(unit->unitState()->aim());
  EXPECT_TRUE(follow->activeNow);
  EXPECT_TRUE(strafe->activeNow);
  EXPECT_FALSE(ramMove->activeNow);
  // Follow and Strafe are both active, and only one name is kept in the state: the last active one
  // in the skill order, here Strafe.
  EXPECT_EQ(unit->unitState()->activeMoveSkill(), "Strafe");
  ASSERT_FALSE(follow->destinations.empty());
  // An exact comparison: the follow gets the enemy's own position, not a point beside it.
  EXPECT_EQ(follow->destinations.back(), enemy->transform()->position());

  // Ready again: the ram runs with the ram movement only, and does not aim.
  ram->cullDownTime = 0.f;
  // Keeps the ram running through the checks; if it ended, the unit would go back to its chase
  // movements.
  ram->durationTime = 100.f;
  Decide();
  ASSERT_EQ(StateOf(*unit), AIState::Attack);
  EXPECT_EQ(ram->activations, 1);
  EXPECT_FALSE(unit->unitState()->aim());
  EXPECT_FALSE(follow->activeNow);
  EXPECT_FALSE(strafe->activeNow);
  EXPECT_TRUE(ramMove->activeNow);
  EXPECT_EQ(unit->unitState()->activeMoveSkill(), "RamMove");
}

// The skills to give, the situation, and the movements that have to be on afterwards. Search and
// Death are added by the test, since without them the unit decides nothing.
struct MovingCase {
  const char* name;
  std::vector<std::string> skills;
  float distance;  // below 0: no target
  AIState state;
  bool aim;
  // A set, since it says which movements are on and not in what order. The order shows in the
  // synchronised name.
  std::set<std::string> active;
  const char* synchronised;
};

TEST_F(UnitAITest, TheMovementSkillsActiveDependOnTheirKindTheAimAndTheRam) {
  // Follow takes precedence over strafing when there is no target: with both, the unit does not
  // aim and Strafe stays off. With Strafe alone it aims, as that is its one way to move. In a ram
  // without a ram movement Strafe stays on although the unit does not aim. Stay runs beside the
  // others, and a plain Move such as Hover is never switched on.
  const std::vector<MovingCase> cases = {
      {"strafe and stay, chasing", {"Strafe", "Stay", "Bite"}, 10.f, AIState::Chase, true, {"Strafe", "Stay"}, "Stay"},
      {"follow and stay, chasing", {"Follow", "Stay", "Bite"}, 10.f, AIState::Chase, false, {"Follow", "Stay"}, "Stay"},
      {"strafe only, ramming", {"Strafe", "Ram"}, 10.f, AIState::Attack, false, {"Strafe"}, "Strafe"},
      {"follow and strafe, no target", {"Follow", "Strafe"}, -1.f, AIState::Goto, false, {"Follow"}, "Follow"},
      {"strafe only, no target", {"Strafe"}, -1.f, AIState::Goto, true, {"Strafe"}, "Strafe"},
      {"another kind never runs", {"Hover", "Follow"}, 10.f, AIState::Chase, false, {"Follow"}, "Follow"},
  };
  [[maybe_unused]] Peer server = StartServer();
  for (const MovingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names = {"Search", "Death"};
    names.insert(names.end(), c.skills.begin(), c.skills.end());
    UseSkills(names);
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    // The case lists differ, so only a unit that has a ram gets the long duration.
    if (Ram* ram = SkillOf<Ram>(*unit, "Ram")) ram->durationTime = 100.f;
    if (c.distance >= 0.f) Target(*unit, {Enemy(*unit, c.distance)});
    Decide();
    EXPECT_EQ(StateOf(*unit), c.state);
    EXPECT_EQ(unit->unitState()->aim(), c.aim);
    std::set<std::string> active;
    // Goes over the AI's own list of movements, so a wrong one that is on shows up as an extra
    // name.
    for (const engine::Ref<UniUnit::Move>& move : unit->unitAI()->moveSkills()) {
      if (move->activeNow) active.insert(move->skillName);
    }
    EXPECT_EQ(active, c.active);
    EXPECT_EQ(unit->unitState()->activeMoveSkill(), c.synchronised);
    Park(*unit);
  }
}

// The same object is used for both lives, so anything the ram left behind in the AI would still be
// there in the second one.
TEST_F(UnitAITest, AUnitKilledInTheMiddleOfARamThinksAgainInItsNextLife) {
  UseSkills({"Search", "Death", "Follow", "RamMove", "Ram"});
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  Ram* ram = SkillOf<Ram>(*unit, "Ram");
  // Far longer than the first life, so the death comes while the ram is still running.
  ram->durationTime = 100.f;
  Target(*unit, {Enemy(*unit, 8.f)});
  Decide();
  ASSERT_EQ(StateOf(*unit), AIState::Attack);
  DamageImpact impact;
  impact.DamageValue = 1000.f;
  unit->healthController()->SetDamage(impact);
  StepFrames(3);
  ASSERT_EQ(StateOf(*unit), AIState::Dead);
  // Time for two decisions, either of which could wrongly take the unit out of Dead. Its enemy is
  // still in the search and would give it a reason to attack.
  Decide(2);
  EXPECT_EQ(StateOf(*unit), AIState::Dead) << "a dead unit decides nothing";

  // Parking followed by activation is how a unit starts a new life; it is not assembled again.
  unit->Deactivate();
  StepFrames(3);
  unit->Activate({-4.f, 0.f, 0.f}, engine::math::Identity(), true);
  StepFrames(3);
  ASSERT_TRUE(unit->Alive());
  // A new enemy: the ram of the last life no longer holds on to the old one.
  Damageable* next = Enemy(*unit, 6.f);
  Target(*unit, {next});
  Decide(2);
  EXPECT_EQ(StateOf(*unit), AIState::Attack);
  // The counter carries over because the skill object is the same: one start in the first life and
  // one in the second.
  EXPECT_EQ(ram->activations, 2);
  EXPECT_EQ(unit->unitState()->targetPosition(), next->transform()->position());
}

// Both sounds are given no cooldown, so when the anger stays silent it is because of the pain
// sound and not because of a timer.
TEST_F(UnitAITest, OnAHostChasingPlaysTheAngerSoundAndAHitThePainSound) {
  engine::GameObject* scripts = unitTemplate->GetComponent<CountingUnit>()->scriptRoot.get();
  // These vectors own the clips and packs, while the packs and the pack list refer to them by
  // plain pointer. They therefore have to live as long as the unit can play a sound.
  std::vector<std::unique_ptr<engine::AudioClip>> clips;
  std::vector<std::unique_ptr<UniUnit::UnitSoundPack>> packs;
  auto soundPacks = std::make_shared<UniUnit::UnitSoundPackList>();
  Json sound = Json::object();
  for (const char* kind : {"PAIN", "ANGER"}) {
    engine::GameObject* object = engine::GameObject::Create(kind, scripts->transform());
    // Switched off so that a source that is playing was started by the unit and not by its own
    // appearance in the scene.
    object->AddComponent<engine::AudioSource>()->SetPlayOnAwake(false);
    object->AddComponent<UniUnit::UnitSound>()->soundType = kind;
    // Five seconds long, so the pain is still playing after the further second of chasing below.
    clips.push_back(std::make_unique<engine::AudioClip>(std::string(kind) + "_clip", 5.f));
    packs.push_back(std::make_unique<UniUnit::UnitSoundPack>(std::string(kind) + "_pack"));
    packs.back()->sounds.emplace_back(clips.back().get());
    soundPacks->packs.emplace_back(packs.back().get());
    sound[kind] = Json{{"pack_name", std::string(kind) + "_pack"}, {"cd_min", 0}, {"cd_max", 0}};
  }
  commonData->unitSoundPackList = soundPacks.get();
  // There is no defence in this list, so the hit leaves the unit chasing instead of switching it
  // to Defend.
  UseSkills({"Search", "Death", "Follow", "Bite"}, "", Json{{"sound", sound}});
  [[maybe_unused]] Peer host = StartHost();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  // Reads the unit's own sources, not the template's. A kind the unit does not have counts as not
  // playing.
  auto playing = [&](const char* kind) {
    for (UniUnit::UnitSound* each : unit->scriptRoot->GetComponentsInChildren<UniUnit::UnitSound>()) {
      if (each->soundType == kind) return each->audioSource()->isPlaying();
    }
    return false;
  };
  EXPECT_FALSE(playing("ANGER"));
  Target(*unit, {Enemy(*unit, 10.f)});
  EXPECT_TRUE(StepUntil([&] { return playing("ANGER"); }, 90));
  EXPECT_EQ(StateOf(*unit), AIState::Chase);
  DamageImpact impact;
  impact.DamageValue = 1.f;
  unit->healthController()->SetDamage(impact);
  // No frame is stepped after the hit: the damage call itself starts the pain and stops the anger.
  EXPECT_TRUE(playing("PAIN"));
  EXPECT_FALSE(playing("ANGER")) << "the pain cuts the anger short";
  EXPECT_TRUE(unit->unitAI()->gotDamage());
  // A second of chasing decisions, each asking for the anger, while the pain's clip plays on.
  StepFrames(60);
  EXPECT_EQ(StateOf(*unit), AIState::Chase);
  // Asserted first, because the silence of the anger means something only while the pain is still
  // to be heard.
  ASSERT_TRUE(playing("PAIN"));
  EXPECT_FALSE(playing("ANGER")) << "held back while the pain plays";
}

// The hooks let the unit recognise a birth skill, start it and ask whether it is still running.
// They have to be set before the unit is spawned, as its birth begins while it comes into play.
TEST_F(UnitAITest, TheStateWaitsWhileTheBirthPlays) {
  UniUnit::Unit::SetBirthSkillHooks({
      .is = [](const UniUnit::Skill& skill) { return dynamic_cast<const TestBorn*>(&skill) != nullptr; },
      .start = [](UniUnit::Skill&, UniUnit::Unit&) { TestBorn::playing = true; },
      .isPlaying = [](const UniUnit::Skill&) { return TestBorn::playing; },
  });
  UseSkills({"Search", "Death", "Follow", "Bite", "Born"});
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  // Makes sure that the hooks were used; otherwise the Idle checked below could have another
  // cause.
  ASSERT_TRUE(unit->inBornNow());
  SkillOf<Melee>(*unit, "Bite")->durationTime = 100.f;
  Target(*unit, {Enemy(*unit, 2.f)});
  // The enemy is in reach for two decisions' time, so the birth alone holds the attack back.
  Decide(2);
  EXPECT_EQ(StateOf(*unit), AIState::Idle);
  EXPECT_EQ(SkillOf<Melee>(*unit, "Bite")->activations, 0);
  TestBorn::playing = false;
  Decide();
  EXPECT_EQ(StateOf(*unit), AIState::Attack);
}

TEST_F(UnitAITest, AnAlertShowingAttackStartsTheAlertToo) {
  UseSkills({"Search", "Death", "Follow", "Bite", "Alert"});
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  Melee* bite = SkillOf<Melee>(*unit, "Bite");
  bite->durationTime = 100.f;
  // Set on this unit's attack before it is chosen, since the alert is started together with the
  // attack.
  bite->SetAlert(true);
  Target(*unit, {Enemy(*unit, 2.f)});
  Decide();
  EXPECT_EQ(bite->activations, 1);
  EXPECT_EQ(SkillOf<TestAlert>(*unit, "Alert")->activations, 1);
}

TEST_F(UnitAITest, AUnitWithoutASearchOrDeathSkillDecidesNothingAndSaysSoOnce) {
  [[maybe_unused]] Peer server = StartServer();
  for (const char* missing : {"Search", "Death"}) {
    SCOPED_TRACE(missing);
    std::vector<std::string> names = {"Search", "Death", "Follow", "Bite"};
    // Leaves one of the two required skills out and keeps the others, so a unit with either gap is
    // tested separately.
    std::erase(names, std::string(missing));
    UseSkills(names, aiUnit + "_no" + missing);
    // Cleared before the unit is spawned, so the count below covers this unit's warning alone,
    // whenever it is logged.
    logs().Clear();
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    // In the pass without a search there is nothing to hold the enemy. In the other pass the unit
    // has a target in reach and still has to do nothing.
    if (TestSearch* search = SkillOf<TestSearch>(*unit, "Search")) search->enemies.emplace_back(Enemy(*unit, 2.f));
    // 2.4 s, about four decisions, of which the warning may come from one only.
    Decide(4);
    EXPECT_EQ(StateOf(*unit), AIState::Idle);
    EXPECT_EQ(logs().Count(engine::LogType::Warning, "so it decides nothing"), 1);
    EXPECT_EQ(SkillOf<Melee>(*unit, "Bite")->activations, 0);
    Park(*unit);
  }
}

// The units are spawned first and assembled together, so that differing decision frames come from
// the AI's own spreading and not from units entering play one after another.
TEST_F(UnitAITest, DecisionsTickEveryHalfSecondAndTheUnitsSpreadOverFrames) {
  [[maybe_unused]] Peer server = StartServer();
  std::vector<CountingUnit*> units;
  for (int i = 0; i < 24; ++i) units.push_back(Spawn({static_cast<float>(i), 0.f, 0.f}));
  ASSERT_TRUE(AssembleAll({units.begin(), units.end()}));
  // Drops the requests made during assembly, so all units are measured from the same frame.
  for (CountingUnit* unit : units) SkillOf<TestSearch>(*unit, "Search")->askedOnFrames.clear();
  const int start = engine::Time::frameCount();
  StepFrames(120);  // 2 s
  std::map<int, int> decisionsPerFrame;
  std::set<int> firstFrames;
  for (CountingUnit* unit : units) {
    const std::vector<int>& frames = SkillOf<TestSearch>(*unit, "Search")->askedOnFrames;
    // With 31 frames between decisions, a unit that first decides on frame 1 does so again on 32,
    // 63 and 94: four times in 120 frames. One that starts on frame 31 manages 31, 62 and 93. The
    // upper bound of 5 leaves room for rounding.
    ASSERT_GE(frames.size(), 3u);
    ASSERT_LE(frames.size(), 5u);
    firstFrames.insert(frames.front());
    EXPECT_LT(frames.front() - start, 32) << "a decision within every half second";
    // The tolerance of one frame is for rounding: thirty steps of 1/60 s may sum to slightly less
    // or more than 0.5 s, and the AI decides only once its countdown is below zero.
    for (std::size_t i = 1; i < frames.size(); ++i) {
      // 0.5 s of 1/60 s frames: the 31st frame after the last one.
      EXPECT_NEAR(frames[i] - frames[i - 1], 31, 1);
    }
    for (int frame : frames) ++decisionsPerFrame[frame];
  }
  // Two different limits: this one asks for many different first frames, and the next one forbids
  // a pile-up on any single frame, where 24 units deciding together would make a spike.
  EXPECT_GE(firstFrames.size(), 10u) << "the units decide on frames of their own";
  for (const auto& [frame, count] : decisionsPerFrame) EXPECT_LE(count, 6) << "frame " << frame;
}

// Counts the frames the engine calls it on; its countdown is read with the sleep ended.
class CountingAI : public UniUnit::UnitAI {
 public:
  // The calls made by the engine, kept apart from the decisions that TestSearch records, so a call
  // that decides nothing can be told from one that does.
  std::vector<int> calledOnFrames;
  // Records first and then runs the real update, so a call is noted even when it ends without a
  // decision.
  void Update() override {
    calledOnFrames.push_back(engine::Time::frameCount());
    UniUnit::UnitAI::Update();
  }
  // While the AI sleeps its own field is not kept up to date, so the sleep is ended before
  // reading. This has a side effect: the AI is called on the next frame, which the test has to
  // allow for.
  float Countdown() {
    engine::WakeUp(*this);
    return _updateTime;
  }
  float Delay() const { return _updateDelay; }
};

// Between two decisions the AI sits out the frames; the engine counts down for it, so each
// decision falls on the frame a countdown by the frames' own times gives, whatever the frame
// lengths and the time scale.
TEST_F(UnitAITest, BetweenDecisionsTheAIIsNotCalledAndDecidesOnTheFramesItsCountdownGives) {
  // The factory is static and is used while units are assembled. It is therefore set before they
  // are, and taken back before the result is asserted, so that a failure does not leave it in
  // place for other tests.
  UniUnit::UnitAI::SetFactory(
      [](engine::GameObject& root) -> UniUnit::UnitAI* { return root.AddComponent<CountingAI>(); });
  [[maybe_unused]] Peer server = StartServer();
  std::vector<CountingUnit*> units;
  for (int i = 0; i < 6; ++i) units.push_back(Spawn({static_cast<float>(i), 0.f, 0.f}));
  const bool assembled = AssembleAll({units.begin(), units.end()});
  UniUnit::UnitAI::SetFactory(nullptr);
  ASSERT_TRUE(assembled);
  // Set after assembly. From here on a step of 0.02 s counts as 0.015 s of game time, so a
  // countdown running on real time would give other frames.
  engine::Time::SetTimeScale(0.75f);
  std::vector<float> countdowns;
  for (CountingUnit* unit : units) {
    auto* ai = dynamic_cast<CountingAI*>(unit->unitAI());
    ASSERT_NE(ai, nullptr);
    // Read before the records are cleared, so both the countdown and the lists start from the same
    // moment.
    countdowns.push_back(ai->Countdown());
    ai->calledOnFrames.clear();
    SkillOf<TestSearch>(*unit, "Search")->askedOnFrames.clear();
  }
  // Four uneven lengths, about 0.08 s together, or 0.06 s of game time. The 150 frames then make
  // some 2.25 s of game time, enough for the three or more decisions asked for below.
  const std::vector<float> lengths = {1.f / 60.f, 0.021f, 1.f / 30.f, 0.009f};
  std::vector<std::pair<int, float>> frames;  // each frame's number and game time step
  for (int f = 0; f < 150; ++f) {
    Step(lengths[static_cast<std::size_t>(f) % lengths.size()]);
    // Taken right after the step, so it is the scaled and possibly limited time of that very frame
    // and not the length passed in.
    frames.emplace_back(engine::Time::frameCount(), engine::Time::deltaTime());
  }
  for (std::size_t u = 0; u < units.size(); ++u) {
    auto* ai = dynamic_cast<CountingAI*>(units[u]->unitAI());
    // The countdown as it stood, counted on by hand over the frames stepped.
    std::vector<int> expected;
    float countdown = countdowns[u];
    for (const auto& [frame, delta] : frames) {
      countdown -= delta;
      // Zero itself is not due yet; the decision waits for a value below it. Written as a
      // negation, it also treats a value that is not a number as due.
      if (!(countdown >= 0.f)) {
        expected.push_back(frame);
        // Starts over from the full delay and does not carry the overshoot along: with a delay of
        // 0.5 s, a countdown that ended at -0.01 continues from 0.5 and not from 0.49.
        countdown = ai->Delay();
      }
    }
    const std::vector<int>& decided = SkillOf<TestSearch>(*units[u], "Search")->askedOnFrames;
    ASSERT_GE(expected.size(), 3u);
    // Exact equality of frame numbers. It works because the time is subtracted frame by frame here
    // as well, so rounding falls out the same way.
    EXPECT_EQ(decided, expected) << "unit " << u;
    // Woken to read its countdown, it was called on the next frame once to fall asleep again.
    std::vector<int> called = ai->calledOnFrames;
    // Removes that one extra call only if it came on the first frame and no decision was due then.
    // If one was due, the call belongs to the expected list and stays.
    if (!called.empty() && called.front() == frames.front().first && expected.front() != called.front()) {
      called.erase(called.begin());
    }
    EXPECT_EQ(called, expected) << "unit " << u << " is called on its decision frames only";
  }
}

// A unit far from a target it cannot see, with one of the conditions of the kill changed in each
// case.
struct KillCase {
  const char* name;
  int units;
  std::string unitName;  // empty: the test's own
  // Without an eye the unit counts as seeing its target, so the timer has no reason to run.
  bool eyes;
  float mapsTimer;        // above 0: a maps catalogue with this timer...
  int mapsCount;          // ...and this unit limit
  float killedAfter;      // seconds; 0: never within 30 s
  float distance = 50.f;  // from the unit to its unseen target
};

// Gives failures the case's name in place of the struct's bytes.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KillTimer : public UnitAITest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillTimer, AUnitStuckOutOfSightFarFromItsTargetIsKilledWhileFewUnitsArePlaying) {
  const KillCase& c = GetParam();
  // Both the eye and the document have to be in place before the first unit is spawned.
  if (c.eyes) GiveEyes();
  if (!c.unitName.empty()) UseSkills({"Search", "Death", "Follow", "Bite"}, c.unitName);
  engine::GameObject* maps = nullptr;
  if (c.mapsTimer > 0.f) {
    // Created before the units, so that they come into play with the catalogue's timer and limit
    // already there.
    maps = engine::GameObject::Create("Maps");
    auto* config = maps->AddComponent<MapsConfig>();
    config->autokill_timer = c.mapsTimer;
    config->autokill_zombie_count = c.mapsCount;
  }
  [[maybe_unused]] Peer server = StartServer();
  std::vector<CountingUnit*> units;
  for (int i = 0; i < c.units; ++i) {
    // The units stand on the same spot and each has an enemy of its own, so it is their number
    // that differs between cases and not their situation.
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    // Ahead and out of sight.
    Target(*unit, {Enemy(*unit, c.distance, false)});
    units.push_back(unit);
  }
  CountingUnit* unit = units.front();
  const float timer = c.mapsTimer > 0.f ? c.mapsTimer : UniUnit::UnitAI::kDefaultAutoKillTimer;
  // Checked separately from the kill, so a wrong source for the timer is told apart from a wrong
  // countdown.
  EXPECT_FLOAT_EQ(unit->unitAI()->autoKillTimer(), timer);
  if (c.killedAfter > 0.f) {
    // Brackets the moment of death. For 11 s the unit has to be alive after 600 frames, or 10 s,
    // and dead after 120 more, or 12 s. For the catalogue's 3 s timer, with 4 s expected, the
    // window runs from 3 s to 5 s.
    StepFrames(static_cast<int>((c.killedAfter - 1.f) * 60.f));
    EXPECT_TRUE(unit->Alive()) << "too early";
    StepFrames(120);
    EXPECT_FALSE(unit->Alive());
    auto* death = SkillOf<TestDeath>(*unit, "Death");
    EXPECT_EQ(death->activations, 1);
    // Nobody gets the credit for this kill: the impact names no attacker.
    EXPECT_TRUE(death->impact().AttackerID.empty());
    EXPECT_EQ(StateOf(*unit), AIState::Dead);
  } else {
    // Fifteen seconds, three more than the longest window in which the other cases see their unit
    // die.
    StepFrames(15 * 60);
    for (CountingUnit* each : units) EXPECT_TRUE(each->Alive());
  }
  // Removed so that the catalogue does not remain in the scene for the next case.
  if (maps != nullptr) engine::DestroyImmediate(maps);
}

// Most cases stand on either side of a limit: three units against four, 5.5 m against 4.5 m, and a
// catalogue limit of one unit met by one and then by two. The two boss names differ only in letter
// case, and only the one in capitals is spared, so the comparison by name is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Cases, KillTimer,
    ::testing::Values(KillCase{"Alone", 1, "", true, 0.f, 0, 11.f}, KillCase{"ThreeUnits", 3, "", true, 0.f, 0, 11.f},
                      KillCase{"FourUnits", 4, "", true, 0.f, 0, 0.f},
                      KillCase{"WithoutEyesItAlwaysSees", 1, "", false, 0.f, 0, 0.f},
                      KillCase{"Boss", 1, "Zombie_BOSS_big_kt", true, 0.f, 0, 0.f},
                      KillCase{"BossInOtherLetterCases", 1, "Zombie_Boss_big_kt", true, 0.f, 0, 11.f},
                      KillCase{"CatalogueTimer", 1, "", true, 3.f, 1, 4.f},
                      KillCase{"CatalogueUnitLimit", 2, "", true, 3.f, 1, 0.f},
                      KillCase{"JustBeyondFiveMetres", 1, "", true, 0.f, 0, 11.f, 5.5f},
                      KillCase{"JustWithinFiveMetres", 1, "", true, 0.f, 0, 0.f, 4.5f}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// Being stuck takes both distance and lack of sight. One unit is 4 m from a target it cannot see,
// the other 15 m from one it sees. Each meets one condition and not the other, so neither timer
// may run out.
TEST_F(UnitAITest, AUnitNearItsTargetPointOrSeeingItIsNotStuck) {
  GiveEyes();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* near = SpawnAssembled();
  ASSERT_NE(near, nullptr);
  Target(*near, {Enemy(*near, 4.f, false)});
  CountingUnit* seeing = SpawnAssembled();
  ASSERT_NE(seeing, nullptr);
  Target(*seeing, {Enemy(*seeing, 15.f, true)});
  StepFrames(15 * 60);
  EXPECT_TRUE(near->Alive());
  EXPECT_TRUE(seeing->Alive());
}

// Which peers take part: a dedicated server or a host, each with or without a separate client.
struct PeersCase {
  const char* name;
  bool host;
  bool client;
};

void PrintTo(const PeersCase& c, std::ostream* os) { *os << c.name; }

class OncePerPeer : public UnitAITest, public ::testing::WithParamInterface<PeersCase> {
 protected:
  // The first unit returned is the server's and the rest are its copies on the clients. The list
  // is empty if spawning failed, and callers assert on that before using the first one.
  std::vector<CountingUnit*> Start() {
    const PeersCase& c = GetParam();
    Peer server = c.host ? StartHost() : StartServer();
    std::vector<Peer> clients;
    if (c.client) clients.push_back(StartClient(server, "client"));
    std::vector<CountingUnit*> units = SpawnEverywhere(clients, {3.f, 0.f, 4.f});
    if (units.empty()) return units;
    // Only the server's unit needs a weapon with a reach, because the choice is made there; the
    // other peers are told which attack to run.
    SpawnAssembledSetup(*units[0]);
    // The duration is set on all copies, so none of them finishes and becomes ready again during
    // the checks.
    for (CountingUnit* unit : units) SkillOf<Melee>(*unit, "Bite")->durationTime = 100.f;
    return units;
  }
  void SpawnAssembledSetup(CountingUnit& unit) {
    // Unlike SpawnAssembled this has no lower limit, so an enemy from 0 m up to 3 m is in reach.
    Hands(unit)->weaponConfig.minDistance = 0.f;
    Hands(unit)->weaponConfig.maxDistance = 3.f;
    SkillOf<Melee>(unit, "Bite")->equipmentName = "Hands";
  }
};

// On a host the same unit could be told twice, once as the server and once as a player's own
// machine. A second activation there would show as 2.
TEST_P(OncePerPeer, AChosenAttackRunsOnceOnEveryPeer) {
  std::vector<CountingUnit*> units = Start();
  ASSERT_FALSE(units.empty());
  Target(*units[0], {Enemy(*units[0], 2.f)});
  Decide(2);
  ASSERT_EQ(StateOf(*units[0]), AIState::Attack);
  for (CountingUnit* unit : units) {
    EXPECT_EQ(SkillOf<Melee>(*unit, "Bite")->activations, 1) << (unit == units[0] ? "server" : "client");
  }
}

TEST_P(OncePerPeer, AForcedAttackRunsOnceOnEveryPeerWithoutAStateChange) {
  std::vector<CountingUnit*> units = Start();
  ASSERT_FALSE(units.empty());
  // There is no target, so the unit is in Goto. Any later change of state could then only come
  // from the forced attack.
  Decide();
  ASSERT_EQ(StateOf(*units[0]), AIState::Goto);
  // Works by name and passes over range, target and priority: the bite starts although there is no
  // enemy.
  units[0]->unitAI()->AttackForced("Bite");
  // An unknown name is ignored. The counts below show that it did not start the bite a second
  // time.
  units[0]->unitAI()->AttackForced("NoSuchSkill");
  // Time for the call to reach the clients.
  StepFrames(3);
  EXPECT_EQ(StateOf(*units[0]), AIState::Goto);
  for (CountingUnit* unit : units) EXPECT_EQ(SkillOf<Melee>(*unit, "Bite")->activations, 1);
}

// A kamikaze asks once for every enemy collider in reach, and the first blast kills it: what it
// asks after that is dropped, where a dead unit's calls would be sent for an object going away.
TEST_P(OncePerPeer, ADeadUnitForcesNoAttack) {
  std::vector<CountingUnit*> units = Start();
  ASSERT_FALSE(units.empty());
  DamageImpact impact;
  impact.DamageValue = 1000.f;
  // The blow is dealt on the server's unit; the frames that follow let the death run its course
  // before the attack is asked for.
  units[0]->healthController()->SetDamage(impact);
  StepFrames(3);
  ASSERT_FALSE(units[0]->Alive());
  // Cleared after the death, so an error found below comes from the forced attack alone.
  logs().Clear();
  units[0]->unitAI()->AttackForced("Bite");
  StepFrames(3);
  for (CountingUnit* unit : units) EXPECT_EQ(SkillOf<Melee>(*unit, "Bite")->activations, 0);
  EXPECT_EQ(logs().Count(engine::LogType::Error, ""), 0);
}

// The server's unit takes the blow and the others learn of it from the server. The check covers
// both the count and the impact, so a client that dies without knowing the damage fails as well.
TEST_P(OncePerPeer, ADeathRunsOnceOnEveryPeer) {
  std::vector<CountingUnit*> units = Start();
  ASSERT_FALSE(units.empty());
  DamageImpact impact;
  impact.DamageValue = 1000.f;
  units[0]->healthController()->SetDamage(impact);
  StepFrames(3);
  for (CountingUnit* unit : units) {
    EXPECT_EQ(SkillOf<TestDeath>(*unit, "Death")->activations, 1) << (unit == units[0] ? "server" : "client");
    EXPECT_FLOAT_EQ(SkillOf<TestDeath>(*unit, "Death")->impact().DamageValue, 1000.f);
  }
  EXPECT_EQ(StateOf(*units[0]), AIState::Dead);
}

// The names are raised on each peer's own state, as if they had arrived from outside, so every
// copy has to cope with them by itself. One is 100000 characters long, to show that length does no
// harm.
TEST_P(OncePerPeer, AnAttackOrDefenceNameThatNoSkillBearsIsIgnoredOnEveryPeer) {
  std::vector<CountingUnit*> units = Start();
  ASSERT_FALSE(units.empty());
  for (CountingUnit* unit : units) {
    for (const std::string& name : {std::string("Nope"), std::string(), std::string(100000, 'x')}) {
      unit->unitState()->onAttack.Invoke(name);
      unit->unitState()->onDefend.Invoke(name);
    }
  }
  StepFrames(3);
  for (CountingUnit* unit : units) {
    EXPECT_EQ(SkillOf<Melee>(*unit, "Bite")->activations, 0);
    EXPECT_EQ(SkillOf<TestDefence>(*unit, "Block")->activations, 0);
  }
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// The two cases without a client have a single unit, so they test that the server or host runs the
// skill itself. The other two add a copy that has to follow.
INSTANTIATE_TEST_SUITE_P(Peers, OncePerPeer,
                         ::testing::Values(PeersCase{"DedicatedServer", false, false},
                                           PeersCase{"DedicatedServerAndClient", false, true},
                                           PeersCase{"Host", true, false}, PeersCase{"HostAndClient", true, true}),
                         [](const ::testing::TestParamInfo<PeersCase>& info) { return std::string(info.param.name); });

// Each of the two values is judged on its own and adds one error when it is missing or unusable.
// An empty section and one with a text and a negative angle both give two errors and the defaults,
// 10 m and 90 degrees.
TEST_F(UnitAITest, TheSightComesFromTheAiSectionAndABadValueKeepsTheDefaultWithAnError) {
  struct Case {
    const char* name;
    Json ai;
    float distance;
    float angle;
    int errors;
  };
  const std::vector<Case> cases = {
      {"both", Json{{"view_dist", 7}, {"view_angle", 45.5}}, 7.f, 45.5f, 0},
      {"none", Json::object(), 10.f, 90.f, 2},
      {"not numbers", Json{{"view_dist", "far"}, {"view_angle", -5}}, 10.f, 90.f, 2},
  };
  // The values are written to the eye, so the template needs one before any unit is spawned.
  GiveEyes();
  [[maybe_unused]] Peer server = StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the document is loaded, so errors from loading and from assembly both count
    // for this case.
    logs().Clear();
    UseSkills({"Search", "Death", "Follow", "Bite"}, "", Json{{"ai", c.ai}});
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    UniUnit::UnitAI* ai = unit->unitAI();
    EXPECT_TRUE(ai->isInitialized()) << "the unit still plays";
    // Asserted because the checks after it take the first eye without looking.
    ASSERT_EQ(ai->vision()->eyes().size(), 1u);
    EXPECT_FLOAT_EQ(ai->vision()->eyes()[0]->viewDistance, c.distance);
    EXPECT_FLOAT_EQ(ai->vision()->eyes()[0]->viewAngle, c.angle);
    EXPECT_EQ(logs().Count(engine::LogType::Error, "AI: section \"ai\""), c.errors);
    Park(*unit);
  }
}

// The collider with the tag and the one without differ in nothing else, so the pair shows that the
// tag decides which colliders are switched.
TEST_F(UnitAITest, ParkingSwitchesTheSkillsTheAgentAndTheTaggedCollidersOffAndPlayOnAgain) {
  engine::GameObject* scripts = unitTemplate->GetComponent<CountingUnit>()->scriptRoot.get();
  engine::GameObject* hitbox = engine::GameObject::Create("Hitbox", scripts->transform());
  hitbox->SetTag("Hitbox");
  hitbox->AddComponent<engine::SphereCollider>();
  engine::GameObject::Create("Plain", scripts->transform())->AddComponent<engine::SphereCollider>();
  engine::GameObject* agentObject = engine::GameObject::Create("Agent", unitTemplate->transform());
  // The agent sits on a child object of its own, and the unit on the template has to point to it
  // before units are spawned from it.
  unitTemplate->GetComponent<CountingUnit>()->agent = agentObject->AddComponent<engine::NavMeshAgent>();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  // Looked up by object name on each call, so it is usable both while the unit plays and while it
  // is parked. It returns null when no collider's object has the name.
  auto colliderOf = [&](const char* name) {
    for (engine::Collider* collider : unit->scriptRoot->GetComponentsInChildren<engine::Collider>(true)) {
      if (collider->gameObject()->name() == name) return collider;
    }
    // The cast keeps both return statements of one type; a bare nullptr would stop the lambda's
    // return type from being deduced.
    return static_cast<engine::Collider*>(nullptr);
  };
  ASSERT_TRUE(colliderOf("Hitbox") != nullptr && colliderOf("Plain") != nullptr);
  EXPECT_TRUE(unit->skillsController()->active());
  EXPECT_TRUE(unit->agent->enabled());
  EXPECT_TRUE(colliderOf("Hitbox")->enabled());

  unit->Deactivate();
  StepFrames(2);
  EXPECT_FALSE(unit->skillsController()->active());
  EXPECT_FALSE(unit->agent->enabled());
  EXPECT_FALSE(colliderOf("Hitbox")->enabled());
  EXPECT_TRUE(colliderOf("Plain")->enabled()) << "untagged colliders are not the AI's";
  EXPECT_FALSE(SkillOf<FollowMove>(*unit, "Follow")->enabled());

  // The same unit again, so what the parking switched off has to be switched back on and not built
  // anew.
  unit->Activate({0.f, 0.f, 0.f}, engine::math::Identity(), true);
  StepFrames(2);
  EXPECT_TRUE(unit->skillsController()->active());
  EXPECT_TRUE(unit->agent->enabled());
  EXPECT_TRUE(colliderOf("Hitbox")->enabled());
  EXPECT_TRUE(SkillOf<FollowMove>(*unit, "Follow")->enabled());
}

// Units with an agent on a floor around the origin; an island apart from it is on the mesh too
// but no path reaches it.
class NavUnitAITest : public UnitAITest {
 protected:
  // The agent goes onto the template, so every unit spawned in these tests has one. The mesh is
  // added here too, before the first spawn, as an agent needs ground to stand on when it appears.
  NavUnitAITest() {
    auto* unit = unitTemplate->GetComponent<CountingUnit>();
    engine::GameObject* agentObject = engine::GameObject::Create("Agent", unitTemplate->transform());
    unit->agent = agentObject->AddComponent<engine::NavMeshAgent>();
    engine::NavMeshBuildInput input;
    // The floor covers -20 to 20 on both axes and the island 40 to 60 on both. Nothing joins them,
    // so a point on the island is on the mesh and yet out of reach.
    input.sources.push_back(Quad(-20.f, 20.f));
    input.sources.push_back(Quad(40.f, 60.f));
    auto settings = engine::NavMesh::GetSettingsByID(engine::NavAgentTypes::kHumanoid);
    // Without settings the result is null and the next check reports it. That check is an EXPECT
    // because an ASSERT cannot return from a constructor.
    std::shared_ptr<engine::NavMeshData> mesh = settings ? engine::NavMeshBuilder::Build(input, *settings) : nullptr;
    EXPECT_NE(mesh, nullptr);
    if (mesh) engine::NavMesh::AddNavMeshData(mesh);
  }
  // The mesh data is global, so it would otherwise still be there for tests that expect no floor.
  ~NavUnitAITest() override { engine::NavMesh::RemoveAllNavMeshData(); }

  // A flat square with the same range on x and z. The corner order 0, 3, 2 and 0, 2, 1 makes both
  // triangles face up: the cross product of each one's edges from corner 0 points along +y.
  static engine::NavMeshBuildSource Quad(float from, float to) {
    return {{{from, 0.f, from}, {to, 0.f, from}, {to, 0.f, to}, {from, 0.f, to}}, {0, 3, 2, 0, 2, 1}};
  }
  // Has no collider. These units have no eyes and so count as seeing it anyway.
  Damageable* EnemyAt(Vector3 at) {
    engine::GameObject* enemy = engine::GameObject::Create("Enemy");
    enemy->transform()->SetPosition(at);
    auto* damageable = enemy->AddComponent<Damageable>();
    damageable->Side = Damageable::UnitSide::Peoples;
    return damageable;
  }
};

// The search gives the enemies in the order listed, so the AI's choice depends on reachability and
// order alone. With none reachable it still takes the first, so the unit has a target instead of
// none.
TEST_F(NavUnitAITest, TheTargetIsTheFirstEnemyAPathReachesElseTheFirstOne) {
  const Vector3 island1{50.f, 0.f, 50.f};
  const Vector3 island2{55.f, 0.f, 45.f};
  const Vector3 floor1{-10.f, 0.f, 5.f};
  const Vector3 floor2{8.f, 0.f, -6.f};
  struct Case {
    const char* name;
    std::vector<Vector3> enemies;
    Vector3 target;
  };
  const std::vector<Case> cases = {
      {"the reachable one after an unreachable one", {island1, floor1}, floor1},
      {"the first of two reachable ones", {floor2, floor1}, floor2},
      {"none reachable: the first", {island2, island1}, island2},
  };
  [[maybe_unused]] Peer server = StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    // Off the mesh no path could be found to anyone, and the cases would all end with the first
    // enemy.
    ASSERT_TRUE(unit->agent->isOnNavMesh());
    std::vector<Damageable*> enemies;
    for (Vector3 at : c.enemies) enemies.push_back(EnemyAt(at));
    Target(*unit, enemies);
    Decide();
    EXPECT_EQ(unit->unitAI()->targetEnemy()->position(), c.target);
    // Checked beside the AI's own target, because the state carries a copy of the point.
    EXPECT_EQ(unit->unitState()->targetPosition(), c.target);
    Park(*unit);
  }
}

// A unit that does not see its target and that no player could reach soon steps the crowd at low
// avoidance; its own quality (the medium a ram leaves it) stays set, and it steps at it again when
// it sees its target or a player is near.
TEST_F(NavUnitAITest, AUnitNobodyWatchesStepsAtLowAvoidanceAndKeepsItsOwnQualityForWhenWatched) {
  using Quality = engine::ObstacleAvoidanceType;
  GiveEyes();  // so that a target can be out of sight
  struct Case {
    const char* what;
    float targetDistance;
    bool targetVisible;
    bool playerNear;  // besides the target, a player 5 m away
    // What the agent really steps with, as opposed to the quality set on it.
    Quality stepped;
  };
  const Case cases[] = {
      {"its target unseen and the only player far", 40.f, false, false, Quality::LowQualityObstacleAvoidance},
      {"its target in sight", 15.f, true, false, Quality::MedQualityObstacleAvoidance},
      {"its target unseen and another player near", 40.f, false, true, Quality::MedQualityObstacleAvoidance},
  };
  [[maybe_unused]] Peer server = StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingUnit* unit = SpawnAssembled();
    ASSERT_NE(unit, nullptr);
    // Set before the decision, so the check at the end shows whether lowering the stepped quality
    // overwrote it.
    unit->agent->SetObstacleAvoidanceType(Quality::MedQualityObstacleAvoidance);
    // Whatever a case creates is destroyed at its end. Otherwise a player left nearby would make
    // the next unit count as watched.
    std::vector<engine::GameObject*> made;
    Damageable* target = Enemy(*unit, c.targetDistance, c.targetVisible);
    made.push_back(target->gameObject());
    if (c.playerNear) {
      engine::GameObject* player = engine::GameObject::Create("Player");
      // Kept inactive until its place and side are set, so it never appears in the scene as a
      // Damageable without a side or at the origin.
      player->SetActive(false);
      // Off to the side and not in front, so it changes who is near without standing between the
      // unit and its target.
      player->transform()->SetPosition(unit->transform()->position() + Vector3{5.f, 0.f, 0.f});
      player->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
      player->SetActive(true);
      made.push_back(player);
    }
    Target(*unit, {target});
    Decide();
    // Confirms the sight the case is built on, so a wrong quality cannot be blamed on an eye that
    // saw something else.
    EXPECT_EQ(unit->unitAI()->IsSeeEnemy(), c.targetVisible);
    EXPECT_EQ(unit->agent->steppedAvoidance(), c.stepped);
    EXPECT_EQ(unit->agent->obstacleAvoidanceType(), Quality::MedQualityObstacleAvoidance);
    Park(*unit);
    for (engine::GameObject* go : made) engine::DestroyImmediate(go);
  }
}

// Two halves of a floor joined only along their far edge: from one half to the other the way goes
// around. Apart from them, two floors across a gap with a jump link straight over it.
class WalledNavUnitAITest : public UnitAITest {
 protected:
  // The halves are separated by a gap from x = -3 to 3 and meet only in the strip from z = 15 to
  // 20. The other pair lies at x = 40 to 60, with a gap from z = 0 to 3 that only the link
  // crosses.
  WalledNavUnitAITest() {
    auto* unit = unitTemplate->GetComponent<CountingUnit>();
    engine::GameObject* agentObject = engine::GameObject::Create("Agent", unitTemplate->transform());
    unit->agent = agentObject->AddComponent<engine::NavMeshAgent>();
    engine::NavMeshBuildInput input;
    input.sources.push_back(Rect(-20.f, -3.f, -20.f, 20.f));
    input.sources.push_back(Rect(3.f, 20.f, -20.f, 20.f));
    input.sources.push_back(Rect(-20.f, 20.f, 15.f, 20.f));
    input.sources.push_back(Rect(40.f, 60.f, -20.f, 0.f));
    input.sources.push_back(Rect(40.f, 60.f, 3.f, 20.f));
    // The link starts 1 m inside one floor and ends 1 m inside the other, so both ends lie on
    // walkable ground. The way over it is straight, which lets a test tell a link from a detour.
    input.links.push_back({{50.f, 0.f, -1.f}, {50.f, 0.f, 4.f}, true, engine::NavAreas::kJump});
    auto settings = engine::NavMesh::GetSettingsByID(engine::NavAgentTypes::kHumanoid);
    std::shared_ptr<engine::NavMeshData> mesh = settings ? engine::NavMeshBuilder::Build(input, *settings) : nullptr;
    EXPECT_NE(mesh, nullptr);
    if (mesh) engine::NavMesh::AddNavMeshData(mesh);
  }
  // The data is global and has to go before another fixture adds its own floor.
  ~WalledNavUnitAITest() override { engine::NavMesh::RemoveAllNavMeshData(); }

  // Like a square of the other fixture but with separate ranges for x and z; the corner order
  // again turns both triangles upwards.
  static engine::NavMeshBuildSource Rect(float x0, float x1, float z0, float z1) {
    return {{{x0, 0.f, z0}, {x1, 0.f, z0}, {x1, 0.f, z1}, {x0, 0.f, z1}}, {0, 3, 2, 0, 2, 1}};
  }
};

// Aiming depends on the way and not on the distance. A unit on a straight way, or one at most
// slightly longer, aims at its enemy. On a longer detour or over a link it looks along its way
// instead. A unit that can strafe aims in any case.
TEST_F(WalledNavUnitAITest, AChasingUnitAimsAtAnEnemyItWalksStraightToAndLooksAheadOnALongWayOrALink) {
  struct Case {
    const char* name;
    std::vector<std::string> moves;
    Vector3 unitAt;
    Vector3 enemy;
    bool aim;
    // The measured length guards the case itself. Over a straight 20 m, 0.044 is a way of about
    // 20.9 m and 0.163 one of about 23.3 m, on either side of the 22 m that a tenth more would
    // give.
    float longer = -1.f;  // when >= 0: the share by which the way is longer than the straight line
  };
  const Vector3 halfOne{-8.f, 0.f, -15.f};
  const Vector3 nearTheGap{50.f, 0.f, -10.f};
  // Across the gap near the far edge the way round is a little longer than the straight line;
  // farther from the edge, more than a tenth longer.
  const std::vector<Case> cases = {
      {"straight ahead", {"Steer"}, halfOne, {-8.f, 0.f, -5.f}, true},
      {"around the gap", {"Steer"}, halfOne, {8.f, 0.f, -5.f}, false},
      {"around the gap, strafing", {"Steer", "Strafe"}, halfOne, {8.f, 0.f, -5.f}, true},
      {"straight over a jump link", {"Steer"}, nearTheGap, {50.f, 0.f, 10.f}, false},
      {"round a corner, 4 per cent longer", {"Steer"}, {-10.f, 0.f, 13.f}, {10.f, 0.f, 13.f}, true, 0.044f},
      {"round a corner, 16 per cent longer", {"Steer"}, {-10.f, 0.f, 10.5f}, {10.f, 0.f, 10.5f}, false, 0.163f},
  };
  [[maybe_unused]] Peer server = StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names = {"Search", "Death"};
    names.insert(names.end(), c.moves.begin(), c.moves.end());
    UseSkills(names);
    CountingUnit* unit = SpawnAssembled(false, c.unitAt);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->agent->isOnNavMesh());
    // Standing on the mesh: the agent's destination is then the enemy's own point.
    auto onMesh = engine::NavMesh::SamplePosition(c.enemy, 1.f, {});
    ASSERT_TRUE(onMesh.has_value());
    engine::GameObject* enemy = engine::GameObject::Create("Enemy");
    enemy->transform()->SetPosition(onMesh->position);
    // Standing, so that the way the unit decides on stays the way measured here.
    unit->agent->SetSpeed(0.f);
    Target(*unit, {enemy->AddComponent<Damageable>()});
    // Three ticks: the first decision sends the agent to the enemy, and the later ones can judge
    // the way it has found.
    Decide(3);
    // None of these units has an attack, so they chase at any distance.
    ASSERT_EQ(StateOf(*unit), AIState::Chase);
    if (c.longer >= 0.f) {
      const float straight = glm::length(enemy->transform()->position() - unit->transform()->position());
      // The tolerance of 0.02 keeps the two measured cases apart: they stay within 2.4 to 6.4 and
      // 14.3 to 18.3 per cent, so neither can cross the tenth.
      EXPECT_NEAR(unit->agent->path().Length() / straight - 1.f, c.longer, 0.02f) << "the way the case is about";
    }
    EXPECT_EQ(unit->unitState()->aim(), c.aim);
    Park(*unit);
  }
}

}  // namespace
