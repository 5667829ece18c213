// The task views over a live task engine on the manual clock: the bar's lines and dividers
// rebuilt on every change of the list, the alert icon, and the task window opened through the
// window manager with its cards' progress, rewards, entrances and claims (plain, after a video
// watched, skipped or failed, and the loot box), pressed as a player's touch.

#include "tasks/TaskViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "economy/AdsManager.h"
#include "flow/BaseLevel.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/services/Advertising.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tasks/PlayerTaskEngine.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/tasks/MemoryTaskStore.h"
#include "ui/ClientWindows.h"
#include "ui/UIManager.h"

namespace {

using Template = PlayerConfig::PlayerTaskDataItem;
using Progress = PlayerConfig::Progress;

// Builds a task template whose ranges have equal ends, so the target and the rewards are exact
// numbers instead of draws. Make("complete_zombie_kills", 1) gives target 5, 100 coins, 20
// experience and a video factor of 2, with the tags name_complete_zombie_kills and
// descr_complete_zombie_kills, for which the fixture registers texts.
Template Make(std::string type, int order, int target = 5, int money = 100, int xp = 20) {
  Template item;
  // The parameter is moved from here, so the tags below are built from item.type.
  item.type = std::move(type);
  // Levels 1 to 99 take in the fixture's player, who is at level 3; the order decides which task
  // comes first.
  item.unlockConditions = {.level = {.min = 1, .max = 99}, .order = order};
  item.progressRange = {.startValue = 0, .targetRange = {.min = target, .max = target}};
  item.rewardRange = {.money = {.min = money, .max = money}, .xp = {.min = xp, .max = xp}, .adMultiplier = 2.f};
  item.localization = {.nameTag = "name_" + item.type, .descrTag = "descr_" + item.type};
  return item;
}

// Player data with a switch for the gold status, which is held as an expiry time and not as a
// flag.
class StatusStore : public EmptyPlayerDataConroller {
 public:
  void SetGold(bool gold) {
    // Gold lasts an hour of the real system clock, far longer than a test runs; without gold the
    // expiry is the clock's epoch, long past.
    GoldStatusExpiration =
        gold ? std::chrono::system_clock::now() + std::chrono::hours(1) : std::chrono::system_clock::time_point{};
  }
};

// Builds the scene, texts, player and rules in its constructor but leaves the task engine to
// StartEngine, so a test can first change the templates, the gold status or the stored document.
// Views are made last, by BuildBar or Open. Rewards end up in queue and claims in store, where the
// tests read them.
class TaskViewsTest : public testsupport::AnalyticsTest {
 protected:
  TaskViewsTest() {
    engine::Debug::SetConsoleOutput(false);
    // A fixed seed makes the random waits, such as the marker's rest, the same on each run.
    engine::Random::Generator().seed(11);
    engine::Canvas::SetScreenSize({1920.f, 1080.f});
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    UIManager::RegisterTemplates();
    ClientWindows::RegisterTemplates();
    TaskViews::RegisterTemplates();
    // The texts are one key|text pair per line. The {x} in a description gives way to the task's
    // target, so a target of 5 reads "Kill 5 zombies".
    Localization::Instanse()->Rewrite(
        "name_complete_zombie_kills|Kill zombies\ndescr_complete_zombie_kills|Kill {x} zombies\n"
        "name_enter_your_name|Enter your name\ndescr_enter_your_name|Pick a name\n"
        "name_complete_missions|Complete missions\ndescr_complete_missions|Complete {x} missions\n"
        "LobbyWindow.Reward|Reward\n");
    engine::GameObject* holder = engine::GameObject::Create("Managers");
    player = holder->AddComponent<StatusStore>();
    // Level 3 lies within the unlock range that Make writes.
    player->ExperienceData.SetValue(RPGController::ExperienceData{.level = 3});
    config = holder->AddComponent<PlayerConfig>();
    // The rules are set here: nothing is loaded from a mirror.
    config->SetEnabled(false);
    // The task data is optional and must be created before its settings are written.
    config->playerTaskData.emplace();
    config->playerTaskData->settings.tasksCount = {.min = 1, .max = 3};
    // The hook is static and captures this fixture, so it must be cleared before the fixture goes.
    // It stands in for the level's own handling and keeps the rewards as they arrive, loot box
    // flag included.
    BaseLevel::AwardPlayer = [this](PlayerConfig::RewardType type, PlayerConfig::Reward reward, bool lootbox, int id) {
      queue.AddReward({.type = type, .id = id, .reward = reward, .showLootbox = lootbox});
    };
  }
  // Undoes the static state the constructor set: the hook, which would otherwise point at a
  // destroyed fixture, the registered resources and the console switch.
  ~TaskViewsTest() override {
    BaseLevel::AwardPlayer = nullptr;
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // The engine past its first sync, with the tutorial tasks given.
  void StartEngine(std::vector<Template> tutorial) {
    // The templates are in place before the engine exists, and the store is handed over before the
    // first Step. The loaded event is raised by hand because the disabled config loads nothing,
    // and one more frame lets the engine act on it.
    config->playerTaskData->tutorial = std::move(tutorial);
    tasks = engine::GameObject::Create("Tasks")->AddComponent<PlayerTaskEngine>();
    tasks->store = store;
    Step();
    config->onConfigLoaded.Invoke();
    Step();
  }
  // Gives the engine's own live task, so changes such as SetTaskWatched reach the engine.
  // StartEngine must have run. A missing type throws, which fails the test at once; the reference
  // should not be kept past a claim, which removes the task.
  PlayerConfig::ActiveTask& Task(const std::string& type) {
    for (const auto& task : tasks->activeTasks()) {
      if (task->type == type) return *task;
    }
    throw std::logic_error("no task " + type);
  }
  // Past the engine's next sync.
  void Sync() { StepFrames(6, 0.25f); }
  // Reports kills one at a time, as play does. The views are checked after a Sync, since a
  // finished task is redrawn at the engine's sync and not at the kill.
  void Kill(int count) {
    for (int i = 0; i < count; ++i) tasks->OnZombieKilled();
  }

  // Puts the bar and its button under a HUD canvas and runs two frames before anything is read.
  // The alert built alongside stays reachable through views.
  PlayerTaskBarViewController* BuildBar() {
    engine::GameObject* hud = engine::GameObject::Create("HUD");
    hud->AddComponent<engine::Canvas>();
    engine::GameObject* button = engine::GameObject::Create("TasksButton", hud->transform());
    auto* tasksButton = button->AddComponent<engine::Button>();
    views = TaskViews::BuildBaseViews(*hud, tasksButton);
    StepFrames(2);
    return views.bar;
  }

  // Keeps the window's task in closed, so a test can see that it completes when the window closes;
  // a second call replaces it. The frames run here are few enough that the cards are still waiting
  // for their entrance. Null means that no task window is found.
  PlayerTaskWindowViewController* Open() {
    closed = UIManager::PlayerTasks();
    StepFrames(4);
    return ClientWindows::Find<PlayerTaskWindowViewController>();
  }
  // The window's cards in list order, with emptied references left out.
  static std::vector<PlayerTaskWindowItem*> Cards(const PlayerTaskWindowViewController& window) {
    std::vector<PlayerTaskWindowItem*> cards;
    for (const auto& item : window.taskbarItemsList) {
      if (item) cards.push_back(dynamic_cast<PlayerTaskWindowItem*>(item.get()));
    }
    return cards;
  }
  // Finds a card by its task's type, passing over cards without a task; null when there is none.
  static PlayerTaskWindowItem* Card(const PlayerTaskWindowViewController& window, const std::string& type) {
    for (PlayerTaskWindowItem* card : Cards(window)) {
      if (card->task && card->task->type == type) return card;
    }
    return nullptr;
  }
  // The bar's line texts from top to bottom of the list. Items of another type fail the cast and
  // are left out.
  static std::vector<std::string> Names(const AbstractTaskViewController& view) {
    std::vector<std::string> names;
    for (const auto& item : view.taskbarItemsList) {
      if (auto* line = dynamic_cast<PlayerTaskBarItem*>(item.get())) names.push_back(line->taskName->text);
    }
    return names;
  }
  // True when the object and its parents are active, so a part under a hidden root counts as
  // hidden. A missing object also gives false.
  static bool Shown(const engine::Ref<engine::GameObject>& object) { return object && object->activeInHierarchy(); }
  static bool Shown(const engine::Component* part) {
    return part != nullptr && part->gameObject()->activeInHierarchy();
  }
  // Past the card's entrance (100 ms, the order's wait and its animation).
  void Settle() { StepFrames(40, 0.05f); }
  // Five kills synced, then the task window open with its cards in view: the kill task's card,
  // or null.
  PlayerTaskWindowItem* OpenAfterKills() {
    // Five kills meet Make's default target exactly. They are synced before the window opens
    // because an open window keeps the cards it was built with.
    Kill(5);
    Sync();
    PlayerTaskWindowViewController* window = Open();
    if (window == nullptr) return nullptr;
    Settle();
    return Card(*window, "complete_zombie_kills");
  }

  StatusStore* player = nullptr;
  PlayerConfig* config = nullptr;
  // Shared with the engine, so a test can prepare the stored document before the start and read
  // the claims afterwards.
  std::shared_ptr<testsupport::MemoryTaskStore> store = std::make_shared<testsupport::MemoryTaskStore>();
  PlayerTaskEngine* tasks = nullptr;
  // Filled by the AwardPlayer hook.
  PlayerConfig::RewardQueue queue;
  TaskViews::BaseViews views;
  // The task of the window last opened through Open.
  engine::Task<void> closed;
};

// ---------------------------------------------------------------- the bar and the alert

TEST_F(TaskViewsTest, TheBarFollowsTheEnginesListWithADividerBetweenLines) {
  StartEngine({Make("complete_zombie_kills", 1), Make("enter_your_name", 2)});
  PlayerTaskBarViewController* bar = BuildBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Names(*bar), (std::vector<std::string>{"Kill zombies", "Enter your name"}));
  EXPECT_EQ(bar->dividersList.size(), 1u) << "two lines, one divider";
  EXPECT_FALSE(Shown(bar->donor.get())) << "the template line is hidden";
  // With lines to show, the bar is opaque and takes touches; the end of this test checks the
  // opposite state.
  EXPECT_EQ(bar->cg->alpha(), 1.f);
  EXPECT_TRUE(bar->cg->blocksRaycasts());
  EXPECT_EQ(AbstractTaskViewController::completedTasksCount, 0);
  auto* kills = dynamic_cast<PlayerTaskBarItem*>(bar->taskbarItemsList.front().get());
  EXPECT_EQ(kills->marker->spriteName(), kills->incompleteSpriteName);
  EXPECT_FALSE(kills->playerTaskMarkerAnimationController->enabled());

  // A finished task is redrawn at the engine's next sync: first in the list, marked and shaking.
  Kill(5);
  Sync();
  ASSERT_EQ(bar->taskbarItemsList.size(), 2u);
  // The bar rebuilds its lines on a change, so the line is fetched again and the earlier pointer
  // is no longer used.
  auto* done = dynamic_cast<PlayerTaskBarItem*>(bar->taskbarItemsList.front().get());
  EXPECT_EQ(done->taskName->text, "Kill zombies");
  EXPECT_EQ(done->marker->spriteName(), done->completeSpriteName);
  EXPECT_EQ(done->taskName->color(), done->completeColor);
  EXPECT_TRUE(done->playerTaskMarkerAnimationController->enabled());
  EXPECT_EQ(AbstractTaskViewController::completedTasksCount, 1);
  EXPECT_EQ(views.alert->alertImage->spriteName(), views.alert->completedAlertSpriteName);

  // One task left: no divider; none: the bar is hidden and lets touches through.
  Task("complete_zombie_kills").ClaimReward(false);
  StepFrames(2);
  EXPECT_EQ(Names(*bar), std::vector<std::string>{"Enter your name"});
  EXPECT_TRUE(bar->dividersList.empty());
  // The template list is emptied before the last claim, so there is nothing from which the engine
  // could give a new task and the bar really runs empty.
  config->playerTaskData->tutorial.clear();
  Task("enter_your_name").ClaimReward(false);
  StepFrames(2);
  EXPECT_TRUE(bar->taskbarItemsList.empty());
  EXPECT_EQ(bar->cg->alpha(), 0.f);
  EXPECT_FALSE(bar->cg->blocksRaycasts());
  EXPECT_FALSE(bar->cg->interactable());
}

// StartEngine is not called here. The update event is static, so it can be raised without an
// engine, and the bar must still come through the redraw empty.
TEST_F(TaskViewsTest, ViewsStayEmptyWithoutATaskEngine) {
  PlayerTaskBarViewController* bar = BuildBar();
  StepFrames(5);
  EXPECT_TRUE(bar->taskbarItemsList.empty());
  PlayerTaskEngine::onUpdateTasks.Invoke();
  EXPECT_TRUE(bar->taskbarItemsList.empty());
  EXPECT_EQ(bar->cg->alpha(), 0.f);
}

TEST_F(TaskViewsTest, ATaskWithoutTemplateIsLeftOutWithOneLineAndTheOthersAreShown) {
  // The stored document holds two tasks, but the config below knows a template for just one of
  // them.
  store->document.activeTasks =
      nlohmann::json::array({PlayerConfig::ActiveTask{.type = "gone", .progress = {.targetValue = 3}},
                             PlayerConfig::ActiveTask{.type = "enter_your_name", .progress = {.targetValue = 1}}});
  StartEngine({Make("enter_your_name", 1)});
  PlayerTaskBarViewController* bar = BuildBar();
  EXPECT_EQ(Names(*bar), std::vector<std::string>{"Enter your name"});
  // Exactly one line is expected, so an error written again on a further redraw would fail the
  // test.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "The task gone has no template"), 1);
}

TEST_F(TaskViewsTest, TheBarsButtonOpensTheTaskWindowAndTheWindowMarksItsTasksSeen) {
  StartEngine({Make("complete_zombie_kills", 1)});
  BuildBar();
  // The task is unfinished and not yet seen, which gives the new-task icon.
  EXPECT_EQ(views.alert->alertImage->spriteName(), views.alert->newTaskAlertSpriteName);
  ASSERT_TRUE(ClientWindows::Click(*views.bar->button));
  StepFrames(4);
  PlayerTaskWindowViewController* window = ClientWindows::Find<PlayerTaskWindowViewController>();
  ASSERT_NE(window, nullptr);
  // A card marks its task seen in the course of its entrance, so the entrance has to play before
  // the flag is read.
  Settle();
  EXPECT_FALSE(Task("complete_zombie_kills").IsNewTask());
  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "Back"));
  StepFrames(2);
  EXPECT_EQ(ClientWindows::Find<PlayerTaskWindowViewController>(), nullptr);
  // The remaining task is neither new nor finished, so the alert has no icon to show.
  EXPECT_EQ(views.alert->alertImage->spriteName(), "") << "closing the window redraws the alert";
}

// A finished task's marker rests 2.25 to 3.75 s, jitters 50 times within the amplitude around
// its rest, is back at rest when the shake ends and starts again; disabled, it stays put.
TEST_F(TaskViewsTest, TheMarkerShakesAroundItsRestWhileEnabled) {
  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* object = engine::GameObject::Create("Marker", canvas->transform());
  auto* rect = engine::RectTransform::Ensure(*object);
  rect->SetAnchoredPosition({40.f, 20.f});
  // The object stays inactive until the rect and both listeners are set, so the shake cannot begin
  // half configured or start unheard.
  object->SetActive(false);
  auto* shake = object->AddComponent<PlayerTaskMarkerAnimationController>();
  shake->rect = rect;
  shake->animateAnchoredPos = true;
  std::vector<float> starts, ends;
  // Advanced after each Step and read by the listeners through a reference, so an event is stamped
  // with the time at which its frame began, up to 0.01 s early. The 0.02 s margins below cover
  // this.
  float clock = 0.f;
  shake->onAnimationStart.Add([&] { starts.push_back(clock); });
  shake->onAnimationEnd.Add([&] { ends.push_back(clock); });
  object->SetActive(true);
  float farthest = 0.f;
  // The second start comes after 5.5 s at the earliest: 2.25 of rest, 1 of shaking and 2.25 of
  // rest.
  for (; clock < 9.f; clock += 0.01f) {
    Step(0.01f);
    const engine::Vector2 offset = rect->anchoredPosition() - engine::Vector2(40.f, 20.f);
    farthest = std::max({farthest, std::abs(offset.x), std::abs(offset.y)});
    // As many ends as starts means that no shake is running, and the position must then be exactly
    // the rest, with no drift left over from the jitter.
    if (!ends.empty() && ends.size() == starts.size()) {
      EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(40.f, 20.f)) << "at rest between shakes";
    }
  }
  ASSERT_GE(starts.size(), 2u);
  ASSERT_GE(ends.size(), 1u);
  EXPECT_GE(starts[0], 2.25f - 0.02f);
  EXPECT_LE(starts[0], 3.75f + 0.02f);
  // Fifty steps of 20 ms of game time, each ended on a frame: at least the second, and less than
  // two at 100 frames a second.
  EXPECT_GE(ends[0] - starts[0], 1.f - 0.02f);
  EXPECT_LT(ends[0] - starts[0], 2.f);
  EXPECT_GT(farthest, 1.f) << "it moved";
  EXPECT_LE(farthest, 10.f + 1e-3f) << "within the amplitude";

  // The 6 s that follow are longer than the longest rest of 3.75 s, so a shake still pending would
  // have shown itself.
  shake->SetEnabled(false);
  const engine::Vector2 stopped = rect->anchoredPosition();
  StepFrames(300, 0.02f);
  EXPECT_EQ(rect->anchoredPosition(), stopped);
}

TEST_F(TaskViewsTest, TheRimFlashesForItsDurationAndEndsInItsDefaultColour) {
  auto* rim = engine::GameObject::Create("Rim")->AddComponent<PlayerTaskBarRimAnimationController>();
  rim->image = rim->gameObject()->AddComponent<engine::Image>();
  // Set explicitly so that the frame counts below are measured against a known half second.
  rim->duration = 0.5f;
  rim->StartAnimation();
  EXPECT_EQ(rim->image->color(), rim->activeColor);
  StepFrames(20, 0.02f);
  EXPECT_EQ(rim->image->color(), rim->activeColor) << "0.4 s of 0.5";
  // Brings the total to 0.6 s, past the duration.
  StepFrames(10, 0.02f);
  EXPECT_EQ(rim->image->color(), rim->defaultColor);
  rim->StartAnimation();
  // Ended by hand, the rim takes its default colour at once, without waiting for a frame. The 0.6
  // s after it outlast the duration, so leftovers of the flash would be seen.
  rim->EndAnimation();
  EXPECT_EQ(rim->image->color(), rim->defaultColor);
  StepFrames(30, 0.02f);
  EXPECT_EQ(rim->image->color(), rim->defaultColor) << "an ended flash does not come back";
}

// The alert pops in on every change: from nothing, after 1 s, to full size in 0.5 s.
TEST_F(TaskViewsTest, TheAlertPopsInAfterEachChange) {
  StartEngine({Make("complete_zombie_kills", 1)});
  BuildBar();
  // Two seconds, more than the 1.5 s of the first pop-in, so the icon starts from full size.
  StepFrames(80, 0.025f);
  engine::Transform* icon = views.alert->transform();
  EXPECT_EQ(icon->localScale(), engine::Vector3(1.f));
  Kill(5);
  Sync();
  EXPECT_EQ(views.alert->alertImage->spriteName(), views.alert->completedAlertSpriteName);
  // Raised by hand to start the pop-in at a known moment; Sync has already let an unknown part of
  // the earlier one pass.
  PlayerTaskEngine::onUpdateTasks.Invoke();
  EXPECT_EQ(icon->localScale(), engine::Vector3(0.f)) << "popping in again";
  StepFrames(36, 0.025f);
  EXPECT_EQ(icon->localScale(), engine::Vector3(0.f)) << "0.9 s: still waiting";
  // Adds 0.7 s to the 0.9 already passed: 1.6 s, beyond the 1.5 s of wait and growth.
  StepFrames(28, 0.025f);
  EXPECT_EQ(icon->localScale(), engine::Vector3(1.f));
}

// ---------------------------------------------------------------- the card's numbers

struct ProgressCase {
  const char* name;
  Progress progress;
  std::string text;
  float fill;
};
// Makes a failing case print its name instead of its raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

// The two functions under test are static and take plain numbers, so these cases need no scene.
class CardProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CardProgress, ShowsTheCountWithinTheTargetAndAtLeastTheLeastFill) {
  const ProgressCase& c = GetParam();
  EXPECT_EQ(PlayerTaskWindowItem::ProgressText(c.progress), c.text);
  EXPECT_FLOAT_EQ(PlayerTaskWindowItem::ProgressFill(c.progress), c.fill);
}

// The count is held between zero and the target: 7 of 5 reads 5/5 and -3 reads 0/5. The fill is
// the quotient, 1 / 4 = 0.25, but at least 0.01. A target of zero or less is not divided by: it
// gives the least fill and a count of 0, while the text still writes the target as it stands, as
// in 0/-2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardProgress,
    ::testing::Values(ProgressCase{"Beyond", {.targetValue = 5, .currentValue = 7}, "5/5", 1.f},
                      ProgressCase{"None", {.targetValue = 5, .currentValue = 0}, "0/5", 0.01f},
                      ProgressCase{"Part", {.targetValue = 4, .currentValue = 1}, "1/4", 0.25f},
                      ProgressCase{"Below", {.targetValue = 5, .currentValue = -3}, "0/5", 0.01f},
                      ProgressCase{"ZeroTarget", {.targetValue = 0, .currentValue = 2}, "0/0", 0.01f},
                      ProgressCase{"NegativeTarget", {.targetValue = -2, .currentValue = 1}, "0/-2", 0.01f}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// The inputs of a reward and the two texts expected for it: plain for the ordinary claim, video
// for the claim after an advert.
struct RewardCase {
  const char* name;
  bool gold;
  int money, xp;
  float factor;
  std::string plain, video;
};
void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }

class CardReward : public TaskViewsTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(CardReward, TheCardWritesThePlainAndTheVideoReward) {
  const RewardCase& c = GetParam();
  // Gold is set before the window opens, since the card writes its texts from the player's status.
  player->SetGold(c.gold);
  Template kills = Make("complete_zombie_kills", 1, 5, c.money, c.xp);
  // Replaces the factor of 2 that Make gives.
  kills.rewardRange.adMultiplier = c.factor;
  StartEngine({kills});
  PlayerTaskWindowViewController* window = Open();
  ASSERT_NE(window, nullptr);
  PlayerTaskWindowItem* card = Card(*window, "complete_zombie_kills");
  ASSERT_NE(card, nullptr);
  for (const auto& text : card->rewardText) EXPECT_EQ(text->text, c.plain);
  for (const auto& text : card->adRewardText) EXPECT_EQ(text->text, c.video);
  // The caption writes a whole factor without decimals. This check knows two factors, 2 and
  // otherwise 1.5, so a case with another one needs its own expected caption.
  EXPECT_EQ(card->adButtonText->text, c.factor == 2.f ? "Reward X2" : "Reward X1.5");
}

// A card writes coins when there are some and experience otherwise: 100 coins with 20 experience
// shows just the coins. Gold doubles coins, and the video factor multiplies the result: 100 x 2 x
// 2 = 400. Experience ignores gold, so 50 stays 50 and becomes 100 by the video alone.
INSTANTIATE_TEST_SUITE_P(Cases, CardReward,
                         ::testing::Values(RewardCase{"Coins", false, 100, 20, 2.f, "+100<color=#FDD13C>£</color>",
                                                      "+200<color=#FDD13C>£</color>"},
                                           RewardCase{"GoldDoublesCoins", true, 100, 20, 2.f,
                                                      "+200<color=#FDD13C>£</color>", "+400<color=#FDD13C>£</color>"},
                                           RewardCase{"ExperienceWithoutCoins", false, 0, 50, 2.f,
                                                      "+50<color=#2FC5FD>€</color>", "+100<color=#2FC5FD>€</color>"},
                                           RewardCase{"GoldLeavesExperience", true, 0, 50, 2.f,
                                                      "+50<color=#2FC5FD>€</color>", "+100<color=#2FC5FD>€</color>"},
                                           RewardCase{"FractionalFactor", false, 100, 20, 1.5f,
                                                      "+100<color=#FDD13C>£</color>", "+150<color=#FDD13C>£</color>"}),
                         [](const ::testing::TestParamInfo<RewardCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the window's cards

TEST_F(TaskViewsTest, TheWindowShowsOneCardPerTaskWithItsStateAndEntrance) {
  StartEngine({Make("complete_zombie_kills", 1), Make("enter_your_name", 2, 1)});
  // Marked seen by hand, so one card is new and the other is not, and their entrances can be told
  // apart.
  Task("enter_your_name").SetTaskWatched();
  // Two more than the target, so the card must cut the count back to 5/5.
  Kill(7);
  Sync();
  PlayerTaskWindowViewController* window = Open();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->tasksCount(), 2);
  PlayerTaskWindowItem* kills = Card(*window, "complete_zombie_kills");
  PlayerTaskWindowItem* name = Card(*window, "enter_your_name");
  ASSERT_NE(kills, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(kills->taskName->text, "Kill zombies");
  EXPECT_EQ(kills->taskDescription->text, "Kill 5 zombies");
  EXPECT_EQ(kills->progressText->text, "5/5");
  EXPECT_FLOAT_EQ(kills->progressLine->fillAmount(), 1.f);
  // A finished tutorial task: its claim and video buttons, no reward block, the completed badge.
  EXPECT_TRUE(Shown(kills->completedRim));
  EXPECT_TRUE(Shown(kills->claimButton.get()));
  EXPECT_TRUE(Shown(kills->adButton.get()));
  EXPECT_FALSE(Shown(kills->lootboxButton.get()));
  EXPECT_FALSE(Shown(kills->totalReward));
  EXPECT_EQ(kills->alert->spriteName(), kills->completedAlertSpriteName);
  // An unfinished seen one: the reward text, no buttons, no badge.
  EXPECT_EQ(name->progressText->text, "0/1");
  EXPECT_FLOAT_EQ(name->progressLine->fillAmount(), PlayerTaskWindowItem::kMinFill);
  // The buttons hang under one root, which stays hidden until the task is finished.
  EXPECT_FALSE(Shown(name->buttonsRoot));
  EXPECT_TRUE(Shown(name->totalRewardText));
  EXPECT_FALSE(Shown(name->totalRewardLootbox));
  EXPECT_FALSE(Shown(name->alert.get()));

  // The seen card shows at full size after 100 ms; the new one (first in order) waits 50 ms more
  // for its entrance.
  EXPECT_EQ(kills->itemRoot->localScale(), engine::Vector3(0.f));
  StepFrames(3, 0.05f);  // 150 ms
  EXPECT_EQ(name->itemRoot->localScale(), engine::Vector3(1.f));
  EXPECT_EQ(kills->itemRoot->localScale(), engine::Vector3(0.f)) << "the new card is still waiting";
  Settle();
  EXPECT_EQ(kills->itemRoot->localScale(), engine::Vector3(1.f)) << "the entrance has played";
  EXPECT_FALSE(Task("complete_zombie_kills").IsNewTask());
  EXPECT_EQ(kills->itemRoot->position(), kills->dummyItemRoot->position()) << "the visible part is at its place";
  // Rules out that both cards match their places merely by lying on the same spot.
  EXPECT_NE(kills->itemRoot->position(), name->itemRoot->position());

  // The window keeps its cards while open; the engine's changes show when it opens again.
  PlayerTaskEngine::onUpdateTasks.Invoke();
  // Compares pointers, so a rebuild would fail even if it made equal cards. It also fixes the
  // order: the finished task first.
  EXPECT_EQ(Cards(*window), (std::vector<PlayerTaskWindowItem*>{kills, name}));
}

TEST_F(TaskViewsTest, AGlobalTaskOffersOnlyItsLootBox) {
  config->playerTaskData->global = {Make("complete_missions", 0, 1, 80, 10)};
  // A present but empty list of completed tutorial tasks. Together with the empty tutorial given
  // to StartEngine it leaves the global pool as the source of the task.
  store->document.completedTutorialTasks = std::vector<std::string>{};
  StartEngine({});
  ASSERT_TRUE(Task("complete_missions").hasLootboxReward);
  PlayerTaskWindowViewController* window = Open();
  ASSERT_NE(window, nullptr);
  PlayerTaskWindowItem* card = Card(*window, "complete_missions");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(Shown(card->totalRewardLootbox));
  EXPECT_FALSE(Shown(card->totalRewardText));

  // An open window does not follow the engine, so it is closed before the mission and opened again
  // after the sync.
  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "Back"));
  StepFrames(2);
  // One mission meets the target of 1.
  tasks->OnMissionCompleted({.GameMode = "Survival"});
  Sync();
  window = Open();
  card = Card(*window, "complete_missions");
  ASSERT_NE(card, nullptr);
  Settle();
  EXPECT_TRUE(Shown(card->lootboxButton.get()));
  EXPECT_FALSE(Shown(card->claimButton.get()));
  EXPECT_FALSE(Shown(card->adButton.get()));
  ASSERT_TRUE(ClientWindows::Click(*card->lootboxButton));
  Settle();
  // The flag in the pair tells whether a video was watched; a loot box is claimed without one.
  EXPECT_EQ(store->claims, (std::vector<std::pair<std::string, bool>>{{"complete_missions", false}}));
  ASSERT_EQ(queue.rewards.size(), 1u);
  EXPECT_TRUE(queue.rewards.front().showLootbox);
  // The reward keeps the template's 80 coins; the loot box flag travels beside the amount.
  EXPECT_EQ(queue.rewards.front().reward.money, 80);
}

// ---------------------------------------------------------------- claims

enum class Claim { Plain, VideoWatched, VideoSkipped, VideoFailed, NoVideo };

// One way to claim and its outcome: claimed tells whether the first press pays, advert which flag
// the store should then receive.
struct ClaimCase {
  const char* name;
  Claim claim;
  bool claimed;
  bool advert;
};
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

// Puts a scripted advertising service in place of the real one, so a test decides how a video
// ends.
class CardClaim : public TaskViewsTest, public ::testing::WithParamInterface<ClaimCase> {
 protected:
  CardClaim() : service(std::make_shared<engine::ScriptedAdvertisingService>()) {
    engine::Advertisement::Install(service);
  }
  // The service is installed globally and has to be taken out, or the next test would inherit it.
  ~CardClaim() override { engine::Advertisement::Install(nullptr); }

  // Gives the scene an ads manager with a single placement. The item is added before the Step
  // because the service is initialised in that frame.
  void AddVideo() {
    auto* ads = engine::GameObject::Create("AdsManager")->AddComponent<AdsManager>();
    auto video = std::make_shared<AdsManager::AdsItem>();
    video->adsPlacement.googlePlay = {"game-1", "rewardedVideo"};
    ads->ads.push_back(video);
    Step();  // the service is initialised
  }

  std::shared_ptr<engine::ScriptedAdvertisingService> service;
};

TEST_P(CardClaim, OnlyAFinishedClaimPaysAndAnUnpaidVideoGivesTheButtonsBack) {
  const ClaimCase& c = GetParam();
  // Without this call there is no ads manager, which is the case of a video button with nothing to
  // play.
  if (c.claim != Claim::NoVideo) AddVideo();
  // The second task keeps a card in the window after the claim, so the window's staying open can
  // be checked.
  StartEngine({Make("complete_zombie_kills", 1), Make("enter_your_name", 2, 1)});
  PlayerTaskWindowItem* card = OpenAfterKills();
  ASSERT_NE(card, nullptr);
  // Taken now because a paid claim destroys the card, and the window is still needed afterwards.
  PlayerTaskWindowViewController* window = card->playerTaskWindow.get();
  // A reference that turns false once the card is destroyed, where the raw pointer would tell
  // nothing.
  engine::Ref<PlayerTaskWindowItem> held(card);

  if (c.claim == Claim::Plain) {
    ASSERT_TRUE(ClientWindows::Click(*card->claimButton));
  } else {
    // The result is queued before the press, since the video takes it when it is shown.
    if (c.claim == Claim::VideoWatched) service->results.push_back(engine::ShowResult::Finished);
    if (c.claim == Claim::VideoSkipped) service->results.push_back(engine::ShowResult::Skipped);
    if (c.claim == Claim::VideoFailed) service->results.push_back(engine::ShowResult::Failed);
    ASSERT_TRUE(ClientWindows::Click(*card->adButton));
  }
  Settle();

  if (c.claimed) {
    EXPECT_FALSE(held) << "the claimed card is gone";
    EXPECT_EQ(store->claims, (std::vector<std::pair<std::string, bool>>{{"complete_zombie_kills", c.advert}}));
    ASSERT_EQ(queue.rewards.size(), 1u);
    EXPECT_EQ(queue.rewards.front().type, PlayerConfig::RewardType::TaskComplete);
    // The video doubles the template's 100 coins by Make's factor of 2.
    EXPECT_EQ(queue.rewards.front().reward.money, c.advert ? 200 : 100);
    EXPECT_EQ(window->tasksCount(), 1);
    EXPECT_NE(ClientWindows::Find<PlayerTaskWindowViewController>(), nullptr) << "a card is left: the window stays";
    const auto names = first->names();
    // Other events may be recorded along the way, so the claim's event is searched for among the
    // names.
    EXPECT_NE(std::find(names.begin(), names.end(), "PlayerTasks.Reward.Claim"), names.end());
  } else {
    // An assertion and not an expectation, because the lines below use the card.
    ASSERT_TRUE(held) << "nothing was claimed: the card stays";
    EXPECT_TRUE(store->claims.empty());
    EXPECT_TRUE(queue.rewards.empty());
    EXPECT_TRUE(card->claimButton->IsInteractable()) << "the card can be claimed again";
    EXPECT_TRUE(card->adButton->IsInteractable());
    // And it is: the plain claim still pays once.
    ASSERT_TRUE(ClientWindows::Click(*card->claimButton));
    Settle();
    EXPECT_EQ(store->claims, (std::vector<std::pair<std::string, bool>>{{"complete_zombie_kills", false}}));
  }
}

// Just the plain press and the video watched to its end pay. A skipped video, a failed one and a
// missing one share one outcome: no claim, no reward and working buttons.
INSTANTIATE_TEST_SUITE_P(Paths, CardClaim,
                         ::testing::Values(ClaimCase{"Plain", Claim::Plain, true, false},
                                           ClaimCase{"VideoWatched", Claim::VideoWatched, true, true},
                                           ClaimCase{"VideoSkipped", Claim::VideoSkipped, false, false},
                                           ClaimCase{"VideoFailed", Claim::VideoFailed, false, false},
                                           ClaimCase{"NoVideoService", Claim::NoVideo, false, false}),
                         [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

TEST_F(TaskViewsTest, ClaimingTheLastCardClosesTheWindowAndTheBarRedraws) {
  StartEngine({Make("complete_zombie_kills", 1)});
  PlayerTaskBarViewController* bar = BuildBar();
  PlayerTaskWindowItem* card = OpenAfterKills();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(ClientWindows::Click(*card->claimButton));
  // No frame runs between the two presses, so the card still exists and its button must already
  // refuse the second touch.
  EXPECT_FALSE(ClientWindows::Click(*card->claimButton)) << "the claim button takes one touch";
  Settle();
  EXPECT_EQ(ClientWindows::Find<PlayerTaskWindowViewController>(), nullptr);
  // Whoever awaits the window is released when it closes, here by the claim and not by the Back
  // button.
  EXPECT_TRUE(closed.IsCompleted());
  EXPECT_EQ(store->claims.size(), 1u);
  EXPECT_EQ(queue.rewards.size(), 1u);
  EXPECT_TRUE(bar->taskbarItemsList.empty());
  EXPECT_EQ(AbstractTaskViewController::completedTasksCount, 0);
}

// A claim the backend refuses leaves the task in the document: the next sync brings it back.
TEST_F(TaskViewsTest, ARefusedClaimComesBackToBeClaimedAgain) {
  // The store turns claims down from the start, so the press ends without a reward.
  store->pays = false;
  StartEngine({Make("complete_zombie_kills", 1)});
  PlayerTaskWindowItem* card = OpenAfterKills();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(ClientWindows::Click(*card->claimButton));
  // Two seconds, enough for the engine's next sync to bring the task back from the document before
  // the window opens again.
  Settle();
  EXPECT_TRUE(queue.rewards.empty());
  PlayerTaskWindowViewController* window = Open();
  ASSERT_NE(window, nullptr);
  // Looked up in the new window; the first card went with its claim.
  PlayerTaskWindowItem* again = Card(*window, "complete_zombie_kills");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(Shown(again->claimButton.get()));
}

// The cards of the shipped tasks read as texts, not as missing keys: each template's name and
// description are among the built-in texts.
TEST(ShippedTaskTexts, EveryTaskOfTheMirrorHasItsNameAndDescription) {
  std::ifstream config(std::string(TARNBY_ASSETS) + "/mirror/tarnby/1.0.0/1/PlayerTasksConfig.json");
  std::ifstream texts(std::string(TARNBY_ASSETS) + "/Resources/default_localization.txt");
  // Both files must open: an empty set of keys would otherwise blame the texts for a missing file.
  ASSERT_TRUE(config && texts);
  std::set<std::string> keys;
  for (std::string line; std::getline(texts, line);) {
    // The key is what stands before the first bar, so LobbyWindow.Reward|Reward gives
    // LobbyWindow.Reward. Lines starting with # and lines without a bar are passed over.
    if (const auto bar = line.find('|'); bar != std::string::npos && !line.starts_with('#'))
      keys.insert(line.substr(0, bar));
  }
  // Read through the same conversion into PlayerTaskData that the config's types provide, so a
  // mirror that no longer fits them fails here as well.
  const auto data = nlohmann::json::parse(config).get<PlayerConfig::PlayerTaskData>();
  for (const auto* pool : {&data.tutorial, &data.daily, &data.global}) {
    for (const Template& item : *pool) {
      // The type and tag are printed on failure, since the loop runs over many templates.
      EXPECT_TRUE(keys.contains(item.localization.nameTag)) << item.type << ": " << item.localization.nameTag;
      EXPECT_TRUE(keys.contains(item.localization.descrTag)) << item.type << ": " << item.localization.descrTag;
    }
  }
  EXPECT_TRUE(keys.contains("LobbyWindow.Reward")) << "the video button's caption";
}

}  // namespace
