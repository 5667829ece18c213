// A level scene keeps the selected arrangement, drops the others and numbers its networked
// objects the same way on every peer.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundations/MatchSelection.h"
#include "match/GameModeManager.h"
#include "match/GlobalGameState.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "rules/Arrangement.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"

namespace {

class GameModeManagerTest : public testsupport::EngineTest {
 protected:
  GameModeManagerTest() {
    // Manager
    //   Arrangement A (identity)        mode "Boss"
    //     Deep (identity)
    //       Deeper (identity)
    //   Arrangement B (identity)        mode "Samples"
    //     Inside B (identity)
    //   Second (identity)
    level = engine::GameObject::CreateTemplate("Level");
    // The level stays a template, so that Load can make several copies of it and the arrangements
    // are dropped from a copy, not from the original.
    level->AddComponent<GameModeManager>();
    auto* a = Child(level, "Arrangement A", true);
    auto* arrangementA = a->AddComponent<Arrangement>();
    arrangementA->GameMode = "Boss";
    // The default scenarios differ, so a test can tell an arrangement's own value from one written
    // by the selection.
    arrangementA->DefaultScenario = "boss-default";
    Child(Child(a, "Deep", true), "Deeper", true);
    auto* b = Child(level, "Arrangement B", true);
    auto* arrangementB = b->AddComponent<Arrangement>();
    arrangementB->GameMode = "Samples";
    arrangementB->DefaultScenario = "samples-default";
    Child(b, "Inside B", true);
    auto* second = Child(level, "Second", true);
    // Child already gave this object an identity, so it now has two. They must share one number:
    // the expected ids go from 4 here straight to 5 for the global state. It belongs to no
    // arrangement and so stays whichever one is kept.
    second->AddComponent<engine::NetworkIdentity>();
  }
  ~GameModeManagerTest() override { engine::DestroyImmediate(level); }
  static engine::GameObject* Child(engine::GameObject* parent, const std::string& name, bool identity) {
    auto* child = engine::GameObject::CreateTemplate(name);
    // Siblings keep the order in which they are parented, and both the choice of the first
    // arrangement and the numbering depend on it.
    child->transform()->SetParent(parent->transform());
    if (identity) child->AddComponent<engine::NetworkIdentity>();
    return child;
  }
  // One peer's copy of the level, woken and started.
  engine::GameObject* Load() {
    engine::GameObject* copy = engine::Instantiate(level);
    Step();
    return copy;
  }
  // Object name -> first identity's scene id, over the copy's hierarchy.
  static std::map<std::string, std::uint32_t> SceneIds(engine::GameObject* copy) {
    std::map<std::string, std::uint32_t> ids;
    GameModeManager::InitializeHierarchy<engine::NetworkIdentity>(
        copy->transform(), [&ids](engine::NetworkIdentity* id) { ids[id->gameObject()->name()] = id->sceneId(); });
    return ids;
  }
  static std::vector<std::string> Arrangements(engine::GameObject* copy) {
    std::vector<std::string> names;
    // The helper yields an object once even when it carries two arrangements, so the names count
    // objects and not components.
    for (Arrangement* a : GameModeManager::GetAllChildrensHierarchy<Arrangement>(copy->transform())) {
      names.push_back(a->gameObject()->name());
    }
    return names;
  }

  engine::GameObject* level = nullptr;
  testsupport::MatchState _matchState;
};

TEST_F(GameModeManagerTest, TheSelectedArrangementStaysAndGetsTheSelectedScenario) {
  MatchSelection::CurrentArrangement = "Arrangement B";
  MatchSelection::CurrentGamemode = "Samples";
  MatchSelection::CurrentScenario = "0";  // a simple load's scenario
  engine::GameObject* copy = Load();
  EXPECT_EQ(Arrangements(copy), std::vector<std::string>{"Arrangement B"});
  auto* kept = GameModeManager::GetFirstHierarchy<Arrangement>(copy->transform());
  ASSERT_NE(kept, nullptr);
  // The selected scenario has replaced "samples-default", the value from the template.
  EXPECT_EQ(kept->DefaultScenario, "0");
  // A selection that matches the level is left as it was, unlike in the next test.
  EXPECT_EQ(MatchSelection::CurrentArrangement, "Arrangement B");
  EXPECT_EQ(MatchSelection::CurrentGamemode, "Samples");
}

TEST_F(GameModeManagerTest, AnUnknownArrangementKeepsTheFirstAndRewritesTheSelection) {
  // No arrangement has this name, and neither has the mode "Clearing". Falling back to the first
  // one must therefore rewrite both name and mode, or the selection would describe something the
  // level does not hold.
  MatchSelection::CurrentArrangement = "Arrangement Z";
  MatchSelection::CurrentGamemode = "Clearing";
  engine::GameObject* copy = Load();
  EXPECT_EQ(Arrangements(copy), std::vector<std::string>{"Arrangement A"});
  EXPECT_EQ(MatchSelection::CurrentArrangement, "Arrangement A");
  EXPECT_EQ(MatchSelection::CurrentGamemode, "Boss");
  EXPECT_EQ(GameModeManager::GetFirstHierarchy<Arrangement>(copy->transform())->DefaultScenario, "boss-default")
      << "an empty scenario leaves the arrangement's own default";
}

TEST_F(GameModeManagerTest, EveryPeerGivesTheSameObjectsTheSameSceneIds) {
  MatchSelection::CurrentArrangement = "Arrangement A";
  engine::GameObject* server = Load();
  // This has to be read between the two loads, because the second one replaces the instance.
  GlobalGameState* serverState = GlobalGameState::Instance();
  // The second load of the same level plays the other peer; its numbering must start again at 1
  // and not go on from the server's.
  engine::GameObject* client = Load();
  ASSERT_NE(serverState, nullptr);
  EXPECT_NE(GlobalGameState::Instance(), serverState) << "each load makes its own global state";

  std::map<std::string, std::uint32_t> ids = SceneIds(server);
  EXPECT_EQ(ids, SceneIds(client));
  // Depth first: the first branch is numbered before the second child, and the removed
  // arrangement's objects take no number.
  std::map<std::string, std::uint32_t> expected{
      {"Arrangement A", 1}, {"Deep", 2}, {"Deeper", 3}, {"Second", 4}, {"[GlobalGameState]", 5}};
  // The kept branch takes 1 to 3. Arrangement B and its child are gone before the numbering, so
  // Second gets 4 and not 6, and the global state, which the load itself makes, comes last.
  EXPECT_EQ(ids, expected);
}

TEST_F(GameModeManagerTest, AnObjectWithTwoArrangementsCountsOnce) {
  // Child 0 is Arrangement A, the first one parented. The component added here comes after its
  // "Boss" arrangement and must be there before Load copies the level.
  auto* a = level->transform()->GetChild(0)->gameObject();
  a->AddComponent<Arrangement>()->GameMode = "Supplies";
  MatchSelection::CurrentArrangement = "Arrangement Z";
  engine::GameObject* copy = Load();
  EXPECT_EQ(Arrangements(copy), std::vector<std::string>{"Arrangement A"});
  EXPECT_EQ(MatchSelection::CurrentGamemode, "Boss") << "the object's first arrangement";
  // Dropping the other arrangements works on whole objects, so the second component of the kept
  // one survives.
  EXPECT_EQ(copy->transform()->GetChild(0)->gameObject()->GetComponents<Arrangement>().size(), 2u)
      << "the kept object keeps both";
}

}  // namespace
