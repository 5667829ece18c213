// Skills on assembled component units: added by the unit's skill step on every peer, read
// through their unit, and stepped with the peer's server role.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/units/framework/SkillTestKit.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/Skill.h"
#include "units/framework/SkillsController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"

namespace {

using Json = nlohmann::json;
using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;

// Reads two shared keys through its unit and records the server role it sees.
class RoleProbe : public UniUnit::Skill {
 public:
  bool serverAtInit = false;
  bool serverAtStep = false;
  bool configRead = false;
  int steps = 0;
  void Init() override {
    Skill::Init();
    serverAtInit = serverMode();
    // Config() looks for the unit on the skill's object and its parents, so this works just for a
    // skill that sits under a unit.
    UniUnit::SkillConfig config = Config();
    ReadPriority(config);
    ReadCullDown(config);
    configRead = config.ok();
  }
  // Counts and records first, then still runs the common step, so the skill's clocks keep working.
  void UpdateSkill() override {
    ++steps;
    serverAtStep = serverMode();
    Skill::UpdateSkill();
  }
  Skill* AddNewOfClassTo(engine::GameObject& target) const override { return target.AddComponent<RoleProbe>(); }
};

class SkillsOnUnit : public ComponentUnitTest {
 protected:
  SkillsOnUnit() {
    Json document = unitframeworktest::UnitDocument(skillUnit);
    // Priority 4 differs from the template's 9, which shows where a skill's value came from. "Fly"
    // has no template and must add nothing.
    document["skills"] = Json::array({{{"name", "Probe"}, {"priority", 4}, {"culldown", 0.5}}, {{"name", "Fly"}}});
    // EXPECT and not ASSERT, because a constructor cannot hold the return statement that ASSERT
    // uses.
    EXPECT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    type->configUnitName = skillUnit;
    skills->skillTemplates.emplace_back(skilltest::Template<RoleProbe>("Probe", 9));
    commonData->unitSkillList = skills.get();
  }

  // Returns null unless exactly one skill was added and it is a RoleProbe, so a successful lookup
  // also shows that "Fly" was passed over.
  static RoleProbe* ProbeOf(UniUnit::Unit& unit) {
    UniUnit::SkillsController* controller = unit.skillsController();
    if (controller == nullptr || controller->skillsList().size() != 1) return nullptr;
    return dynamic_cast<RoleProbe*>(controller->skillsList()[0].get());
  }

  std::string skillUnit = unitframeworktest::TestUnitName("Skills");
  // The fixture owns the list and hands commonData the plain pointer, so the list must live as
  // long as units may use it.
  std::shared_ptr<UniUnit::UnitSkillList> skills = std::make_shared<UniUnit::UnitSkillList>();
};

TEST_F(SkillsOnUnit, EveryPeerAddsTheNamedSkillsAndStepsThemInItsOwnRole) {
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  CountingUnit* onServer = Spawn();
  ASSERT_NE(onServer, nullptr);
  // Gives the spawn a few frames to reach the client before its copy is looked up.
  StepFrames(3);
  auto* onClient = client.Copy<CountingUnit>(*onServer->gameObject());
  ASSERT_NE(onClient, nullptr);
  ASSERT_TRUE(AssembleAll({onServer, onClient}));

  for (CountingUnit* unit : {onServer, onClient}) {
    RoleProbe* probe = ProbeOf(*unit);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->skillName, "Probe");
    EXPECT_EQ(probe->gameObject(), unit->scriptRoot.get());
    EXPECT_EQ(probe->unit(), unit);
  }

  // Spawned in play: the skills start and are stepped.
  ASSERT_TRUE(StepUntil([&] { return ProbeOf(*onServer)->steps > 0 && ProbeOf(*onClient)->steps > 0; }, 30));
  for (CountingUnit* unit : {onServer, onClient}) {
    RoleProbe* probe = ProbeOf(*unit);
    EXPECT_TRUE(probe->configRead);
    EXPECT_EQ(probe->priority, 4) << "read from the unit's own document, not the template";
    EXPECT_FLOAT_EQ(probe->cullDownTime, 0.5f);
  }
  // The set-up already knows the role, before any step.
  EXPECT_TRUE(ProbeOf(*onServer)->serverAtInit);
  EXPECT_FALSE(ProbeOf(*onClient)->serverAtInit);
  EXPECT_TRUE(ProbeOf(*onServer)->serverAtStep);
  EXPECT_FALSE(ProbeOf(*onClient)->serverAtStep);
  // One line for each of the two units, the server's and the client's, as both peers log to the
  // same place.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Unit skills was loaded SUCCESSFULLY"), 2);
  EXPECT_EQ(logs().ErrorCount(), 0);

  // A parked unit's skills are not stepped at all.
  onServer->Deactivate();
  // Parking is asked for on the server and has to reach the client's copy, so both objects must be
  // off before the step counts are taken.
  ASSERT_TRUE(
      StepUntil([&] { return !onServer->scriptRoot->activeSelf() && !onClient->scriptRoot->activeSelf(); }, 30));
  const int serverSteps = ProbeOf(*onServer)->steps;
  const int clientSteps = ProbeOf(*onClient)->steps;
  StepFrames(20);
  EXPECT_EQ(ProbeOf(*onServer)->steps, serverSteps);
  EXPECT_EQ(ProbeOf(*onClient)->steps, clientSteps);

  // The client gets no call of its own; its growing count shows that the server's activation
  // reached it.
  onServer->Activate({1.f, 0.f, 1.f}, engine::math::Identity(), true);
  EXPECT_TRUE(StepUntil(
      [&] { return ProbeOf(*onServer)->steps > serverSteps && ProbeOf(*onClient)->steps > clientSteps; }, 30));
}

TEST_F(SkillsOnUnit, AHostsSkillsRunAsTheServer) {
  [[maybe_unused]] Peer host = StartHost();
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(AssembleAll({unit}));
  // The null check must come before the step count, because ProbeOf returns null while the skill
  // is not there.
  ASSERT_TRUE(StepUntil([&] { return ProbeOf(*unit) != nullptr && ProbeOf(*unit)->steps > 0; }, 30));
  EXPECT_TRUE(ProbeOf(*unit)->serverAtInit);
  EXPECT_TRUE(ProbeOf(*unit)->serverAtStep);
  // One line, where a server with a separate client gives two: a host has a single unit that
  // serves both roles.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Unit skills was loaded SUCCESSFULLY"), 1);
}

}  // namespace
