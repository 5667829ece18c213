/*
 * Checks how a unit's controller builds skills from its parameter entries, picks which to use,
 * charges them, steps them and tears them down. Templates go into the shared parameters first,
 * because the skills are already in `skillList` when `Instantiate` returns. Probes then write
 * their uses as "name:use" into the journal from `calls()`, and the tests compare that journal
 * with the expected text. Some tests call the controller directly on an unspawned unit; others run
 * frames on a loopback server, with or without a client.
 */
#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "tests/units/universal/UniversalUnitFixture.h"

namespace {

using universaltest::ProbeSkill;
using universaltest::UniversalUnitTest;
using UniversalUnit::Skill;
using UniversalUnit::SkillsController;

// A component unit skill that can be a template: it is not a networked one.
class PlainSkill : public UniUnit::Skill {
 public:
  // Passes on only the class: the new component starts from its own defaults, not from this
  // object's values.
  UniUnit::Skill* AddNewOfClassTo(engine::GameObject& target) const override {
    return target.AddComponent<PlainSkill>();
  }
  void Init() override {}
};

// Adds only a distinct type, so `typeid` can tell which template a created skill came from.
class OtherProbe : public ProbeSkill {};

class SkillsControllerTest : public UniversalUnitTest {
 protected:
  // An unspawned unit with a controller and `count` probe skills named A, B, C...
  SkillsController* MakeProbes(int count) {
    // Must come before `Instantiate`; a template added later would give this unit no skill.
    for (int i = 0; i < count; ++i) AddTemplate<ProbeSkill>();
    engine::GameObject* made = engine::Instantiate(controlled);
    auto* controller = made->GetComponent<SkillsController>();
    for (int i = 0; i < count; ++i) {
      // `at` throws if fewer skills were created than asked for, so a short list fails here.
      auto* probe = dynamic_cast<ProbeSkill*>(controller->skillList.at(i).get());
      probe->skillName = std::string(1, static_cast<char>('A' + i));
      probe->journal = &calls();
    }
    // The journal is shared by all units of a test, so entries from an earlier one would otherwise
    // count towards the next check.
    calls().clear();
    return controller;
  }
};

// Four entries go in: probe, plain, other probe, null. Two skills come out, at indexes 0 and 1, so
// skipped entries leave no gaps and the order is kept.
TEST_F(SkillsControllerTest, CreationAddsOneSkillPerNetworkedTemplateAtItsClassValues) {
  AddTemplate<ProbeSkill>();
  auto* plainHolder = engine::GameObject::CreateTemplate("PlainTemplate");
  templates.push_back(plainHolder);
  params->skills.emplace_back(plainHolder->AddComponent<PlainSkill>());
  AddTemplate<OtherProbe>();
  params->skills.emplace_back(nullptr);
  // The entry's own values are not the skill's: only its class is taken.
  params->skills.front()->priority = 7;
  params->skills.front()->cullDownTime = 3.f;

  engine::GameObject* made = engine::Instantiate(controlled);
  auto* controller = made->GetComponent<SkillsController>();
  auto* unit = made->GetComponent<UniversalUnit::Unit>();
  ASSERT_EQ(controller->skillList.size(), 2u);
  EXPECT_EQ(typeid(*controller->skillList[0].get()), typeid(ProbeSkill));
  EXPECT_EQ(typeid(*controller->skillList[1].get()), typeid(OtherProbe));
  for (const engine::Ref<Skill>& skill : controller->skillList) {
    EXPECT_EQ(skill->unit.get(), unit);
    EXPECT_EQ(skill->priority, 0);
    EXPECT_EQ(skill->cullDownTime, 0.f);
    EXPECT_FALSE(skill->isReady);
    EXPECT_EQ(skill->gameObject(), made);
    // The cast also works for `OtherProbe`, which derives from `ProbeSkill`. A count of 1 means
    // creation initialised each skill exactly once.
    EXPECT_EQ(dynamic_cast<ProbeSkill*>(skill.get())->inits, 1);
  }
  // The component unit skill is still added, but takes no part.
  EXPECT_EQ(made->GetComponents<PlainSkill>().size(), 1u);
  // Both networked skills are networked components of the unit, so every peer numbers them alike.
  EXPECT_EQ(made->GetComponents<engine::NetworkBehaviour>().size(), 4u);
}

TEST_F(SkillsControllerTest, WithoutParametersOrAsTheBotsControllerThereAreNoSkills) {
  // Keeps the parameters non-empty, so the bot unit's empty list must come from its controller and
  // not from a lack of entries.
  AddTemplate<ProbeSkill>();
  engine::GameObject* withoutParams = engine::Instantiate(controlled);
  (void)withoutParams;
  auto* holder = engine::GameObject::CreateTemplate("NoParams");
  templates.push_back(holder);
  holder->AddComponent<engine::NetworkIdentity>();
  holder->AddComponent<UniversalUnit::Unit>();
  // `unitParams` is left unset on this unit, unlike on the bot one below.
  holder->AddComponent<SkillsController>();
  EXPECT_TRUE(engine::Instantiate(holder)->GetComponent<SkillsController>()->skillList.empty());

  auto* bots = engine::GameObject::CreateTemplate("Bots");
  templates.push_back(bots);
  bots->AddComponent<engine::NetworkIdentity>();
  bots->AddComponent<UniversalUnit::Unit>()->unitParams = params.get();
  bots->AddComponent<UniversalUnit::BotSpawnController>();
  engine::GameObject* botUnit = engine::Instantiate(bots);
  // Looked up by the base class, which finds the `BotSpawnController` added above.
  EXPECT_TRUE(botUnit->GetComponent<SkillsController>()->skillList.empty());
  EXPECT_TRUE(botUnit->GetComponents<ProbeSkill>().empty());
}

// The cases fill this by position and leave the rest at the defaults, so the field order matters:
// `{5, false}` is priority 5 and not ready.
struct ProbeSetup {
  int priority = 0;
  bool ready = true;  // has charge, so its own step makes it ready
  bool always = false;
  bool inUse = false;
};

struct SelectionCase {
  const char* name;
  std::vector<ProbeSetup> skills;
  std::vector<std::string> used;  // in order of use
};

TEST_F(SkillsControllerTest, SelectionUsesTheAlwaysInUseSkillsAndTheBestReadyOne) {
  // In the case with two always-in-use skills, A and C are used first, in list order. B then wins
  // the choice with priority 1, although A has 9, because A is no candidate.
  const SelectionCase cases[] = {
      {"priorities 0 and 0: the first", {{0}, {0}}, {"A:use"}},
      {"priorities 1 and 3: the second", {{1}, {3}}, {"B:use"}},
      {"priorities 3 and 3: the first", {{3}, {3}}, {"A:use"}},
      {"only priorities above 0 count", {{0}, {-2}, {2}}, {"C:use"}},
      {"negative priorities: the first ready", {{-1}, {-5}}, {"A:use"}},
      {"an unready skill is no candidate", {{5, false}, {1}}, {"B:use"}},
      {"nothing ready, nothing used", {{1, false}, {0, false}}, {}},
      {"always in use: used unready and outside the choice",
       {{9, true, true}, {1}, {0, false, true}},
       {"A:use", "C:use", "B:use"}},
      {"the best one in use is not used again, and no other is", {{3, true, false, true}, {1}}, {}},
      {"an always-in-use skill is used even while in use", {{0, false, true, true}}, {"A:use"}},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // `MakeProbes` appends templates, so without this the second case would create four skills
    // instead of two.
    params->skills.clear();
    SkillsController* controller = MakeProbes(static_cast<int>(c.skills.size()));
    for (std::size_t i = 0; i < c.skills.size(); ++i) {
      Skill* skill = controller->skillList[i].get();
      skill->priority = c.skills[i].priority;
      // The cost stays at its initial 0, so a charge of 1 is above it and a charge of -1 is not.
      skill->cdTimer = c.skills[i].ready ? 1.f : -1.f;
      skill->isAlwaysInUse = c.skills[i].always;
      skill->inUseNow = c.skills[i].inUse;
    }
    controller->SelectSkill();
    EXPECT_EQ(calls(), c.used);
    // Removes the unit at once, so none is left over while the next case runs.
    engine::DestroyImmediate(controller->gameObject());
  }
}

TEST_F(SkillsControllerTest, AnAlwaysInUseSkillIsUsedEveryServerFrame) {
  AddTemplate<ProbeSkill>();
  AddTemplate<ProbeSkill>();
  testsupport::LoopbackPeer server = StartServer();
  engine::GameObject* made = engine::Instantiate(controlled, server.manager->worldRoot.get());
  auto* controller = made->GetComponent<SkillsController>();
  auto* always = dynamic_cast<ProbeSkill*>(controller->skillList[0].get());
  auto* chosen = dynamic_cast<ProbeSkill*>(controller->skillList[1].get());
  always->skillName = "always";
  always->isAlwaysInUse = true;
  always->cullDownTime = 100.f;  // never charged
  // Higher than the other skill's 0, yet it must not keep that one from being chosen.
  always->priority = 10;
  chosen->skillName = "chosen";
  chosen->cullDownTime = 100.f;
  always->journal = chosen->journal = &calls();
  ASSERT_TRUE(server.manager->server()->Spawn(made));
  StepFrames(5);
  // The chosen one is charged once, in the first frame; the other is used in every frame.
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "always:use"), 5);
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "chosen:use"), 1);
  // Six uses leave a single entry, so repeated uses do not pile up here.
  EXPECT_EQ(controller->skillsInUse.size(), 1u);
}

TEST_F(SkillsControllerTest, CoolDownGrowsTheChargeAndHoldsItAtZeroWhileInUse) {
  SkillsController* controller = MakeProbes(2);
  Skill* idle = controller->skillList[0].get();
  Skill* busy = controller->skillList[1].get();
  // Two steps of 0.03 straddle this cost: 0.03 is below it, 0.06 above.
  idle->cullDownTime = 0.05f;
  // Starts above zero, so the later 0 shows a reset and not merely a charge that did not grow.
  busy->cdTimer = 5.f;
  busy->inUseNow = true;
  // Not spawned, so its frames only step the skills; the cool-down is called here.
  Step(0.03f);
  controller->CullDownUpdate();
  EXPECT_FLOAT_EQ(idle->cdTimer, 0.03f);
  EXPECT_FALSE(idle->isReady);
  EXPECT_EQ(busy->cdTimer, 0.f);
  EXPECT_FALSE(busy->isReady);
  Step(0.03f);
  controller->CullDownUpdate();
  // The charge is not capped at the cost of 0.05.
  EXPECT_FLOAT_EQ(idle->cdTimer, 0.06f);
  EXPECT_TRUE(idle->isReady) << "ready once the charge is above the cost";
}

TEST_F(SkillsControllerTest, OffTheServerSkillsAreOnlyStepped) {
  AddTemplate<ProbeSkill>();
  testsupport::LoopbackPeer server = StartServer();
  testsupport::LoopbackPeer client = StartClient(server, "client");
  engine::GameObject* made = MakeUnit(server, controlled);
  // Gives the spawn time to reach the client before its copy is looked up.
  StepFrames(3);
  auto* copy = client.Copy<SkillsController>(*made);
  ASSERT_NE(copy, nullptr);
  auto* probe = dynamic_cast<ProbeSkill*>(copy->skillList.at(0).get());
  probe->journal = &calls();
  // Above the cost of 0, so a step alone makes it ready; any cool-down on the client would move it
  // off exactly 1.
  probe->cdTimer = 1.f;
  StepFrames(3);
  EXPECT_TRUE(probe->isReady) << "the client's step makes it ready";
  EXPECT_EQ(probe->cdTimer, 1.f) << "the client cooled it down";
  EXPECT_TRUE(calls().empty()) << "the client used a skill";
}

// Holds raw pointers across the wait, so the skill and the list must both outlive the routine.
engine::Routine AwaitDuration(ProbeSkill* skill, std::vector<std::string>* out) {
  co_await skill->SkillDuration();
  out->push_back("ended");
}

TEST_F(SkillsControllerTest, TheDurationRoutineWaitsItsTimeThenEnds) {
  SkillsController* controller = MakeProbes(1);
  auto* probe = dynamic_cast<ProbeSkill*>(controller->skillList[0].get());
  probe->durationTime = 0.5f;
  probe->StartRoutine(AwaitDuration(probe, &calls()));
  // Four frames make 0.4 s, short of the 0.5 s duration; three more make 0.7 s, well past it, so
  // the check does not hinge on one exact frame.
  StepFrames(4, 0.1f);
  EXPECT_TRUE(calls().empty()) << "ended early";
  StepFrames(3, 0.1f);
  EXPECT_EQ(calls(), std::vector<std::string>{"ended"});
}

TEST_F(SkillsControllerTest, DestroyAllSkillsRemovesTheSkillsAndTheController) {
  SkillsController* controller = MakeProbes(2);
  // Fetched beforehand, since the controller is gone by the time the unit is inspected.
  engine::GameObject* made = controller->gameObject();
  // Turns false once the controller is destroyed, which a raw pointer could not show.
  engine::Ref<SkillsController> ref(controller);
  controller->DestroyAllSkills();
  Step();
  EXPECT_FALSE(ref);
  EXPECT_TRUE(made->GetComponents<ProbeSkill>().empty());
  EXPECT_NE(made->GetComponent<UniversalUnit::Unit>(), nullptr);
}

}  // namespace
