/*
 * Checks how SkillsController turns the skill names in a unit's document into components, when it
 * raises its loaded event, and how it steps what it added. Names are matched against the templates
 * of a UnitSkillList; a match makes a new component on the controller's own object and leaves the
 * template alone. Adding happens once per controller: it activates the controller and then raises
 * the event, even with nothing to add. Later frames step the list in order while the controller is
 * active.
 */
#include "units/framework/SkillsController.h"

#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/SkillTestKit.h"
#include "units/framework/Skill.h"
#include "units/framework/UnitCommonData.h"

namespace {

using Json = nlohmann::json;
using skilltest::OtherSkill;
using skilltest::ProbeSkill;
using skilltest::Template;

class SkillsControllerTest : public testsupport::EngineTest {
 protected:
  engine::GameObject* root = engine::GameObject::Create("scripts");
  // Must stay declared after root, which its initializer uses: members are initialized in
  // declaration order.
  UniUnit::SkillsController* controller = root->AddComponent<UniUnit::SkillsController>();
  UniUnit::UnitSkillList list;
  int loaded = 0;

  void SetUp() override {
    controller->onSkillsLoaded.Add([this] { ++loaded; });
  }

  // The added skills as "class:name", in list order.
  std::vector<std::string> Added() const {
    std::vector<std::string> added;
    for (const auto& skill : controller->skillsList()) {
      // typeid on the dereferenced handle names the class that was really made, not the Skill
      // base, so a skill of the wrong class shows up in the result.
      added.push_back(std::string(engine::ShortName(engine::DemangledName(typeid(*skill)))) + ":" + skill->skillName);
    }
    return added;
  }
};

// ---- which skills the document's names add ----

struct AddCase {
  const char* name;
  // Their order sets the order of the added skills; template order matters just among templates
  // that share a name.
  std::vector<const char*> documentNames;
  // The templates in list order, as {class, name}: "Probe" or "Other".
  std::vector<std::pair<const char*, const char*>> templates;
  std::vector<std::string> added;  // as "class:name"
};

void PrintTo(const AddCase& c, std::ostream* out) { *out << c.name; }

class SkillsAdded : public SkillsControllerTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(SkillsAdded, OnePerMatchingTemplateInDocumentOrder) {
  const AddCase& c = GetParam();
  const std::string unit = std::string("Added_") + c.name;
  // An explicit array, so a case without names stores [] where a default Json would store null.
  Json skills = Json::array();
  for (const char* name : c.documentNames) skills.push_back({{"name", name}});
  skilltest::LoadUnit(unit, skills);
  std::vector<UniUnit::Skill*> templates;
  for (const auto& [kind, name] : c.templates) {
    // The cast gives both branches one type, as ProbeSkill* and OtherSkill* do not convert to each
    // other. Priority 7 differs from the class's initial 0, so a value copied from the template
    // would show.
    UniUnit::Skill* skill = std::string(kind) == "Probe" ? static_cast<UniUnit::Skill*>(Template<ProbeSkill>(name, 7))
                                                         : Template<OtherSkill>(name, 7);
    skill->cullDownTime = 9.f;
    templates.push_back(skill);
    list.skillTemplates.emplace_back(skill);
  }
  list.skillTemplates.emplace_back(nullptr);  // a template that is gone is passed over

  controller->AddSkills(unit, &list);

  EXPECT_EQ(Added(), c.added);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(controller->active());
  for (const auto& skill : controller->skillsList()) {
    // A new component of the controller's object, at its class's initial values.
    EXPECT_EQ(skill->gameObject(), root);
    EXPECT_EQ(skill->priority, 0);
    EXPECT_FLOAT_EQ(skill->cullDownTime, 0.f);
    EXPECT_FALSE(skill->isInitialized());
  }
  // Counts the components themselves, so one left on the object but missing from the list would
  // fail here.
  EXPECT_EQ(root->GetComponents<UniUnit::Skill>().size(), c.added.size());
  for (UniUnit::Skill* skill : templates) EXPECT_EQ(skill->priority, 7) << "templates stay as they were";
}

// Names are the outer loop, templates the inner one. With names Bite, Walk and templates Probe
// Bite, Other Walk, Other Bite, both Bite skills come first, in template order, then Walk.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkillsAdded,
    ::testing::Values(AddCase{"EachNameItsTemplate",
                              {"Walk", "Bite"},
                              {{"Probe", "Bite"}, {"Other", "Walk"}},
                              {"OtherSkill:Walk", "ProbeSkill:Bite"}},
                      AddCase{"EveryTemplateOfANameAddsOne",
                              {"Bite", "Walk"},
                              {{"Probe", "Bite"}, {"Other", "Walk"}, {"Other", "Bite"}},
                              {"ProbeSkill:Bite", "OtherSkill:Bite", "OtherSkill:Walk"}},
                      AddCase{"AnUnknownNameAddsNothing", {"Fly", "Bite"}, {{"Probe", "Bite"}}, {"ProbeSkill:Bite"}},
                      AddCase{"ATemplateTheDocumentDoesNotNameIsLeftOut",
                              {"Bite"},
                              {{"Other", "Walk"}, {"Probe", "Bite"}},
                              {"ProbeSkill:Bite"}},
                      AddCase{"NoNamesNoSkills", {}, {{"Probe", "Bite"}}, {}}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// ForgetfulSkill inherits AddNewOfClassTo from OtherSkill, so its template makes an OtherSkill.
// The controller notices the mismatch, logs an error and carries on with the next name.
TEST_F(SkillsControllerTest, ATemplateThatCannotMakeItsOwnClassAddsNothing) {
  skilltest::LoadUnit("Added_Forgetful", Json::array({{{"name", "Bite"}}, {{"name", "Walk"}}}));
  list.skillTemplates.emplace_back(Template<skilltest::ForgetfulSkill>("Bite"));
  list.skillTemplates.emplace_back(Template<ProbeSkill>("Walk"));

  controller->AddSkills("Added_Forgetful", &list);
  EXPECT_EQ(Added(), std::vector<std::string>{"ProbeSkill:Walk"});
  EXPECT_TRUE(HasLog(engine::LogType::Error, "made a skilltest::OtherSkill; not added"))
      << testing::PrintToString(logs().messages());
  // The rejected component may stay on the object until the frame is over, so components are
  // counted after this step, while the list leaves it out at once.
  Step();
  EXPECT_EQ(root->GetComponents<UniUnit::Skill>().size(), 1u) << "the wrong skill is gone by the next frame";
}

// ---- the loaded event ----

TEST_F(SkillsControllerTest, LoadedIsRaisedOnceAfterTheSkillsAreThere) {
  skilltest::LoadUnit("Loaded_Once", Json::array({{{"name", "Bite"}}}));
  list.skillTemplates.emplace_back(Template<ProbeSkill>("Bite"));
  std::size_t seen = 0;
  // Reads the list from inside the event: a size of 1 proves that the skill was added before the
  // listeners ran.
  controller->onSkillsLoaded.Add([&] { seen = controller->skillsList().size(); });

  controller->AddSkills("Loaded_Once", &list);
  // The repeat must leave the list and the event count alone, and log a warning instead of a
  // second success line.
  controller->AddSkills("Loaded_Once", &list);

  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(controller->skillsList().size(), 1u) << "a second call adds nothing";
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Unit skills was loaded SUCCESSFULLY"), 1);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "were already added"));
}

// The rest of the unit's assembly runs inside the event and may switch the skills off again.
TEST_F(SkillsControllerTest, ALoadedListenerThatSwitchesTheSkillsOffIsObeyed) {
  skilltest::LoadUnit("Loaded_Off", Json::array({{{"name", "Bite"}}}));
  list.skillTemplates.emplace_back(Template<ProbeSkill>("Bite"));
  bool activeInEvent = false;
  controller->onSkillsLoaded.Add([&] {
    // True here because the controller activates itself before it raises the event. Activating
    // afterwards would undo the Deactivate() below.
    activeInEvent = controller->active();
    controller->Deactivate();
  });
  controller->AddSkills("Loaded_Off", &list);
  EXPECT_TRUE(activeInEvent);
  EXPECT_FALSE(controller->active());
}

struct MissingCase {
  const char* name;
  bool withList;
  const char* unitName;  // null: through the unit, and none was given
  bool stored;           // the unit's document, naming one skill, is in the store
  engine::LogType lineType;
  const char* line;
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class NothingToAdd : public SkillsControllerTest, public ::testing::WithParamInterface<MissingCase> {};

// The unit's assembly waits for the loaded event: it comes even when nothing can be added.
TEST_P(NothingToAdd, StillRaisesLoadedOnceAndActivates) {
  const MissingCase& c = GetParam();
  list.skillTemplates.emplace_back(Template<ProbeSkill>("Bite"));
  // A case with a null unit name must have stored false, since LoadUnit builds a string from the
  // name.
  if (c.stored) skilltest::LoadUnit(c.unitName, Json::array({{{"name", "Bite"}}}));
  if (c.unitName == nullptr) {
    controller->Init(nullptr, c.withList ? &list : nullptr);
  } else {
    controller->AddSkills(c.unitName, c.withList ? &list : nullptr);
  }
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(controller->active());
  EXPECT_TRUE(controller->skillsList().empty());
  EXPECT_TRUE(HasLog(c.lineType, c.line)) << testing::PrintToString(logs().messages());
}

// A missing document counts as one that names no skills, so it ends in the ordinary success line.
// A missing list gives a warning with the number of names left unserved, here 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NothingToAdd,
    ::testing::Values(MissingCase{"NoUnit", true, nullptr, false, engine::LogType::Error, "no unit was given"},
                      MissingCase{"NoList", false, "Loaded_NoList", true, engine::LogType::Warning,
                                  "no unit skill list; the 1 named skills are not added"},
                      MissingCase{"NoDocument", true, "Loaded_NoDocument", false, engine::LogType::Log,
                                  "Unit skills was loaded SUCCESSFULLY"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// An object with skills cloned whole (as the engine clones a live object) gets skills of its own.
TEST_F(SkillsControllerTest, ACloneStepsItsOwnSkillsAndTellsNoListenerOfTheOriginal) {
  skilltest::LoadUnit("Cloned", Json::array({{{"name", "Bite"}}}));
  list.skillTemplates.emplace_back(Template<ProbeSkill>("Bite"));
  controller->AddSkills("Cloned", &list);
  auto* original = static_cast<ProbeSkill*>(controller->skillsList().at(0).get());

  // AddSkills is not called on the clone, so its copied list must point at the clone's own
  // components. If it still pointed at the original's, the copy would step those.
  engine::GameObject* clone = engine::Instantiate(root);
  auto* copy = clone->GetComponent<UniUnit::SkillsController>();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->skillsList().size(), 1u);
  UniUnit::Skill* copied = copy->skillsList()[0].get();
  EXPECT_EQ(copied->gameObject(), clone);
  EXPECT_EQ(copied->skillName, "Bite");
  EXPECT_TRUE(copy->onSkillsLoaded.Empty());

  Step();
  copied->ActivateSkill();
  // Raises the copy's completion event. A listener carried over from the original would raise the
  // original's count and fail its own check that the skill is itself.
  copied->DeactivateSkill();
  EXPECT_EQ(original->completions, 0);
  EXPECT_EQ(original->activations, 0);
  EXPECT_TRUE(original->isReady);
}

// ---- stepping ----

TEST_F(SkillsControllerTest, StepsEverySkillInListOrderOnlyWhileActive) {
  struct Recorder : UniUnit::Skill {
    std::vector<std::string>* calls = nullptr;
    void OnActivateSkill() override {}
    // Leaves out Skill::UpdateSkill(), so no clocks run. The pointer starts null and must be set
    // before the first step.
    void UpdateSkill() override { calls->push_back(skillName); }
    Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<Recorder>(); }
  };
  // The document's order B, A is the reverse of the template order, so the recorded calls show
  // which of the two rules the stepping.
  skilltest::LoadUnit("Stepped", Json::array({{{"name", "B"}}, {{"name", "A"}}}));
  list.skillTemplates.emplace_back(Template<Recorder>("A"));
  list.skillTemplates.emplace_back(Template<Recorder>("B"));
  controller->AddSkills("Stepped", &list);
  for (const auto& skill : controller->skillsList()) static_cast<Recorder*>(skill.get())->calls = &calls();

  Step();
  EXPECT_EQ(calls(), (std::vector<std::string>{"B", "A"}));
  controller->Deactivate();
  // Three frames would add six entries if an inactive controller still stepped its two skills.
  StepFrames(3);
  EXPECT_EQ(calls().size(), 2u);
  controller->Activate();
  Step();
  EXPECT_EQ(calls(), (std::vector<std::string>{"B", "A", "B", "A"}));
}

}  // namespace
