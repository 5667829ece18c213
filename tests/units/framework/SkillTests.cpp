/*
 * Checks how a single skill keeps its clocks, reads its shared keys and finds the components it
 * works with. The clock tests run tables of operations through a SkillsController and compare the
 * skill's state after each one. The key tests store a unit document first, then let a KeyedAction
 * read its section and compare fields and log lines. Outside the clock tests, skills are added
 * straight to an object without a controller, and one frame step is enough to set them up. Stored
 * documents outlive a test, so unit names must differ between tests.
 */
#include "units/framework/Skill.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/SkillTestKit.h"
#include "units/framework/Action.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/IKHandler.h"
#include "units/framework/SkillsController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"

namespace {

using Json = nlohmann::json;
using skilltest::KeyedAction;
using skilltest::ProbeSkill;

class SkillBasics : public testsupport::EngineTest {};

// ---- the common clocks, stepped by the controller on the manual clock ----

enum class Op { Step, Activate, DisableObject, EnableObject, ControllerOff, ControllerOn };

struct ClockOp {
  Op op;
  float seconds;  // for Step
  bool active;    // expected afterwards
  bool ready;
  // Running total since the skill was made, not the ends caused by this row: later rows repeat 1
  // while nothing new ends.
  int completions;
};

struct ClockCase {
  const char* name;
  // Seconds, counted from the end of an action and not from its activation. With 0.5 and a zero
  // duration, the action ends at the first 0.25 s step and the skill is ready at the fourth, 0.75
  // s after that end.
  float cullDown;
  // Seconds an action runs. It ends at the first step that takes the clock past this value, not
  // onto it: with 0.5 it still runs after two 0.25 s steps and ends at the third. A zero duration
  // still lasts until the next step.
  float duration;
  std::vector<ClockOp> ops;  // after a first frame that starts the skill
};

// GoogleTest finds this by argument-dependent lookup and prints a failing parameter by its name
// instead of as raw bytes.
void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

ClockOp StepBy(float seconds, bool active, bool ready, int completions) {
  return {Op::Step, seconds, active, ready, completions};
}
// The zero seconds are a filler, as just Op::Step reads that field. No time passes in these rows,
// so they show what the call does at once.
ClockOp Do(Op op, bool active, bool ready, int completions) { return {op, 0.f, active, ready, completions}; }

class SkillClocks : public testsupport::EngineTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SkillClocks, FollowTheCommonStep) {
  const ClockCase& c = GetParam();
  const std::string unit = std::string("Clocks_") + c.name;
  skilltest::LoadUnit(unit, Json::array({{{"name", "Probe"}}}));
  UniUnit::UnitSkillList list;
  list.skillTemplates.emplace_back(skilltest::Template<ProbeSkill>("Probe"));

  auto* root = engine::GameObject::Create("scripts");
  auto* controller = root->AddComponent<UniUnit::SkillsController>();
  controller->AddSkills(unit, &list);
  ASSERT_EQ(controller->skillsList().size(), 1u);
  auto* skill = dynamic_cast<ProbeSkill*>(controller->skillsList()[0].get());
  ASSERT_NE(skill, nullptr);
  // Set on the made skill, not on the template, whose clock values do not carry over to it.
  skill->cullDownTime = c.cullDown;
  skill->durationTime = c.duration;
  EXPECT_FALSE(skill->isInitialized());

  // The start step sets the skill up; the same frame's step keeps it ready.
  Step(0.25f);
  ASSERT_TRUE(skill->isInitialized());
  // A new skill owes no cool-down: it is ready after this 0.25 s frame even in the case with a 2 s
  // cool-down.
  EXPECT_TRUE(skill->isReady);
  EXPECT_FALSE(skill->activeNow);

  for (std::size_t i = 0; i < c.ops.size(); ++i) {
    const ClockOp& op = c.ops[i];
    switch (op.op) {
      case Op::Step:
        Step(op.seconds);
        break;
      case Op::Activate:
        // Called with no regard to isReady. The table activates a running skill, which restarts
        // its duration without a completion, and a cooling one, which starts a new action.
        skill->ActivateSkill();
        break;
      case Op::DisableObject:
        // Turns off the object that holds both controller and skill. A running action ends at
        // once, counts a completion and leaves the skill ready.
        root->SetActive(false);
        break;
      case Op::EnableObject:
        root->SetActive(true);
        break;
      case Op::ControllerOff:
        // Stops the stepping alone; the object stays on. A running action therefore stays active
        // with its clock frozen, where disabling the object would end it.
        controller->Deactivate();
        break;
      case Op::ControllerOn:
        controller->Activate();
        break;
    }
    EXPECT_EQ(skill->activeNow, op.active) << "after op " << i;
    EXPECT_EQ(skill->isReady, op.ready) << "after op " << i;
    EXPECT_EQ(skill->completions, op.completions) << "after op " << i;
  }
}

// Frames of 0.25 s add up exactly, so the strict comparisons show at their bounds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkillClocks,
    ::testing::Values(
        ClockCase{"ActionEndsOnceItsDurationIsPassed",
                  0.5f,
                  0.5f,
                  {Do(Op::Activate, true, false, 0), StepBy(0.25f, true, false, 0), StepBy(0.25f, true, false, 0),
                   StepBy(0.25f, false, false, 1), StepBy(0.25f, false, false, 1)}},
        ClockCase{"ReadyOnceTheCoolDownIsPassed",
                  0.5f,
                  0.f,
                  {Do(Op::Activate, true, false, 0), StepBy(0.25f, false, false, 1), StepBy(0.25f, false, false, 1),
                   StepBy(0.25f, false, false, 1), StepBy(0.25f, false, true, 1), StepBy(0.25f, false, true, 1)}},
        ClockCase{"ZeroCoolDownIsReadyAtTheFirstStepAfterTheEnd",
                  0.f,
                  0.f,
                  {Do(Op::Activate, true, false, 0), StepBy(0.25f, false, false, 1), StepBy(0.25f, false, true, 1)}},
        ClockCase{"ActivatingARunningSkillRestartsItsDuration",
                  0.f,
                  0.5f,
                  {Do(Op::Activate, true, false, 0), StepBy(0.25f, true, false, 0), StepBy(0.25f, true, false, 0),
                   Do(Op::Activate, true, false, 0), StepBy(0.25f, true, false, 0), StepBy(0.25f, true, false, 0),
                   StepBy(0.25f, false, false, 1)}},
        ClockCase{"ActivatingACoolingSkillStartsAnAction",
                  2.f,
                  0.f,
                  {Do(Op::Activate, true, false, 0), StepBy(0.25f, false, false, 1), Do(Op::Activate, true, false, 1),
                   StepBy(0.25f, false, false, 2)}},
        ClockCase{
            "ParkingEndsTheRunningActionAndLeavesItReady",
            0.5f,
            5.f,
            {Do(Op::Activate, true, false, 0), StepBy(0.25f, true, false, 0), Do(Op::DisableObject, false, true, 1),
             StepBy(0.25f, false, true, 1), Do(Op::EnableObject, false, true, 1),
             // The cool-down clock restarted at the end: it counts again once stepped.
             StepBy(0.25f, false, false, 1), StepBy(0.25f, false, false, 1), StepBy(0.25f, false, true, 1)}},
        ClockCase{
            "AnInactiveControllerStandsEveryClockStill",
            0.5f,
            0.25f,
            {Do(Op::Activate, true, false, 0), Do(Op::ControllerOff, true, false, 0), StepBy(0.25f, true, false, 0),
             StepBy(0.25f, true, false, 0), Do(Op::ControllerOn, true, false, 0), StepBy(0.25f, true, false, 0),
             StepBy(0.25f, false, false, 1), Do(Op::ControllerOff, false, false, 1), StepBy(0.25f, false, false, 1),
             StepBy(0.25f, false, false, 1), StepBy(0.25f, false, false, 1), Do(Op::ControllerOn, false, false, 1),
             StepBy(0.25f, false, false, 1), StepBy(0.25f, false, false, 1), StepBy(0.25f, false, true, 1)}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// Activating twice runs the handler twice but ends nothing in between. The single completion comes
// from DeactivateSkill, which raises it at once, without waiting for a step.
TEST_F(SkillBasics, ActivationRunsTheSkillsOwnHandlerEachTime) {
  auto* skill = engine::GameObject::Create("scripts")->AddComponent<ProbeSkill>();
  Step();
  skill->ActivateSkill();
  skill->ActivateSkill();
  EXPECT_EQ(skill->activations, 2);
  skill->DeactivateSkill();
  EXPECT_FALSE(skill->activeNow);
  EXPECT_EQ(skill->completions, 1);
}

// ---- the shared keys of a skill's section ----

struct KeysCase {
  const char* name;
  Json entry;    // the skill's entry, without its name
  int priority;  // expected afterwards; the skill starts at -1, -1, -1, "none", false
  float cullDown;
  float duration;
  const char* equipment;
  bool alert;
  const char* errorLine;  // null when every key is read
};

void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class SkillKeys : public testsupport::EngineTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(SkillKeys, FillTheirFieldsAndStopAtTheFirstUnusableOne) {
  const KeysCase& c = GetParam();
  const std::string unit = std::string("Keys_") + c.name;
  Json entry = c.entry;
  entry["name"] = "Bite";
  skilltest::LoadUnit(unit, Json::array({entry}));

  auto* skill = engine::GameObject::Create("scripts")->AddComponent<KeyedAction>();
  skill->skillName = "Bite";
  // Start values that no case's document holds, so a field left alone can be told from one that
  // was read.
  skill->priority = -1;
  skill->cullDownTime = -1.f;
  skill->durationTime = -1.f;
  skill->equipmentName = "none";
  // Started after the document is stored, so the counts cover the read alone.
  testsupport::LogCapture logs;
  EXPECT_EQ(skill->ReadFrom(unit), c.errorLine == nullptr);

  EXPECT_EQ(skill->priority, c.priority);
  EXPECT_FLOAT_EQ(skill->cullDownTime, c.cullDown);
  EXPECT_FLOAT_EQ(skill->durationTime, c.duration);
  EXPECT_EQ(skill->equipmentName, c.equipment);
  EXPECT_EQ(skill->showAlert(), c.alert);
  if (c.errorLine == nullptr) {
    EXPECT_EQ(logs.ErrorCount(), 0);
  } else {
    EXPECT_EQ(logs.ErrorCount(), 1) << "one line, at the first key that stops the set-up";
    // Matches part of a line, which lets a case leave out the skill and unit prefix.
    EXPECT_TRUE(logs.Has(engine::LogType::Error, c.errorLine)) << testing::PrintToString(logs.messages());
  }
}

const Json kAllKeys = {{"priority", 3}, {"culldown", 1.5}, {"duration", 0.75}, {"equipment", "Claws"}, {"alert", true}};

Json Without(const char* key) {
  Json entry = kAllKeys;
  entry.erase(key);
  return entry;
}
// Keeps the key present with another value, to reach the type and range checks instead of the
// missing-key one.
Json With(const char* key, Json value) {
  Json entry = kAllKeys;
  entry[key] = std::move(value);
  return entry;
}

// A fraction is tolerated, a wrong type or range is not: 2.9 becomes priority 2, 1e12 is refused
// because it does not fit an int, and the number 1 does not pass as true for the alert.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkillKeys,
    ::testing::Values(
        KeysCase{"AllPresent", kAllKeys, 3, 1.5f, 0.75f, "Claws", true, nullptr},
        KeysCase{"FractionalPriorityTakesItsWholePart", With("priority", 2.9), 2, 1.5f, 0.75f, "Claws", true, nullptr},
        KeysCase{"MissingPriorityStopsAtOnce", Without("priority"), -1, -1.f, -1.f, "none", false,
                 "Skill \"Bite\" of unit \"Keys_MissingPriorityStopsAtOnce\": key \"priority\" is missing"},
        KeysCase{"MissingDurationKeepsWhatCameBefore", Without("duration"), 3, 1.5f, -1.f, "none", false,
                 "key \"duration\" is missing"},
        KeysCase{"TextPriority", With("priority", "high"), -1, -1.f, -1.f, "none", false,
                 "key \"priority\" is \"high\", not a whole number"},
        KeysCase{"PriorityBeyondTheIntRange", With("priority", 1e12), -1, -1.f, -1.f, "none", false,
                 "key \"priority\" is 1000000000000.0, not a whole number"},
        KeysCase{"NumericEquipment", With("equipment", 7), 3, 1.5f, 0.75f, "none", false,
                 "key \"equipment\" is 7, not a text"},
        KeysCase{"NumericAlert", With("alert", 1), 3, 1.5f, 0.75f, "Claws", false,
                 "key \"alert\" is 1, not true or false"}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

// The document is stored but lists just "Other". ReadFrom still asks for all five keys, yet the
// absent section is reported as one error, not one per key.
TEST_F(SkillBasics, ASkillWithoutASectionStopsWithOneErrorAndKeepsItsValues) {
  skilltest::LoadUnit("Keys_NoSection", Json::array({{{"name", "Other"}}}));
  auto* skill = engine::GameObject::Create("scripts")->AddComponent<KeyedAction>();
  skill->skillName = "Bite";
  skill->priority = 4;
  EXPECT_FALSE(skill->ReadFrom("Keys_NoSection"));
  EXPECT_EQ(skill->priority, 4);
  EXPECT_EQ(logs().ErrorCount(), 1);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Skill \"Bite\" of unit \"Keys_NoSection\": no section"));
  EXPECT_TRUE(HasLog(engine::LogType::Log, "No \"Bite\" skill data for unit \"Keys_NoSection\""));
}

TEST_F(SkillBasics, ASkillWithoutAUnitReadsNoSection) {
  skilltest::LoadUnit("Keys_NoUnit", Json::array({{{"name", "Bite"}, {"priority", 2}}}));
  // The read through the skill's own unit: there is none above this object.
  struct Unowned : KeyedAction {
    bool ReadOwn() {
      UniUnit::SkillConfig config = Config();
      ReadPriority(config);
      return config.ok();
    }
  };
  // This object has no parent and no unit, so the stored priority 2 is not reached and the field
  // stays 0.
  auto* skill = engine::GameObject::Create("scripts")->AddComponent<Unowned>();
  skill->skillName = "Bite";
  EXPECT_FALSE(skill->ReadOwn());
  EXPECT_EQ(skill->priority, 0);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Skill \"Bite\": no unit among its object and parents"));
}

TEST_F(SkillBasics, NamesFromADocumentAreCutShortInTheLog) {
  // Unit name, skill name and value have 4000 characters or more, so a line quoting them in full
  // would pass 12000. The cut to under 300 must still leave the key's name readable.
  const std::string unit = "Keys_Long" + std::string(4000, 'u');
  const std::string name(4000, 's');
  skilltest::LoadUnit(unit, Json::array({{{"name", name}, {"priority", std::string(4000, 'p')}}}));
  auto* skill = engine::GameObject::Create("scripts")->AddComponent<KeyedAction>();
  skill->skillName = name;
  logs().Clear();
  EXPECT_FALSE(skill->ReadFrom(unit));
  // ASSERT, because back() on an empty list would be undefined.
  ASSERT_EQ(logs().ErrorCount(), 1);
  const std::string line = logs().entries().back().message;
  EXPECT_LT(line.size(), 300u) << line;
  EXPECT_NE(line.find("key \"priority\""), std::string::npos) << line;
}

// ---- an equipment skill's lookups ----

TEST_F(SkillBasics, AnActionFindsTheEquipmentAndAimingOfItsOwnObjectWhenItStarts) {
  auto* unitRoot = engine::GameObject::Create("unit");
  // A decoy: a lookup that climbed to the parents would hand this one to the bare skill below.
  unitRoot->AddComponent<UniUnit::EquipmentController>();
  auto* scripts = engine::GameObject::Create("scripts", unitRoot->transform());
  auto* equipment = scripts->AddComponent<UniUnit::EquipmentController>();
  auto* armed = scripts->AddComponent<KeyedAction>();
  // Added after the skill that uses it, so finding it shows that the lookup waits for the start
  // and does not happen when the skill is added.
  auto* aiming = scripts->AddComponent<UniUnit::IKHandler>();
  // The parent's equipment is not this skill's: it has none of its own and no aiming.
  auto* bare = engine::GameObject::Create("bare", unitRoot->transform())->AddComponent<KeyedAction>();
  EXPECT_EQ(armed->equipmentController(), nullptr);

  Step();
  EXPECT_EQ(armed->equipmentController(), equipment);
  EXPECT_EQ(armed->ikHandler(), aiming);
  EXPECT_TRUE(armed->isReady);
  EXPECT_EQ(bare->equipmentController(), nullptr);
  EXPECT_EQ(bare->ikHandler(), nullptr);
  // Missing equipment and aiming do not stop the set-up.
  EXPECT_TRUE(bare->isInitialized());
}

}  // namespace
