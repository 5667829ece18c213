/*
 * Checks which tutorial battle is started from the home base, in two layers. The first feeds plain
 * situations to Choose, which returns a battle number and an analytics event, with no scene
 * involved. The second goes through TryPlayTutorialLvl with a fake matchmaking service and follows
 * the result into the request, the saved keys and the recorded events. The service and the play
 * hook are static, so the fixture sets them up and clears them around each test.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/MapsConfig.h"
#include "flow/LoadScene.h"
#include "flow/MatchmakingStart.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"
#include "tests/support/AnalyticsFixture.h"
#include "tutorial/TutorialLevelLoader.h"

namespace {

using Tutorial::TutorialLevelStarter;
using Situation = TutorialLevelStarter::Situation;
using Choice = TutorialLevelStarter::Choice;

// A choice holds the battle number, 1 or 2, and the event to report. Number 0 starts nothing: its
// event is empty for a silent refusal, or names the battle whose content is missing.
struct ChoiceCase {
  const char* name;
  Situation situation;
  Choice choice;
};

// The two battles in game modes of their own unless a case says otherwise; everything present.
Situation Base() {
  // Unchanged, this is quick play with the first battle on offer: an empty gameMode stands for
  // quick play, and a filled one for a mode picked on the map.
  return {.hasRunner = true,
          .enteredSecond = false,
          .secondOpen = false,
          .gameMode = "",
          .firstGameMode = "Tutorial",
          .secondGameMode = "TutorialTwo",
          .firstDownloaded = true,
          .secondDownloaded = true};
}

// Each call starts from a fresh Base, so a case lists just the fields it changes and cannot affect
// another.
Situation With(std::function<void(Situation&)> change) {
  Situation s = Base();
  change(s);
  return s;
}

class TutorialBattleChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TutorialBattleChoiceTest, ChoosesTheBattleAndItsEvent) {
  EXPECT_EQ(TutorialLevelStarter::Choose(GetParam().situation), GetParam().choice);
}

// The event combines the way in with the battle. With secondOpen set and gameMode "TutorialTwo",
// the second battle is on offer, its mode matches, and the result is 2 with the MapWindow event
// for level 2.
INSTANTIATE_TEST_SUITE_P(
    Situations, TutorialBattleChoiceTest,
    ::testing::Values(ChoiceCase{"QuickPlayStartsTheFirst", Base(), {1, "GUI.FastPlay.TutorialLevel1"}},
                      ChoiceCase{"TheFirstsModeOnTheMapStartsTheFirst",
                                 With([](Situation& s) { s.gameMode = "Tutorial"; }),
                                 {1, "GUI.MapWindow.TutorialLevel1"}},
                      ChoiceCase{"QuickPlayWithTheSecondOpenStartsTheSecond",
                                 With([](Situation& s) { s.secondOpen = true; }),
                                 {2, "GUI.FastPlay.TutorialLevel2"}},
                      ChoiceCase{"TheSecondsModeOnTheMapStartsTheSecond",
                                 With([](Situation& s) {
                                   s.secondOpen = true;
                                   s.gameMode = "TutorialTwo";
                                 }),
                                 {2, "GUI.MapWindow.TutorialLevel2"}},
                      ChoiceCase{"TheFirstsModeWithTheSecondOpenStartsNothing",
                                 With([](Situation& s) {
                                   // Once the second battle is open it replaces the first as the
                                   // one on offer. The picked mode "Tutorial" is then compared
                                   // with "TutorialTwo", so nothing starts.
                                   s.secondOpen = true;
                                   s.gameMode = "Tutorial";
                                 }),
                                 {0, ""}},
                      ChoiceCase{"TheFirstsModeWithTheSecondOpenInTheSameModeStartsTheSecond",
                                 With([](Situation& s) {
                                   // When both battles share a mode, the same pick does match the
                                   // one on offer, and the second starts.
                                   s.secondOpen = true;
                                   s.secondGameMode = "Tutorial";
                                   s.gameMode = "Tutorial";
                                 }),
                                 {2, "GUI.MapWindow.TutorialLevel2"}},
                      ChoiceCase{"AnotherModeStartsNothingWithTheSecondClosed",
                                 With([](Situation& s) { s.gameMode = "Clearing"; }),
                                 {0, ""}},
                      ChoiceCase{"AnotherModeStartsNothingWithTheSecondOpen",
                                 With([](Situation& s) {
                                   s.secondOpen = true;
                                   s.gameMode = "Clearing";
                                 }),
                                 {0, ""}},
                      ChoiceCase{"TheSecondsModeWhileItIsClosedStartsNothing",
                                 With([](Situation& s) { s.gameMode = "TutorialTwo"; }),
                                 {0, ""}},
                      ChoiceCase{"NoRunnerNoBattle", With([](Situation& s) { s.hasRunner = false; }), {0, ""}},
                      ChoiceCase{"TheSecondEnteredNoBattle",
                                 With([](Situation& s) {
                                   // Having entered the second outweighs its being open. With
                                   // secondOpen alone, quick play would give 2.
                                   s.enteredSecond = true;
                                   s.secondOpen = true;
                                 }),
                                 {0, ""}},
                      ChoiceCase{"TheFirstsContentMissing",
                                 With([](Situation& s) { s.firstDownloaded = false; }),
                                 {0, "GUI.TutorialLevel1.DLCIsNotDownloaded"}},
                      ChoiceCase{"TheSecondsContentMissing",
                                 With([](Situation& s) {
                                   // The first battle's content is present here, yet there is no
                                   // fallback to it: the choice is 0 with the second's event.
                                   s.secondOpen = true;
                                   s.secondDownloaded = false;
                                 }),
                                 {0, "GUI.TutorialLevel2.DLCIsNotDownloaded"}},
                      // The second's content does not hold back the first.
                      ChoiceCase{"TheFirstWithTheSecondsContentMissing",
                                 With([](Situation& s) { s.secondDownloaded = false; }),
                                 {1, "GUI.FastPlay.TutorialLevel1"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Matchmaking that records what it is asked and finds no match.
class RecordingMatchmaking final : public MatchmakingStart {
 public:
  std::vector<Request> requests;
  engine::Task<bool> Ping() override { return engine::FromResult(true); }
  engine::Task<Reply> StartGame(Request request) override {
    requests.push_back(request);
    // The reply is ready at once and reports failure, so a start ends without loading a battle
    // scene. That lets the tests look at what was saved before any match existed.
    return engine::FromResult(Reply{.Success = false, .Result = "ServerNotFound"});
  }
  // Doing nothing here keeps a failed start from going on to an offline game.
  void PlayOfflineAfterFailedStart(std::function<void()>) override {}
};

// The home base's situation: the catalogue's tutorial scenes, a player with no tutorial keys,
// a tutorial runner in the scene.
class TutorialBattleStartTest : public testsupport::AnalyticsTest {
 protected:
  TutorialBattleStartTest() {
    // The static pointer refers to a member of this fixture. The destructor clears it before the
    // member is destroyed, so it does not dangle into the next test.
    MatchmakingStart::Service = &matchmaking;
    LoadScene::CurrentScene.clear();
    // The builders are empty: the flow can find these scenes by name, but loading one creates no
    // objects.
    for (const char* name : {"StartScene", "LoadingScene", "Lobby", "LVL_BASE"}) {
      engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
    }
    engine::GameObject* keep = engine::GameObject::Create("Kept");
    // The catalogue must outlive scene changes. The runner below is not kept this way and belongs
    // to the scene it was made in.
    engine::DontDestroyOnLoad(keep);
    maps = keep->AddComponent<MapsConfig>();
    maps->SystemScenes.LevelBase = "LVL_BASE";
    maps->SystemScenes.Tutorial1 = {"LVL_TUTORIAL_1", "Tutorial", "Tutorial", "Tutorial1"};
    maps->SystemScenes.Tutorial2 = {"LVL_TUTORIAL_2", "Tutorial", "Tutorial", "Tutorial2"};
    maps->SystemScenes.TutorialMP = {"LVL_TUTORIAL_MP", "Tutorial", "Tutorial", "TutorialMP"};
    runner = engine::GameObject::Create("Tutorial")->AddComponent<Tutorial::TutorialManager>();
    TutorialLevelStarter::Install();
  }
  ~TutorialBattleStartTest() override {
    MatchmakingStart::Service = nullptr;
    TutorialLevelLoader::Play = nullptr;
    LoadScene::CurrentScene.clear();
  }

  // Returns a copy in the set's own order, so a test can compare the whole content at once, and an
  // unexpected or repeated key fails the comparison.
  std::vector<std::string> Keys() {
    const OrderedKeySet& keys = PlayerDataController::Instanse()->TutorialMainState.Value();
    return {keys.begin(), keys.end()};
  }

  RecordingMatchmaking matchmaking;
  MapsConfig* maps = nullptr;
  Tutorial::TutorialManager* runner = nullptr;
};

TEST_F(TutorialBattleStartTest, QuickPlayAsksMatchmakingForTheFirstBattleAndCountsItEnteredEvenWhenNoMatchIsFound) {
  EXPECT_TRUE(TutorialLevelLoader().TryPlayTutorialLvl(""));
  // The call above has already answered true; the request to matchmaking follows over the next
  // frames.
  StepFrames(3);
  ASSERT_EQ(matchmaking.requests.size(), 1u);
  const MatchmakingStart::Request& request = matchmaking.requests.front();
  ASSERT_EQ(request.Levels.size(), 1u);
  EXPECT_EQ(request.Levels.front().Scene, "LVL_TUTORIAL_1");
  EXPECT_EQ(request.Levels.front().Scenario, "Tutorial1");
  EXPECT_FALSE(request.AllowConnectionToAnyMatch);
  EXPECT_EQ(request.PlayersGroup, static_cast<std::uint64_t>(MatchPlayersGroup::Tutorial));
  // The key is there although the reply was a failure, so a battle counts as entered when it is
  // asked for and not when a match is found.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"TutorialMPLevel1"}));
  ASSERT_FALSE(first->names().empty());
  EXPECT_EQ(first->names().front(), "GUI.FastPlay.TutorialLevel1");

  // The key is held but the second battle is not open yet: quick play starts the first again.
  EXPECT_TRUE(TutorialLevelLoader().TryPlayTutorialLvl(""));
  StepFrames(3);
  EXPECT_EQ(matchmaking.requests.size(), 2u);
  // A second request has gone out, but the key is still held once: entering again adds no
  // duplicate.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"TutorialMPLevel1"}));
}

TEST_F(TutorialBattleStartTest, MissingContentReportsAndSavesNothing) {
  MapsConfig::Mission mission;
  mission.Name = "Tutorial1";
  mission.Scene = "LVL_TUTORIAL_1";
  // The mission has the first battle's scene name and lists a bundle that this test never
  // provides, which is what makes the content count as missing. The other tests leave Chapters
  // empty and are not held back.
  mission.DLCList = {"tutorial_bundle"};
  maps->Chapters = {{.Name = std::string(MapsConfig::SystemChapterName), .Missions = {mission}}};
  EXPECT_FALSE(TutorialLevelLoader().TryPlayTutorialLvl(""));
  StepFrames(3);
  EXPECT_TRUE(matchmaking.requests.empty());
  EXPECT_TRUE(Keys().empty());
  ASSERT_FALSE(first->names().empty());
  EXPECT_EQ(first->names().back(), "GUI.TutorialLevel1.DLCIsNotDownloaded");
}

TEST_F(TutorialBattleStartTest, NoBattleOnceTheSecondWasEnteredOrWithoutARunner) {
  PlayerDataController::Instanse()->TutorialMainState.MutableValue().Add("TutorialMPLevel2");
  EXPECT_FALSE(TutorialLevelLoader().TryPlayTutorialLvl(""));
  // The key is removed so that the second refusal can come from nothing but the absent runner.
  PlayerDataController::Instanse()->TutorialMainState.MutableValue().Clear();
  engine::Destroy(runner->gameObject());
  engine::SceneManager::RegisterScene("Elsewhere", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("Elsewhere");
  // The destruction and the scene change take effect with this frame. The assertion after it
  // confirms the precondition, since a surviving runner would make the next check meaningless.
  Step();
  ASSERT_EQ(Tutorial::TutorialManager::Instance(), nullptr);
  EXPECT_FALSE(TutorialLevelLoader().TryPlayTutorialLvl(""));
  StepFrames(3);
  EXPECT_TRUE(matchmaking.requests.empty());
  // Both refusals are silent, unlike missing content, which reports an event.
  EXPECT_TRUE(first->names().empty());
}

}  // namespace
