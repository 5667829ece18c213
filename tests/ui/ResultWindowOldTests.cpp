// The older result window: the pending coins times its variant's multiplier, the variant chosen
// by the offer flags, the video that opens the video-watched variant, and the reward taken once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "economy/AdsManager.h"
#include "flow/LoadScene.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Scene.h"
#include "platform/services/Advertising.h"
#include "platform/ui/EventSystem.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/BookingStore.h"
#include "ui/ClientWindows.h"
#include "ui/ResultWindowOld.h"
#include "ui/UIManager.h"

namespace {

// Runs the older window against a BookingStore, which records each booking, and counts the loads
// of the loading scene. Open() shows a variant and returns it ready for checks.
class OldResultTest : public testsupport::EngineTest {
 protected:
  OldResultTest() {
    // Any store that already stands is destroyed, and the step lets the removal take effect before
    // the test's own store is added. Otherwise the window could find the wrong one.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    engine::GameObject* kept = engine::GameObject::Create("Player");
    // Taking the reward changes the scene. The store has to outlive that, because the tests read
    // its bookings afterwards.
    engine::DontDestroyOnLoad(kept);
    player = kept->AddComponent<BookingStore>();
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    engine::SceneManager::RegisterScene("LoadingScene", [this](engine::Scene&) { ++loads; });
    ResultWindowOld::RegisterTemplates();
    // Preferences can hold a value from an earlier test, which would spoil the checks of the last
    // reward.
    engine::PlayerPrefs::DeleteKey("LastReward");
  }

  // The variant the flags choose, started.
  ResultWindowOld* Open(UIManager::Offers flags) {
    // Showing the window needs no waiting, so the task must be complete on return; the frames
    // after it let the window start and fill its texts.
    engine::Task<void> shown = UIManager::OldMissionResult(flags);
    EXPECT_TRUE(shown.IsCompleted());
    StepFrames(2);
    std::vector<ResultWindowOld*> open;
    for (engine::GameObject* window : ClientWindows::Open()) {
      if (auto* found = window->GetComponent<ResultWindowOld>()) open.push_back(found);
    }
    // Several result windows can be open at once. The last in the list is the newest, and null
    // means that none was opened.
    return open.empty() ? nullptr : open.back();
  }

  BookingStore* player = nullptr;
  int loads = 0;
};

struct VariantCase {
  const char* name;
  // A plain number, since combinations such as 3 and 6 are not single offers and have to be cast.
  int flags;
  UIManager::Offers shown;
  int multiplier;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class OldResultVariant : public OldResultTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(OldResultVariant, TheFlagsChooseTheVariantAndItsMultiplierPaysThePendingCoins) {
  const VariantCase& c = GetParam();
  // Set before the window opens, because opening it already writes the last reward: with silver,
  // 50 times 3 gives 150.
  player->PendingCoins.SetValue(50);
  ResultWindowOld* window = Open(static_cast<UIManager::Offers>(c.flags));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentState, c.shown);
  EXPECT_EQ(window->GetMultiplier(), c.multiplier);
  EXPECT_EQ(window->CurrentAward->text, std::to_string(50 * c.multiplier) + " £");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("LastReward", 0), 50 * c.multiplier);
  player->PendingCoins.SetValue(70);
  EXPECT_EQ(window->CurrentAward->text, std::to_string(70 * c.multiplier) + " £") << "follows the balance";

  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "GET"));
  // Called while the first press is still under way, with no frame between, so only the window's
  // own guard can stop a second booking.
  engine::Task<void> again = window->GetReward();  // a second press before the scene changes
  player->PendingCoins.SetValue(90);
  EXPECT_EQ(window->CurrentAward->text, std::to_string(70 * c.multiplier) + " £") << "frozen once taken";
  StepFrames(2);
  // The store adds an entry for each booking, so a list of one element proves both the multiplier
  // and that it was booked once.
  EXPECT_EQ(player->bookings, std::vector<int>{c.multiplier}) << "booked once";
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(LoadScene::CurrentScene, LoadScene::BaseScene);
}

// The higher offer wins and multipliers are not combined: 3 is video and silver and pays 3 times,
// 6 is silver and gold and pays 4 times.
INSTANTIATE_TEST_SUITE_P(Flags, OldResultVariant,
                         ::testing::Values(VariantCase{"None", 0, UIManager::NoOffer, 1},
                                           VariantCase{"VideoWatched", 1, UIManager::VideoWatched, 2},
                                           VariantCase{"Silver", 2, UIManager::Silver, 3},
                                           VariantCase{"SilverAndVideo", 3, UIManager::Silver, 3},
                                           VariantCase{"Gold", 4, UIManager::Gold, 4},
                                           VariantCase{"SilverAndGold", 6, UIManager::Gold, 4}),
                         [](const ::testing::TestParamInfo<VariantCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(OldResultTest, AStateOutsideTheOffersPaysOnceAndNoCoinsKeepTheLastReward) {
  engine::PlayerPrefs::SetInt("LastReward", 33);
  ResultWindowOld* window = Open(UIManager::NoOffer);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentAward->text, "0 £");
  EXPECT_EQ(window->VideoAward->text, "0 £");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("LastReward", 0), 33) << "no coins, no new last reward";
  // The value 3 equals none of the single offers, so the multiplier falls back to 1. The video
  // award still shows double: 40 for 20 coins.
  window->CurrentState = static_cast<UIManager::Offers>(3);
  EXPECT_EQ(window->GetMultiplier(), 1);
  window->SetAward(20);
  EXPECT_EQ(window->CurrentAward->text, "20 £");
  EXPECT_EQ(window->VideoAward->text, "40 £");
}

TEST_F(OldResultTest, AWatchedVideoOpensTheVideoWatchedVariantOverThePlainOne) {
  auto service = std::make_shared<engine::ScriptedAdvertisingService>();
  engine::Advertisement::Install(service);
  auto* ads = engine::GameObject::Create("AdsManager")->AddComponent<AdsManager>();
  auto video = std::make_shared<AdsManager::AdsItem>();
  video->adsPlacement.googlePlay = {"game-1", "rewardedVideo"};
  ads->ads.push_back(video);
  Step();
  player->PendingCoins.SetValue(50);
  // The service hands these out one per video shown, so their order must match the three presses
  // below.
  for (engine::ShowResult result :
       {engine::ShowResult::Skipped, engine::ShowResult::Failed, engine::ShowResult::Finished}) {
    service->results.push_back(result);
  }
  ResultWindowOld* plain = Open(UIManager::NoOffer);
  ASSERT_NE(plain, nullptr);
  // Lists the states of the open result windows, oldest first, so it shows both what was opened
  // and what stayed.
  auto variants = [] {
    std::vector<UIManager::Offers> shown;
    for (engine::GameObject* window : ClientWindows::Open()) {
      if (auto* found = window->GetComponent<ResultWindowOld>()) shown.push_back(found->CurrentState);
    }
    return shown;
  };
  for (const char* video : {"skipped", "failed"}) {
    ASSERT_TRUE(ClientWindows::Press(*plain->gameObject(), "VIDEO")) << video;
    StepFrames(3);
    EXPECT_EQ(variants(), std::vector<UIManager::Offers>{UIManager::NoOffer})
        << "a " << video << " video opens nothing";
  }
  ASSERT_TRUE(ClientWindows::Press(*plain->gameObject(), "VIDEO"));
  StepFrames(3);
  // The plain window stays open under the new one, so both are listed.
  EXPECT_EQ(variants(), (std::vector<UIManager::Offers>{UIManager::NoOffer, UIManager::VideoWatched}));
  engine::Advertisement::Install(nullptr);
}

}  // namespace
