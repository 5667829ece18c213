/*
 * Builds small object trees for the match HUD widgets, feeds them through the same shared models
 * the game writes to (match rules, local level state, carried items, wave composition), and checks
 * the resulting texts, fills and visibility. Fixtures wire a widget's fields by hand, and a first
 * Step lets it start and subscribe. Many model changes are then checked straight after SetValue,
 * since the listeners run inside that call, while delayed or periodic work is reached with
 * AdvanceTo, which takes an absolute time. The last test builds the ready-made layouts together
 * and checks that each is connected to its source.
 */
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/LobbyState.h"
#include "foundations/Localization.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesIndicatorController.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/TextAsset.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "player/RemotePersonConroller.h"
#include "rules/MatchRules.h"
#include "seams/PlayerDataController.h"
#include "tests/support/match/MatchState.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/MatchHudWidgets.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using Count = AtackWavesManager::ZombiMetaTypeCount;

// Creates the text on a child object of its own, so a label can be given further components, such
// as a CanvasGroup, without touching its parent.
engine::Text* Label(GameObject& parent, const char* name) {
  GameObject* go = GameObject::Create(name, parent.transform());
  return go->AddComponent<engine::Text>();
}

class WidgetTest : public uikit::KitTest {
 protected:
  PlayerIndicatorsController& hud() { return *PlayerIndicatorsController::Instance(); }
  // Makes a new config on each call, so even an unchanged goal arrives at the rules as a different
  // pointer. The default target, INT_MAX, means that no target is set.
  void SetGoal(Arrangement::Goal goal, int toWin = INT_MAX) {
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->Goal = goal;
    rules->DeliveredObjectsWoWin = toWin;
    MatchRules::Instance()->GameRules.SetValue(rules);
  }

  // As a base class member it is built before the constructors of the derived fixtures run and
  // destroyed after their destructors, so the widgets they create can rely on it throughout.
  testsupport::MatchState _matchState;
};

// ---- fractions

struct FillCase {
  // Doubles as the test name suffix, so it must be unique in the table and free of spaces. The
  // unnamed namespace keeps this struct apart from the FillCase in LayoutComponentsTests.cpp.
  std::string name;
  float value, maximum, fill;
};

class FillFractionTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillFractionTest, HeldToTheBarAndNeverDividedByNothing) {
  EXPECT_FLOAT_EQ(FillFraction(GetParam().value, GetParam().maximum), GetParam().fill);
}

// The quotient is held to 0..1: 150 / 100 gives 1 and -5 / 100 gives 0. A maximum of zero or less
// gives 0 without dividing; -10 would otherwise turn 50 into a negative fraction.
INSTANTIATE_TEST_SUITE_P(Cases, FillFractionTest,
                         ::testing::Values(FillCase{"Half", 50.f, 100.f, 0.5f}, FillCase{"Full", 100.f, 100.f, 1.f},
                                           FillCase{"Over", 150.f, 100.f, 1.f}, FillCase{"Below", -5.f, 100.f, 0.f},
                                           FillCase{"ZeroMaximum", 50.f, 0.f, 0.f},
                                           FillCase{"NegativeMaximum", 50.f, -10.f, 0.f}),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

// ---- objectives

struct TimerCase {
  std::string name;
  int seconds;
  std::string text;
};

class TimerFormatTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerFormatTest, MinutesAndTwoDigitSeconds) {
  EXPECT_EQ(PlayerObjectivesBar::FormatTimer(GetParam().seconds), GetParam().text);
}

// The minutes are not padded and the seconds are: 545 = 9 * 60 + 5 reads "9:05". 899 is the
// largest value the bar shows.
INSTANTIATE_TEST_SUITE_P(Times, TimerFormatTest,
                         ::testing::Values(TimerCase{"Zero", 0, "0:00"}, TimerCase{"Nine", 9, "0:09"},
                                           TimerCase{"OneMinute", 60, "1:00"}, TimerCase{"NineOhFive", 545, "9:05"},
                                           TimerCase{"LastShown", 899, "14:59"}),
                         [](const ::testing::TestParamInfo<TimerCase>& info) { return info.param.name; });

struct DeliveryCase {
  std::string name;
  int delivered, toWin, players;
  std::string text;
};

class DeliveryFormatTest : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryFormatTest, DeliveredOfTheWinningTotal) {
  EXPECT_EQ(PlayerObjectivesBar::FormatDelivery(GetParam().delivered, GetParam().toWin, GetParam().players),
            GetParam().text);
}

// The total grows by one for each player beyond the first: 5 + 4 - 1 = 8 for four players and 5
// for one. With no player records the same sum gives 5 + 0 - 1 = 4. A target of INT_MAX is printed
// as it is, since adding the 3 extra players would overflow an int.
INSTANTIATE_TEST_SUITE_P(Totals, DeliveryFormatTest,
                         ::testing::Values(DeliveryCase{"FourPlayersFiveToWin", 3, 5, 4, "3 / 8"},
                                           DeliveryCase{"OnePlayer", 0, 5, 1, "0 / 5"},
                                           DeliveryCase{"NoRecordsYet", 0, 5, 0, "0 / 4"},
                                           // The rules' default target stays at the int maximum.
                                           DeliveryCase{"NoTarget", 2, INT_MAX, 4, "2 / 2147483647"}),
                         [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

class ObjectivesTest : public WidgetTest {
 protected:
  ObjectivesTest() {
    GameObject* root = GameObject::Create("Objectives");
    GameObject* templ = GameObject::Create("Entry", root->transform());
    // The template stays inactive so that it never shows itself; the entries the bar hands out are
    // separate and get activated.
    templ->SetActive(false);
    auto* item = templ->AddComponent<ObjectiveItem>();
    item->Icon = GameObject::Create("Icon", templ->transform())->AddComponent<engine::AtlasImage>();
    item->Text = Label(*templ, "Value");
    item->AddText = Label(*templ, "Add");
    // The gain and loss labels each need a CanvasGroup, because their visibility is controlled
    // through its alpha and not by switching the object off.
    item->AddText->gameObject()->AddComponent<engine::CanvasGroup>();
    item->SubtractText = Label(*templ, "Subtract");
    item->SubtractText->gameObject()->AddComponent<engine::CanvasGroup>();
    bar = root->AddComponent<PlayerObjectivesBar>();
    // Assigned before any Step, so the template is in place when the bar starts and makes its
    // first entries.
    bar->_templateItem = item;
  }

  PlayerObjectivesBar* bar = nullptr;
};

TEST_F(ObjectivesTest, TheTimerShowsUnderFifteenMinutesAndCountsDownTheLastTen) {
  Step(uikit::kFrame);
  EXPECT_EQ(bar->timerItem(), nullptr) << "no time written yet";
  struct Tick {
    int seconds;
    std::string text;  // empty: no entry yet
    bool subtract;
  };
  // The entry appears at the first value under 900. From 9 down, each new value is also written to
  // the subtract label; 10 is not yet part of that. The -1 is ignored and leaves "0:09" standing,
  // and the repeated 8 does not animate a second time.
  const std::vector<Tick> ticks = {
      {1000, "", false}, {900, "", false},    {899, "14:59", false}, {65, "1:05", false}, {10, "0:10", false},
      {9, "0:09", true}, {-1, "0:09", false}, {8, "0:08", true},     {8, "0:08", false},  {0, "0:00", true},
  };
  for (const Tick& tick : ticks) {
    ObjectiveItem* entry = bar->timerItem();
    // Emptied before each tick; otherwise text left from an earlier tick would look like a new
    // animation.
    if (entry != nullptr) entry->SubtractText->text.clear();
    bar->ShowTimer(tick.seconds);
    // Fetched again, because ShowTimer may have just created the entry.
    entry = bar->timerItem();
    if (tick.text.empty()) {
      EXPECT_EQ(entry, nullptr) << tick.seconds;
      continue;
    }
    ASSERT_NE(entry, nullptr) << tick.seconds;
    EXPECT_EQ(entry->Text->text, tick.text) << tick.seconds;
    EXPECT_EQ(entry->SubtractText->text, tick.subtract ? tick.text : "") << tick.seconds;
  }
  EXPECT_EQ(bar->timerItem()->Icon->spriteName(), PlayerObjectivesBar::kTimerSprite);
  EXPECT_TRUE(bar->timerItem()->gameObject()->activeSelf());
}

TEST_F(ObjectivesTest, TheTimerFollowsTheModelsRemainingTime) {
  Step(uikit::kFrame);
  // INT_MAX is above the 900 second limit, so an untimed match needs no case of its own to stay
  // without a timer.
  hud().LocalLevelState.RemainingTime.SetValue(INT_MAX);  // an untimed match
  EXPECT_EQ(bar->timerItem(), nullptr);
  hud().LocalLevelState.RemainingTime.SetValue(125);
  ASSERT_NE(bar->timerItem(), nullptr);
  // 125 = 2 * 60 + 5. There is no Step after SetValue, so the text must be written by the listener
  // itself.
  EXPECT_EQ(bar->timerItem()->Text->text, "2:05");
}

TEST_F(ObjectivesTest, SamplesCountAndAnimateOnlyAGain) {
  SetGoal(Arrangement::Goal::Samples);
  Step(uikit::kFrame);
  ObjectiveItem* entry = bar->samplesItem();
  ASSERT_NE(entry, nullptr) << "made on the goal's first count";
  EXPECT_EQ(entry->Text->text, "0");
  EXPECT_EQ(entry->Icon->spriteName(), PlayerObjectivesBar::kSamplesSprite);
  // Gains and losses leave their text on the add label only when the count rises.
  struct Change {
    int count;
    bool add;
  };
  // Starting from 0, the counts go 2 (gain), 1 (loss), 2 (gain), 2 (no change). The add label
  // carries the new count and not the difference: going from 1 to 2 writes "2".
  for (Change c : {Change{2, true}, Change{1, false}, Change{2, true}, Change{2, false}}) {
    entry->AddText->text.clear();
    bar->ShowSamples(c.count);
    EXPECT_EQ(entry->Text->text, std::to_string(c.count));
    EXPECT_EQ(entry->AddText->text, c.add ? std::to_string(c.count) : "") << c.count;
  }
  // The calls above went to the bar directly; this one checks that the carried items model reaches
  // the same code.
  hud().PortableItems.CountTakenItems.SetValue(5);
  EXPECT_EQ(entry->Text->text, "5");
  // The entry's gain and loss labels start transparent.
  EXPECT_FLOAT_EQ(entry->AddText->GetComponent<engine::CanvasGroup>()->alpha(), 0.f);
  EXPECT_FLOAT_EQ(entry->SubtractText->GetComponent<engine::CanvasGroup>()->alpha(), 0.f);
}

TEST_F(ObjectivesTest, NewRulesReplaceTheGoalsListenerRatherThanAddingOne) {
  SetGoal(Arrangement::Goal::Samples);
  Step(uikit::kFrame);
  SetGoal(Arrangement::Goal::Samples);
  ObjectiveItem* entry = bar->samplesItem();
  // Taken after the goal has already been set twice, so the bar's listener is in place. If the
  // next rules added one without removing the old, the count would rise by one.
  std::size_t before = hud().PortableItems.CountTakenItems.Count();
  SetGoal(Arrangement::Goal::Samples);
  EXPECT_EQ(hud().PortableItems.CountTakenItems.Count(), before);
  SetGoal(Arrangement::Goal::KillAll);
  // Under KillAll the samples listener must be gone, not merely hidden: the entry made earlier
  // still exists and would otherwise read "3".
  hud().PortableItems.CountTakenItems.SetValue(3);
  EXPECT_EQ(entry->Text->text, "0") << "another goal shows no samples";
}

TEST_F(ObjectivesTest, TheSupplyEntryShowsTheTargetOfTheRules) {
  SetGoal(Arrangement::Goal::DeliveredObjects, 5);
  Step(uikit::kFrame);
  ASSERT_NE(bar->boxItem(), nullptr);
  EXPECT_EQ(bar->boxItem()->Icon->spriteName(), PlayerObjectivesBar::kSupplySprite);
  // The entry is created with the goal, but its text is filled in by a delayed refresh, so it is
  // empty until the clock has moved on.
  EXPECT_EQ(bar->boxItem()->Text->text, "");
  AdvanceTo(0.6f);
  // No records on this client yet: none delivered, of 5 less one.
  EXPECT_EQ(bar->boxItem()->Text->text, "0 / 4");
}

// ---- download progress

class LoadingButtonTest : public WidgetTest {
 protected:
  LoadingButtonTest() {
    // Registers a one-line table in the key|word form. It must be there before the view asks for
    // its word, and the lower case "loading" shows that the view does the upper-casing.
    engine::Resources::Register(std::string(Localization::DefaultLocalizationResourceFile),
                                std::make_shared<engine::TextAsset>("Menu.Loading|loading\n"));
    GameObject* button = GameObject::Create("Play");
    view = button->AddComponent<UI::LoadingButtonView>();
    view->buttonImage = button->AddComponent<engine::Image>();
    view->loadingText = Label(*button, "Text");
    view->loadingWordKey = "Menu.Loading";
  }
  ~LoadingButtonTest() override {
    // The registry is static and outlives the fixture; without this the table would still be found
    // by later tests.
    engine::Resources::Unregister(std::string(Localization::DefaultLocalizationResourceFile));
  }

  UI::LoadingButtonView* view = nullptr;
};

TEST_F(LoadingButtonTest, FillsAndNamesThePercentWithoutASlowDownload) {
  struct Case {
    int percent;
    float fill;
    std::string text;
  };
  // Only the fill is held to 0..1; the text prints the percent it was given, so 130 fills the
  // button and still reads "130%".
  for (Case c : {Case{0, 0.f, "LOADING 0%"}, Case{40, 0.4f, "LOADING 40%"}, Case{100, 1.f, "LOADING 100%"},
                 Case{130, 1.f, "LOADING 130%"}, Case{-5, 0.f, "LOADING -5%"}}) {
    view->SetValue(c.percent);  // no content manager: nothing downloads
    EXPECT_FLOAT_EQ(view->buttonImage->fillAmount(), c.fill) << c.percent;
    EXPECT_EQ(view->loadingText->text, c.text);
  }
  // A fast download shows the percent alone too.
  view->SetValue(50, {.downloading = true, .lowSpeed = false, .queued = 3, .bytesDownloaded = 4096, .size = 8192});
  EXPECT_EQ(view->loadingText->text, "LOADING 50%");
  // A key without a translation gives an empty word, which leaves only the space and the percent.
  view->loadingWordKey = "Menu.Absent";
  view->SetValue(50);
  EXPECT_EQ(view->loadingText->text, " 50%");
}

TEST_F(LoadingButtonTest, ASlowDownloadShowsBytesAndCountsBundlesFromTheFirstQueue) {
  using State = UI::LoadingButtonView::DownloadState;
  view->SetValue(10,
                 State{.downloading = true, .lowSpeed = true, .queued = 3, .bytesDownloaded = 2048, .size = 5000000});
  // Bytes are divided by 1024 and cut to whole numbers: 2048 gives 2, padded to five digits, and
  // 5000000 gives 4882. The bundle total is the first queue plus the one in progress, 3 + 1 = 4,
  // and the current one is 4 - 3 = 1.
  EXPECT_EQ(view->loadingText->text, "LOADING\n00002/4882KB (1/4)");
  view->SetValue(
      30, State{.downloading = true, .lowSpeed = true, .queued = 2, .bytesDownloaded = 123456789, .size = 200000000});
  // Five digits is a minimum width, so 123456789 / 1024 = 120563 is printed whole. With 2 still
  // queued, the position is 4 - 2 = 2.
  EXPECT_EQ(view->loadingText->text, "LOADING\n120563/195312KB (2/4)");
  EXPECT_FLOAT_EQ(view->buttonImage->fillAmount(), 0.3f);
  // Speed comes back: the plain form again; the first queue stays what it was.
  view->SetValue(60, State{.downloading = true, .lowSpeed = false});
  EXPECT_EQ(view->loadingText->text, "LOADING 60%");
  // An empty queue means the last bundle: 4 - 0 = 4. Had the fast call in between reset the
  // remembered queue, this would read "1/1".
  view->SetValue(70, State{.downloading = true, .lowSpeed = true, .queued = 0, .bytesDownloaded = 0, .size = 0});
  EXPECT_EQ(view->loadingText->text, "LOADING\n00000/0KB (4/4)");
}

// ---- wave composition

class CompositionTest : public WidgetTest {
 protected:
  CompositionTest() {
    GameObject* root = GameObject::Create("Composition");
    view = root->AddComponent<WaveCompositionView>();
    for (const char* icon : {"runner", "fat", "boss"}) {
      // The object is named after the kind. This is the only place the fixture gives the kind's
      // name, and the compositions in the tests use the same names.
      GameObject* go = GameObject::Create(icon, root->transform());
      auto* indicator = go->AddComponent<ZombieIndicatorView>();
      indicator->Icon = GameObject::Create("Icon", go->transform())->AddComponent<engine::AtlasImage>();
      indicator->Infinity = GameObject::Create("Infinity", go->transform());
      indicator->Count = GameObject::Create("Count", go->transform());
      indicator->TextCount1 = Label(*indicator->Count, "Count1");
      indicator->TextCount2 = Label(*indicator->Count, "Count2");
      view->SortedIndicators.emplace_back(indicator);
    }
    // The event is static while the lambda captures this fixture, so the handle is kept for the
    // destructor to remove. A handler left behind would write to a destroyed object at the next
    // change.
    raised = WaveCompositionView::onStateChanged.Add([this] { ++changes; });
  }
  ~CompositionTest() override { WaveCompositionView::onStateChanged.Remove(raised); }

  ZombieIndicatorView* Indicator(int i) { return view->SortedIndicators[static_cast<std::size_t>(i)].get(); }

  WaveCompositionView* view = nullptr;
  int raised = 0;
  int changes = 0;
};

TEST_F(CompositionTest, ShowsEachKindOfTheWaveInTheLayoutsOrder) {
  Step(uikit::kFrame);
  EXPECT_EQ(changes, 0) << "no composition yet";
  // The order differs from the layout's on purpose: indicators are matched by kind, not by
  // position. "crawler" has no indicator and is passed over, -1 stands for an endless supply, and
  // 0 hides the kind.
  AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged.SetValue(
      {{"boss", -1}, {"runner", 12}, {"crawler", 4}, {"fat", 0}});
  EXPECT_EQ(changes, 1);
  ZombieIndicatorView* runner = Indicator(0);
  EXPECT_TRUE(runner->gameObject()->activeSelf());
  EXPECT_TRUE(runner->Count->activeSelf());
  EXPECT_FALSE(runner->Infinity->activeSelf());
  EXPECT_EQ(runner->TextCount1->text, "12");
  EXPECT_EQ(runner->TextCount2->text, "12");
  EXPECT_EQ(runner->Icon->spriteName(), "runner");
  EXPECT_FALSE(Indicator(1)->gameObject()->activeSelf()) << "a count of 0 hides the kind";
  ZombieIndicatorView* boss = Indicator(2);
  EXPECT_TRUE(boss->gameObject()->activeSelf());
  EXPECT_TRUE(boss->Infinity->activeSelf()) << "an endless supply";
  EXPECT_FALSE(boss->Count->activeSelf());

  // A passed wave clears the panel without an event.
  hud().LocalPlayerStatistics.PassedWavesCount.SetValue(1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Indicator(i)->gameObject()->activeSelf()) << i;
  EXPECT_EQ(changes, 1);
}

TEST_F(CompositionTest, TheRulesDecideWhetherThePanelShows) {
  auto hidden = std::make_shared<Arrangement::GameRulesConfig>();
  hidden->IsVisibleWaveCompositionView = false;
  MatchRules::Instance()->GameRules.SetValue(hidden);
  Step(uikit::kFrame);
  EXPECT_FALSE(view->gameObject()->activeSelf());
  // A default config allows the panel. Its listener has to survive the panel's own deactivation,
  // otherwise nothing could bring it back.
  MatchRules::Instance()->GameRules.SetValue(std::make_shared<Arrangement::GameRulesConfig>());
  EXPECT_TRUE(view->gameObject()->activeSelf());
}

TEST_F(CompositionTest, TheLastCompositionShowsWhenThePanelStarts) {
  // Set before the first Step, so no listener of the panel has heard the change; on starting it
  // must read the current value and raise its event once.
  AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged.SetValue({{"fat", 3}});
  Step(uikit::kFrame);
  EXPECT_TRUE(Indicator(1)->gameObject()->activeSelf());
  EXPECT_EQ(Indicator(1)->TextCount1->text, "3");
  EXPECT_FALSE(Indicator(0)->gameObject()->activeSelf());
  EXPECT_EQ(changes, 1);
}

// ---- statistics

TEST_F(WidgetTest, StatisticsShowASecondAfterAWavePasses) {
  GameObject* root = GameObject::Create("Statistics");
  auto* view = root->AddComponent<StatisticsView>();
  view->Panel = GameObject::Create("Panel", root->transform());
  view->LastWaveTime = Label(*view->Panel, "LastWaveTime");
  view->LastWavePlayerDamage = Label(*view->Panel, "LastWaveDamage");
  view->LevelTime = Label(*view->Panel, "LevelTime");
  view->LevelPlayerDamage = Label(*view->Panel, "LevelDamage");
  Step(uikit::kFrame);
  EXPECT_FALSE(view->Panel->activeSelf());

  auto& statistics = hud().LocalPlayerStatistics;
  statistics.LevelStartTime.SetValue(0.f);
  statistics.LastWaveTime.SetValue(41.5f);
  statistics.LastWavePlayerDamage.SetValue(12.4f);
  statistics.LevelPlayerDamage.SetValue(30.6f);
  // Set last, because the rise in passed waves starts the one second delay before the panel opens.
  statistics.PassedWavesCount.SetValue(1);
  AdvanceTo(0.9f);
  EXPECT_FALSE(view->Panel->activeSelf());
  AdvanceTo(1.2f);
  ASSERT_TRUE(view->Panel->activeSelf());
  // The figures are rounded to whole numbers, not cut: 41.5 gives 42, 12.4 gives 12 and 30.6 gives
  // 31. The level time is measured from LevelStartTime, 0 here, to about one second in, hence 1.
  EXPECT_EQ(view->LastWaveTime->text, "Duration of seconds = 42");
  EXPECT_EQ(view->LastWavePlayerDamage->text, "Received damage = 12");
  EXPECT_EQ(view->LevelTime->text, "Duration of seconds = 1");
  EXPECT_EQ(view->LevelPlayerDamage->text, "Received damage = 31");
}

// ---- players bar

class PlayersBarTest : public WidgetTest {
 protected:
  PlayersBarTest() {
    GameObject* root = GameObject::Create("PlayersBar");
    GameObject* donorObject = GameObject::Create("Item", root->transform());
    auto* item = donorObject->AddComponent<UI::PlayersBarItem>();
    item->avatar = GameObject::Create("Avatar", donorObject->transform())->AddComponent<engine::Image>();
    item->health = GameObject::Create("Health", donorObject->transform())->AddComponent<engine::Image>();
    item->afk = GameObject::Create("Afk", donorObject->transform())->AddComponent<engine::Image>();
    item->playerStateRoot = GameObject::Create("State", donorObject->transform());
    item->PlayerStateIcon =
        GameObject::Create("Icon", item->playerStateRoot->transform())->AddComponent<engine::AtlasImage>();
    item->PlayerStateText = Label(*item->playerStateRoot, "Count");
    // The donor is only a pattern for the items the bar makes for players; being inactive, it is
    // not seen as a player itself.
    donorObject->SetActive(false);
    bar = root->AddComponent<PlayersBarManager>();
    bar->donor = item;
  }

  // Creating the component is all that is needed to join; the bar finds players by itself and is
  // never told about them.
  RemotePersonConroller* Join(const char* name) {
    return GameObject::Create(name)->AddComponent<RemotePersonConroller>();
  }
  std::vector<RemotePersonConroller*> Shown() const {
    std::vector<RemotePersonConroller*> shown;
    // An empty slot is listed as nullptr, so it shows up as a failed comparison rather than a
    // crash in the helper.
    for (const auto& item : bar->playersList) shown.push_back(item ? item->rpc() : nullptr);
    return shown;
  }

  PlayersBarManager* bar = nullptr;
};

TEST_F(PlayersBarTest, PlayersJoinAtTheEndAndLeaveWithinHalfASecond) {
  RemotePersonConroller* ann = Join("Ann");
  RemotePersonConroller* bob = Join("Bob");
  Step(uikit::kFrame);
  EXPECT_EQ(Shown(), (std::vector<RemotePersonConroller*>{ann, bob}));
  RemotePersonConroller* cid = Join("Cid");
  // Cid joined just after the first refresh, so at 0.3 the list is still the old one and by 0.6
  // the next refresh has run.
  AdvanceTo(0.3f);
  EXPECT_EQ(Shown().size(), 2u) << "the bar refreshes every half second";
  AdvanceTo(0.6f);
  EXPECT_EQ(Shown(), (std::vector<RemotePersonConroller*>{ann, bob, cid}));
  for (const auto& item : bar->playersList) EXPECT_TRUE(item->gameObject()->activeSelf());

  engine::Destroy(bob->gameObject());
  AdvanceTo(1.2f);
  EXPECT_EQ(Shown(), (std::vector<RemotePersonConroller*>{ann, cid}));
  // Passing true includes the inactive donor in the search. Three shows that Bob's item was
  // destroyed and not just dropped from the list.
  EXPECT_EQ(bar->GetComponentsInChildren<UI::PlayersBarItem>(true).size(), 3u) << "the donor and two items";
}

TEST_F(PlayersBarTest, AnItemShowsHealthAndWhatThePlayerCarriesByTheGoal) {
  SetGoal(Arrangement::Goal::Samples);
  RemotePersonConroller* ann = Join("Ann");
  Step(uikit::kFrame);
  ASSERT_EQ(bar->playersList.size(), 1u);
  UI::PlayersBarItem* item = bar->playersList[0].get();
  EXPECT_FLOAT_EQ(item->health->fillAmount(), 1.f);
  EXPECT_TRUE(item->playerStateRoot->activeSelf());
  EXPECT_EQ(item->PlayerStateText->text, "0");
  EXPECT_FALSE(item->afk->gameObject()->activeSelf());
  EXPECT_EQ(item->avatar->color().r, 1.f);

  item->SetHealth(40);
  // The fill is health over maxHealth, so 40 giving 0.4 relies on the default maximum of 100.
  EXPECT_FLOAT_EQ(item->health->fillAmount(), 0.4f);
  item->maxHealth = 0;  // a broken layout: the minimum fill, no division
  item->SetHealth(30);
  EXPECT_FLOAT_EQ(item->health->fillAmount(), 0.f);

  SetGoal(Arrangement::Goal::DeliveredObjects);
  // Nothing is carried yet, so the state root is hidden. The icon below it still reports
  // activeSelf as true, since that flag ignores the parent, and its sprite is already set for the
  // goal.
  EXPECT_FALSE(item->playerStateRoot->activeSelf());
  EXPECT_TRUE(item->PlayerStateIcon->gameObject()->activeSelf());
  EXPECT_EQ(item->PlayerStateIcon->spriteName(), UI::PlayersBarItem::kSupplySprite);
  SetGoal(Arrangement::Goal::KillAll);
  AdvanceTo(0.6f);
  EXPECT_FALSE(item->playerStateRoot->activeSelf());
  EXPECT_EQ(item->rpc(), ann);
}

// ---- delivery bar

TEST_F(WidgetTest, TheDeliveryFigureWalksBetweenTheAreasWhileSuppliesAreCarried) {
  SetGoal(Arrangement::Goal::DeliveredObjects);
  GameObject::Create("Pickup")->AddComponent<SupplyLoadingArea>();
  GameObject* handIn = GameObject::Create("HandIn");
  handIn->AddComponent<SupplyUnloadingArea>();
  // The pick-up area stays at the origin, so the route runs along x from 0 to 40 and the player's
  // x divided by 40 is the progress.
  handIn->transform()->SetPosition({40.f, 0.f, 0.f});
  GameObject* player = GameObject::Create("Player");
  player->transform()->SetPosition({10.f, 0.f, 0.f});

  GameObject* root = GameObject::Create("DeliveryBar");
  // Kept inactive until the references are assigned, so the bar starts with its wiring complete.
  root->SetActive(false);
  auto* bar = root->AddComponent<DeliveryManBar>();
  bar->cg = root->AddComponent<engine::CanvasGroup>();
  bar->player = player->transform();
  bar->deliveryManRoot = engine::RectTransform::Ensure(*GameObject::Create("Figure", root->transform()));
  bar->startPoint = engine::RectTransform::Ensure(*GameObject::Create("Start", root->transform()));
  bar->endPoint = engine::RectTransform::Ensure(*GameObject::Create("End", root->transform()));
  bar->startPoint->SetAnchoredPosition({-100.f, 0.f});
  bar->endPoint->SetAnchoredPosition({100.f, 0.f});
  auto* walk = GameObject::Create("Walk", root->transform())->AddComponent<engine::CanvasGroup>();
  bar->deliveryManAnim = walk;
  // Holds the bar hidden through its first frame; the flag has to be cleared before carrying
  // supplies can show it.
  LobbyState::LobbyIsActive = true;
  root->SetActive(true);
  Step(uikit::kFrame);
  EXPECT_FLOAT_EQ(bar->cg->alpha(), 0.f);

  LobbyState::LobbyIsActive = false;
  Step(uikit::kFrame);
  // The bar must react within this call, as the next two checks run without a Step.
  hud().PortableItems.CountTakenItems.SetValue(1);
  EXPECT_TRUE(bar->isShowing());
  EXPECT_FLOAT_EQ(bar->cg->alpha(), 1.f);
  AdvanceTo(0.3f);
  // A quarter of the way from the pick-up to the hand-in.
  EXPECT_NEAR(bar->deliveryManRoot->anchoredPosition().x, -50.f, 0.01f);
  EXPECT_FALSE(walk->enabled()) << "the player stands";
  player->transform()->SetPosition({20.f, 0.f, 0.f});
  AdvanceTo(0.5f);
  // The player is now at 20 of 40, half way, so the figure is at -100 + 0.5 * 200 = 0. The move
  // since the last check also switches the walk animation on.
  EXPECT_NEAR(bar->deliveryManRoot->anchoredPosition().x, 0.f, 0.01f);
  EXPECT_TRUE(walk->enabled());

  hud().PortableItems.CountTakenItems.SetValue(0);
  EXPECT_FALSE(bar->isShowing());
  EXPECT_FLOAT_EQ(bar->cg->alpha(), 0.f);
  LobbyState::LobbyIsActive = false;
}

TEST_F(WidgetTest, TheDeliveryBarStaysHiddenWithoutAHandInArea) {
  SetGoal(Arrangement::Goal::DeliveredObjects);
  GameObject::Create("Pickup")->AddComponent<SupplyLoadingArea>();
  GameObject* root = GameObject::Create("DeliveryBar");
  // None of the bar's references are assigned, so staying hidden must work without them. Supplies
  // are carried and the goal fits; the hand-in area is the one thing the route lacks.
  auto* bar = root->AddComponent<DeliveryManBar>();
  Step(uikit::kFrame);
  hud().PortableItems.CountTakenItems.SetValue(2);
  EXPECT_FALSE(bar->isShowing());
}

// ---- tips

TEST_F(WidgetTest, TipsColourTheirHeaderAndBodyAndChangeAfterTheirDelay) {
  // Colours are written as RRGGBBAA. An alpha of 0.5 is 127.5 of 255 and rounds up to 128, hex 80.
  // The colon belongs to the header and sits inside its colour tag.
  EXPECT_EQ(GameTipsViewController::FormatTip({1.f, 0.f, 0.f, 1.f}, "Tip", {1.f, 1.f, 1.f, 0.5f}, "Reload early"),
            "<color=#FF0000FF>Tip:</color> <color=#FFFFFF80>Reload early</color>");

  Localization::Instanse()->Rewrite("LobbyWindow.Tip|Tip\nHint.A1|one\nHint.A2|two\n");
  GameObject* root = GameObject::Create("Tips");
  root->SetActive(false);
  auto* tips = root->AddComponent<GameTipsViewController>();
  tips->tipText = Label(*root, "Text");
  // Keys are the mask followed by an index, so the range 1 to 2 reads Hint.A1 and Hint.A2;
  // endIndex is included.
  tips->localizationMask = "Hint.A";
  tips->startIndex = 1;
  tips->endIndex = 2;
  tips->delay = 1.f;
  root->SetActive(true);
  Step(uikit::kFrame);
  std::vector<std::string> seen;
  // Samples once per delay for twenty seconds. A text is added to the list only when it differs
  // from the previous sample, so two entries mean the tip really changed.
  for (float t = 0.f; t < 20.f; t += 1.f) {
    const std::string& text = tips->tipText->text;
    bool known = text.find(">one</color>") != std::string::npos || text.find(">two</color>") != std::string::npos;
    EXPECT_TRUE(known) << text;
    EXPECT_NE(text.find(">Tip:</color>"), std::string::npos) << text;
    if (seen.empty() || seen.back() != text) seen.push_back(text);
    AdvanceTo(now() + 1.f);
  }
  EXPECT_GE(seen.size(), 2u) << "both ends of the range come up";
  // An index outside 1..2 would look up a key that the table does not have.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Localization error key"), 0);

  root->SetActive(false);
  tips->tipText->text = "stopped";
  // Three delays pass while the object is inactive; if the cycle were still running, it would
  // overwrite the marker text.
  AdvanceTo(now() + 3.f);
  EXPECT_EQ(tips->tipText->text, "stopped");
}

}  // namespace

namespace {

// ---- the ready-made layouts

TEST_F(WidgetTest, EachLayoutIsWiredToItsWidget) {
  GameObject* canvas = GameObject::Create("HUD");
  canvas->AddComponent<engine::Canvas>();
  engine::RectTransform::Ensure(*canvas)->SetSizeDelta({1920.f, 1080.f});
  GameObject* player = GameObject::Create("Player");

  PlayersBarManager* players = MatchHudWidgets::AddPlayersBar(*canvas);
  PlayerObjectivesBar* objectives = MatchHudWidgets::AddObjectivesBar(*canvas);
  DeliveryManBar* delivery = MatchHudWidgets::AddDeliveryBar(*canvas, player->transform());
  // The list fixes the order of the indicators: "runner" is at index 0 and "fat" at index 1, which
  // the checks below rely on.
  WaveCompositionView* composition = MatchHudWidgets::AddWaveComposition(*canvas, {"runner", "fat"});
  StatisticsView* statistics = MatchHudWidgets::AddStatistics(*canvas);
  CoinsView* coins = MatchHudWidgets::AddCoins(*canvas);
  GameObject* button = GameObject::Create("Play", canvas->transform());
  UI::LoadingButtonView* loading = MatchHudWidgets::AddLoadingView(*button, "Menu.Absent");
  // Loaded before the tips view is added, with all nine hint keys, because the test ends by
  // requiring that no error was logged.
  Localization::Instanse()->Rewrite(
      "LobbyWindow.Tip|Tip\nGameHints.Tip1|a\nGameHints.Tip2|b\nGameHints.Tip3|c\n"
      "GameHints.Tip4|d\nGameHints.Tip5|e\nGameHints.Tip6|f\nGameHints.Tip7|g\n"
      "GameHints.Tip8|h\nGameHints.Tip9|i\n");
  GameTipsViewController* tips = MatchHudWidgets::AddTips(*canvas);
  // Ann arrives after the bar was built but before the first frame, so the bar's first refresh
  // already has to list her.
  RemotePersonConroller* ann = GameObject::Create("Ann")->AddComponent<RemotePersonConroller>();
  Step(uikit::kFrame);

  ASSERT_EQ(players->playersList.size(), 1u);
  EXPECT_EQ(players->playersList[0]->rpc(), ann);
  EXPECT_FALSE(players->donor->gameObject()->activeSelf());

  hud().LocalLevelState.RemainingTime.SetValue(125);
  ASSERT_NE(objectives->timerItem(), nullptr);
  EXPECT_EQ(objectives->timerItem()->Text->text, "2:05");

  EXPECT_FALSE(delivery->isShowing());
  EXPECT_FLOAT_EQ(delivery->cg->alpha(), 0.f);

  AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged.SetValue({{"fat", 6}});
  // Only "fat" is in the wave, so the second indicator shows and the first stays hidden, again
  // without a Step after the change.
  EXPECT_TRUE(composition->SortedIndicators[1]->gameObject()->activeSelf());
  EXPECT_EQ(composition->SortedIndicators[1]->TextCount1->text, "6");
  EXPECT_FALSE(composition->SortedIndicators[0]->gameObject()->activeSelf());

  EXPECT_FALSE(statistics->Panel->activeSelf());

  PlayerDataController::Instanse()->StandardCoins.SetValue(250);
  EXPECT_EQ(coins->GetComponent<engine::Text>()->text, "250");

  loading->SetValue(30);
  EXPECT_FLOAT_EQ(loading->buttonImage->fillAmount(), 0.3f);
  // The key has no translation, so the word is empty and the text starts with the space.
  EXPECT_EQ(loading->loadingText->text, " 30%");

  // rfind with position 0 tests only the start of the string: the tip must open with a colour tag,
  // whichever hint was chosen.
  EXPECT_EQ(tips->tipText->text.rfind("<color=#", 0), 0u) << tips->tipText->text;
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
