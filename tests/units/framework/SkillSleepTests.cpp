// The skills controller passes over a skill whose step asked to sleep, and steps it again on the
// very turn it would have had once something wakes it: between frames, from an earlier or a later
// skill's step, through the common set-up, an action or parking. A clone's skills sleep and wake
// on their own; a skill destroyed while asleep or in its own step is passed over safely.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/SkillTestKit.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/Skill.h"
#include "units/framework/SkillsController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"

namespace {

using Json = nlohmann::json;
using skilltest::Template;
using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;

// Records each step as "name@frame" and the role it had then; asks to sleep while `sleepy`.
class Sleeper : public UniUnit::Skill {
 public:
  std::vector<std::string>* steps = nullptr;
  std::vector<bool> roles;
  bool sleepy = true;
  std::function<void()> duringStep;

  using Skill::Wake;
  void OnActivateSkill() override {}
  void UpdateSkill() override {
    if (steps != nullptr) steps->push_back(skillName + "@" + std::to_string(engine::Time::frameCount()));
    roles.push_back(serverMode());
    if (duringStep) duringStep();
    if (sleepy) SleepUntilWoken();
  }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<Sleeper>(); }
};

class SkillSleepTest : public testsupport::EngineTest {
 protected:
  engine::GameObject* root = engine::GameObject::Create("scripts");
  UniUnit::SkillsController* controller = root->AddComponent<UniUnit::SkillsController>();
  UniUnit::UnitSkillList list;
  std::vector<std::string> steps;

  // Skills named `names`, in that order, on the controller.
  std::vector<Sleeper*> Add(const std::string& unit, const std::vector<std::string>& names) {
    Json skills = Json::array();
    for (const std::string& name : names) {
      skills.push_back({{"name", name}});
      list.skillTemplates.emplace_back(Template<Sleeper>(name));
    }
    skilltest::LoadUnit(unit, skills);
    controller->AddSkills(unit, &list);
    std::vector<Sleeper*> added;
    for (const auto& skill : controller->skillsList()) {
      auto* sleeper = static_cast<Sleeper*>(skill.get());
      sleeper->steps = &steps;
      added.push_back(sleeper);
    }
    return added;
  }
  std::string At(const std::string& name, int framesFromNow = 0) const {
    return name + "@" + std::to_string(engine::Time::frameCount() + 1 + framesFromNow);
  }
};

// How a sleeping skill is woken between two frames.
struct WakeCase {
  const char* name;
  void (*wake)(Sleeper&);
};

void PrintTo(const WakeCase& c, std::ostream* out) { *out << c.name; }

class WokenBetweenFrames : public SkillSleepTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WokenBetweenFrames, SteppedFromTheNextFrameOnAndNotBefore) {
  std::vector<Sleeper*> skills = Add(std::string("Woken_") + GetParam().name, {"A", "B"});
  Sleeper& a = *skills[0];
  Step();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_TRUE(a.asleep());
  StepFrames(3);
  EXPECT_EQ(steps.size(), 2u) << "asleep: passed over";

  steps.clear();
  a.sleepy = false;
  GetParam().wake(a);
  EXPECT_FALSE(a.asleep());
  const std::vector<std::string> expected = {At("A"), At("A", 1)};
  StepFrames(2);
  EXPECT_EQ(steps, expected) << "B sleeps on; A is stepped on every frame from the next one";
  EXPECT_TRUE(skills[1]->asleep());
}

INSTANTIATE_TEST_SUITE_P(Paths, WokenBetweenFrames,
                         ::testing::Values(WakeCase{"Wake", [](Sleeper& s) { s.Wake(); }},
                                           WakeCase{"CommonSetUp", [](Sleeper& s) { s.Init(); }},
                                           WakeCase{"Activation", [](Sleeper& s) { s.ActivateSkill(); }},
                                           WakeCase{"End", [](Sleeper& s) { s.DeactivateSkill(); }},
                                           WakeCase{"Disabled", [](Sleeper& s) { s.SetEnabled(false); }}),
                         [](const ::testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

TEST_F(SkillSleepTest, ASkillWokenByAnotherInTheSamePassIsSteppedWhenItsTurnComesAfter) {
  std::vector<Sleeper*> skills = Add("WokenInPass", {"Early", "Waker", "Late"});
  Sleeper& early = *skills[0];
  Sleeper& waker = *skills[1];
  Sleeper& late = *skills[2];
  Step();
  ASSERT_TRUE(early.asleep() && late.asleep());
  waker.sleepy = false;
  waker.Wake();
  early.sleepy = late.sleepy = false;
  waker.duringStep = [&] {
    early.Wake();
    late.Wake();
    waker.duringStep = nullptr;
  };
  steps.clear();
  const std::vector<std::string> expected = {At("Waker"), At("Late"), At("Early", 1), At("Waker", 1), At("Late", 1)};
  StepFrames(2);
  // An earlier skill's turn has passed this frame: it is stepped from the next one, as a skill that
  // was stepped with nothing to do would have done its first work then.
  EXPECT_EQ(steps, expected);
}

TEST_F(SkillSleepTest, ASkillDestroyedAsleepOrInItsOwnStepIsPassedOver) {
  std::vector<Sleeper*> skills = Add("DestroyedAsleep", {"Sleeping", "SelfDestroying", "Awake"});
  Sleeper& selfDestroying = *skills[1];
  selfDestroying.duringStep = [&] { engine::Destroy(&selfDestroying); };
  skills[2]->sleepy = false;
  Step();
  ASSERT_TRUE(skills[0]->asleep());
  engine::Destroy(skills[0]);
  steps.clear();
  const std::vector<std::string> expected = {At("Awake"), At("Awake", 1)};
  StepFrames(2);
  EXPECT_EQ(steps, expected);
}

// The controller keeps room for the flags of the first 64 skills; any skill after them is stepped
// every frame, asking or not.
TEST_F(SkillSleepTest, SkillsPastTheFirstSixtyFourAreSteppedEveryFrame) {
  std::vector<std::string> names;
  for (int i = 0; i < 66; ++i) names.push_back("S" + std::to_string(i));
  std::vector<Sleeper*> skills = Add("ManySkills", names);
  ASSERT_EQ(skills.size(), 66u);
  Step();
  EXPECT_EQ(steps.size(), 66u);
  EXPECT_TRUE(skills[63]->asleep());
  EXPECT_FALSE(skills[64]->asleep());
  steps.clear();
  const std::vector<std::string> expected = {At("S64"), At("S65")};
  Step();
  EXPECT_EQ(steps, expected);
  skills[0]->Wake();
  skills[63]->Wake();
  steps.clear();
  const std::vector<std::string> woken = {At("S0"), At("S63"), At("S64"), At("S65")};
  Step();
  EXPECT_EQ(steps, woken);
}

TEST_F(SkillSleepTest, AClonesSkillsSleepAndWakeApartFromTheOriginals) {
  std::vector<Sleeper*> skills = Add("ClonedAsleep", {"A"});
  Sleeper& original = *skills[0];
  Step();
  ASSERT_TRUE(original.asleep());

  engine::GameObject* clone = engine::Instantiate(root);
  auto* copyController = clone->GetComponent<UniUnit::SkillsController>();
  ASSERT_NE(copyController, nullptr);
  auto* copy = static_cast<Sleeper*>(copyController->skillsList().at(0).get());
  ASSERT_NE(copy, &original);
  EXPECT_TRUE(copy->asleep()) << "the copy's state is the original's";

  std::vector<std::string> copySteps;
  copy->steps = &copySteps;
  copy->skillName = "Copy";
  copy->sleepy = false;
  copy->Wake();
  EXPECT_TRUE(original.asleep()) << "waking the copy leaves the original asleep";
  steps.clear();
  StepFrames(2);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(copySteps.size(), 2u);

  original.sleepy = false;
  original.Wake();
  copy->sleepy = true;
  StepFrames(2);
  EXPECT_EQ(steps.size(), 2u);
  EXPECT_EQ(copySteps.size(), 3u) << "the copy asked to sleep once more; the original's wake left it";
  EXPECT_TRUE(copy->asleep());
}

// The controller steps the skills by their addresses: a skill destroyed at any moment is passed
// over from then on, whoever destroys it, and neither the controller nor a skill outliving the
// other touches it afterwards.
struct GoneCase {
  const char* name;
  int destroyer;  // the skill whose step destroys the victim; -1: between two frames
  int victim;
  std::vector<const char*> thisFrame;  // the steps of the frame it goes in, then of the next
  std::vector<const char*> nextFrame;
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class SkillGone : public SkillSleepTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(SkillGone, IsPassedOverFromTheMomentItGoes) {
  const GoneCase& c = GetParam();
  std::vector<Sleeper*> skills = Add(std::string("Gone") + c.name, {"A", "B", "C"});
  for (Sleeper* skill : skills) skill->sleepy = false;
  Step();
  Sleeper* victim = skills[c.victim];
  if (c.destroyer < 0) {
    engine::DestroyImmediate(victim);
  } else {
    Sleeper& destroyer = *skills[c.destroyer];
    destroyer.duringStep = [&destroyer, victim] {
      Sleeper* gone = victim;
      destroyer.duringStep = nullptr;
      engine::DestroyImmediate(gone);
    };
  }
  std::vector<std::string> expected;
  for (const char* name : c.thisFrame) expected.push_back(At(name));
  for (const char* name : c.nextFrame) expected.push_back(At(name, 1));
  steps.clear();
  StepFrames(2);
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(controller->skillsList().at(c.victim).get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Moments, SkillGone,
                         ::testing::Values(GoneCase{"BetweenFrames", -1, 1, {"A", "C"}, {"A", "C"}},
                                           GoneCase{"InAnEarlierSkillsStep", 0, 2, {"A", "B"}, {"A", "B"}},
                                           GoneCase{"InALaterSkillsStep", 2, 0, {"A", "B", "C"}, {"B", "C"}}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

TEST_F(SkillSleepTest, AControllerAndItsSkillsGoInEitherOrder) {
  std::vector<Sleeper*> skills = Add("EitherOrder", {"A", "B"});
  Step();
  // The controller first: the skills that outlive it still step on their own and go safely.
  engine::DestroyImmediate(controller);
  skills[0]->Wake();
  engine::DestroyImmediate(skills[0]);
  StepFrames(1);
  engine::DestroyImmediate(root);
  // A skill first, then the whole object with the controller.
  engine::GameObject* other = engine::GameObject::Create("other scripts");
  controller = other->AddComponent<UniUnit::SkillsController>();
  std::vector<Sleeper*> more = Add("EitherOrderAgain", {"C", "D"});
  ASSERT_EQ(more.size(), 2u);
  engine::DestroyImmediate(more[1]);
  steps.clear();
  Step();
  EXPECT_EQ(steps, (std::vector<std::string>{At("C", -1)}));
  engine::DestroyImmediate(other);
  StepFrames(1);
}

TEST_F(SkillSleepTest, ACloneStepsItsOwnSkillsWhenTheOriginalsAreGone) {
  std::vector<Sleeper*> skills = Add("ClonedThenGone", {"A", "B"});
  for (Sleeper* skill : skills) skill->sleepy = false;
  Step();
  engine::GameObject* clone = engine::Instantiate(root);
  auto* copyController = clone->GetComponent<UniUnit::SkillsController>();
  ASSERT_NE(copyController, nullptr);
  std::vector<std::string> copySteps;
  std::vector<Sleeper*> copies;
  for (const auto& skill : copyController->skillsList()) {
    auto* copy = static_cast<Sleeper*>(skill.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->gameObject(), clone);
    copy->steps = &copySteps;
    copies.push_back(copy);
  }
  ASSERT_EQ(copies.size(), 2u);
  copies[0]->skillName = "A'";
  copies[1]->skillName = "B'";
  engine::DestroyImmediate(skills[1]);
  steps.clear();
  Step();
  EXPECT_EQ(steps, (std::vector<std::string>{At("A", -1)}));
  EXPECT_EQ(copySteps, (std::vector<std::string>{At("A'", -1), At("B'", -1)}));
  engine::DestroyImmediate(root);
  engine::DestroyImmediate(copies[0]);
  copySteps.clear();
  Step();
  EXPECT_EQ(copySteps, (std::vector<std::string>{At("B'", -1)}));
}

class SleepOnUnit : public ComponentUnitTest {
 protected:
  SleepOnUnit() {
    Json document = unitframeworktest::UnitDocument(unitName);
    document["skills"] = Json::array({{{"name", "A"}}, {{"name", "B"}}});
    EXPECT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    type->configUnitName = unitName;
    skills->skillTemplates.emplace_back(Template<Sleeper>("A"));
    skills->skillTemplates.emplace_back(Template<Sleeper>("B"));
    commonData->unitSkillList = skills.get();
  }
  static Sleeper* SkillAt(UniUnit::Unit& unit, std::size_t i) {
    UniUnit::SkillsController* controller = unit.skillsController();
    if (controller == nullptr || controller->skillsList().size() <= i) return nullptr;
    return static_cast<Sleeper*>(controller->skillsList()[i].get());
  }

  std::string unitName = unitframeworktest::TestUnitName("Sleep");
  std::shared_ptr<UniUnit::UnitSkillList> skills = std::make_shared<UniUnit::UnitSkillList>();
};

TEST_F(SleepOnUnit, AStepSeesTheUnitsRoleOfItsTurnAndASleepingSkillIsToldToo) {
  [[maybe_unused]] Peer host = StartHost();
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(AssembleAll({unit}));
  Sleeper* a = SkillAt(*unit, 0);
  Sleeper* b = SkillAt(*unit, 1);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  a->sleepy = false;
  ASSERT_TRUE(StepUntil([&] { return b->asleep(); }, 30));
  a->roles.clear();
  b->roles.clear();

  unit->unitServer = false;
  Step();
  EXPECT_FALSE(b->serverMode()) << "asleep, and told the new role all the same";
  // Changed during B's step: A, before it in the list, sees it on its next turn.
  b->duringStep = [&] { unit->unitServer = true; };
  b->sleepy = false;
  b->Wake();
  Step();
  b->duringStep = nullptr;
  Step();
  EXPECT_EQ(a->roles, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(b->roles, (std::vector<bool>{false, true}));
  EXPECT_TRUE(b->serverMode());
}

}  // namespace
