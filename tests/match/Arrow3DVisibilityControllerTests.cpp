// Where the direction arrow points: in a delivery match, once the lobby has closed, at the first
// enabled loading area while the player carries nothing and at the unloading area while he
// carries something; in any other match it stays hidden.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "foundations/MatchSelection.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/Arrow3DVisibilityController.h"
#include "match/ArrowController3D.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "rules/Arrangement.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"

namespace {

using engine::GameObject;
using Goal = Arrangement::Goal;

// Builds an arrow and some areas by hand, starts the visibility controller and then changes the
// shared state it follows: the goal in GameRules, the number of carried items and the lobby flag.
// The result is read off the arrow itself, as its target and the active state of its mesh. Areas
// and goal are in place before StartController runs. A change of the carried count has to act at
// once, since the tests step no frame after Carry.
class ArrowVisibilityTest : public testsupport::EngineTest {
 protected:
  ArrowVisibilityTest() {
    engine::Debug::SetConsoleOutput(false);
    GameObject* go = GameObject::Create("Arrow");
    // The object stays inactive until root and mesh are set, so the arrow does not wake with empty
    // fields.
    go->SetActive(false);
    GameObject* root = GameObject::Create("ArrowRoot", go->transform());
    arrow = go->AddComponent<ArrowController3D>();
    arrow->arrowRoot = root->transform();
    arrow->arrow = GameObject::Create("ArrowMesh", root->transform());
    go->SetActive(true);
  }

  template <class Area>
  GameObject* AddArea(const char* name, bool enabled = true, bool active = true) {
    GameObject* go = GameObject::Create(name);
    // Switches the component, while the line below switches the whole object; an area must have
    // both on to be pointed at.
    go->AddComponent<Area>()->SetEnabled(enabled);
    go->SetActive(active);
    return go;
  }
  // The rules of the match, none for a level that has not applied its own.
  static void SetGoal(std::optional<Goal> goal) {
    // Without a goal the rules stay as they are, so a test that walks through several goals has to
    // begin with the empty one.
    if (!goal) return;
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->Goal = *goal;
    PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
  }
  static void Carry(int items) {
    PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.SetValue(items);
  }
  void StartController() {
    // Each call adds one more controller object, and the frames after it give that controller time
    // to start.
    GameObject::Create("ArrowVisibility")->AddComponent<Arrow3DVisibilityController>();
    StepFrames(3);
  }
  GameObject* Target() const {
    engine::Transform* target = arrow->Target();
    return target != nullptr ? target->gameObject() : nullptr;
  }
  bool Shown() const { return arrow->arrow->activeSelf(); }

  ArrowController3D* arrow = nullptr;
  testsupport::MatchState _matchState;
};

TEST_F(ArrowVisibilityTest, PickingUpAndDeliveringTurnTheArrowBetweenTheAreas) {
  // This area and the next are decoys created ahead of the right one: the first has its component
  // off, the second its object. Taking simply the first area found would fail.
  AddArea<SupplyLoadingArea>("LoadingOff", false);
  AddArea<SupplyLoadingArea>("LoadingHidden", true, false);
  GameObject* loading = AddArea<SupplyLoadingArea>("Loading");
  GameObject* unloading = AddArea<SupplyUnloadingArea>("Unloading");
  SetGoal(Goal::DeliveredObjects);
  StartController();
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Target(), loading) << "the first area that is enabled and active";

  struct Move {
    int carried;
    GameObject* target;
  } moves[] = {{1, unloading}, {2, unloading}, {0, loading}, {1, unloading}, {-1, loading}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.carried);
    Carry(m.carried);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Target(), m.target);
  }
}

TEST_F(ArrowVisibilityTest, TheArrowWaitsForTheLobbyToClose) {
  GameObject* loading = AddArea<SupplyLoadingArea>("Loading");
  SetGoal(Goal::DeliveredObjects);
  MatchSelection::LobbyIsActive = true;
  StartController();
  // Many frames pass with the goal and an area ready, so only the lobby flag can be holding the
  // arrow back.
  StepFrames(30);
  EXPECT_FALSE(Shown());
  MatchSelection::LobbyIsActive = false;
  StepFrames(2);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Target(), loading);
}

TEST_F(ArrowVisibilityTest, OutsideDeliveryMatchesTheArrowNeverShows) {
  // The empty goal comes first, because SetGoal cannot take back a goal once it is set.
  const std::optional<Goal> goals[] = {std::nullopt, Goal::KillAll, Goal::KillBoss, Goal::Samples};
  AddArea<SupplyLoadingArea>("Loading");
  AddArea<SupplyUnloadingArea>("Unloading");
  for (const std::optional<Goal>& goal : goals) {
    SCOPED_TRACE(goal ? static_cast<int>(*goal) : -1);
    SetGoal(goal);
    StartController();
    for (int carried : {1, 0, 3}) {
      Carry(carried);
      EXPECT_FALSE(Shown());
      EXPECT_EQ(Target(), nullptr);
    }
  }
}

TEST_F(ArrowVisibilityTest, WithoutAnEnabledAreaOfTheKindTheArrowHides) {
  GameObject* loading = AddArea<SupplyLoadingArea>("Loading");
  GameObject* unloading = AddArea<SupplyUnloadingArea>("Unloading");
  SetGoal(Goal::DeliveredObjects);
  StartController();
  unloading->SetActive(false);
  // The changed count makes the controller search again, now with the unloading area gone.
  Carry(1);
  EXPECT_FALSE(Shown()) << "no delivery area to point at: not the loading one either";
  EXPECT_EQ(Target(), nullptr);
  Carry(0);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Target(), loading);
}

TEST_F(ArrowVisibilityTest, WithoutAnArrowTheSearchesDoNothing) {
  // After this the fixture's arrow pointer dangles, so Shown() and Target() cannot be used here
  // and the test looks at the error log alone.
  engine::DestroyImmediate(arrow->gameObject());
  AddArea<SupplyLoadingArea>("Loading");
  SetGoal(Goal::DeliveredObjects);
  StartController();
  Carry(1);
  Carry(0);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
