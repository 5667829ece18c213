/*
 * Shows the player's pending coins times a multiplier fixed by the variant, and books the level
 * when the reward is taken. RegisterTemplates builds one template per variant and leaves out the
 * parts that variant lacks, so the code tests each text and button before using it. Start
 * translates the texts and subscribes SetAward to the store's pending coins, which from then on
 * drive the amounts. Leaving goes through ResultWindow::BookAndLeave, so both result windows book
 * and change scene in the same way.
 */
#include "ui/ResultWindowOld.h"

#include <utility>

#include "analytics/Metrica.h"
#include "backend/OnlinePlayfabController.h"
#include "economy/AdsManager.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/Resources.h"
#include "platform/ui/WindowParts.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "ui/ResultWindow.h"

int ResultWindowOld::GetMultiplier() const {
  switch (CurrentState) {
    case UIManager::VideoWatched:
      return 2;
    case UIManager::Silver:
      return 3;
    case UIManager::Gold:
      return 4;
    default:
      return 1;
  }
}

std::string ResultWindowOld::MoneyView(int coins) { return engine::Format("{0} £", coins); }

void ResultWindowOld::LocalText(engine::Text* label, const std::string& key) {
  if (label == nullptr) return;
  Localization* table = Localization::Instanse();
  label->text = table != nullptr ? table->Item(key) : key;
}

// Tests the label itself although LocalText does too, because it reads the text back afterwards to
// raise its case.
void ResultWindowOld::LocalTextUP(engine::Text* label, const std::string& key) {
  if (label == nullptr) return;
  LocalText(label, key);
  label->text = Localization::ToUpper(label->text);
}

void ResultWindowOld::TranslateAllText() {
  LocalTextUP(LevelCompleteText.get(), "LevelFinish.Header");
  LocalTextUP(IncreaseAwardText.get(), "LevelFinish.Message");
  LocalText(AwardText.get(), "LevelFinish.Reward");
  LocalTextUP(FreeText.get(), "LevelFinish.Free");
  LocalTextUP(GetCurrentAwardText.get(), "LevelFinish.Collect");
  LocalTextUP(WatchedText.get(), "LevelFinish.Viewed");
  LocalTextUP(SilverStatusText.get(), "LevelFinish.Silver");
  LocalTextUP(GoldStatusText.get(), "LevelFinish.Gold");
}

// Runs at once from Start and again when the pending coins change. After the reward is taken it
// returns early, so a balance that changes during the booking does not alter the amounts on
// screen. With 150 coins the no-offer variant shows 150 and, as the video's offer, 300; the silver
// one shows 450.
void ResultWindowOld::SetAward(int pendingCoins) {
  if (_completeClicked) return;
  if (VideoAward) VideoAward->text = MoneyView(pendingCoins * 2);
  const int amount = pendingCoins * GetMultiplier();
  if (CurrentAward) CurrentAward->text = MoneyView(amount);
  // Zero is not recorded, so an empty balance leaves the last reward as it was.
  if (amount > 0) OnlinePlayfabController::SetLastReward(amount);
}

void ResultWindowOld::Start() {
  TranslateAllText();
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player != nullptr) {
    player->RefreshInventory();  // re-reads the balances, pending coins included
    // The listener also runs once immediately, so the amounts are filled in even if no change of
    // the coins follows.
    player->PendingCoins.AddListenerAndRun(this, [this](const int& coins) { SetAward(coins); });
  }
  if (WatchVideoButton) WatchVideoButton->onClick.AddListener([this] { WatchVideo(); });
  if (GetCurrentAwardButton) {
    GetCurrentAwardButton->onClick.AddListener([this] { engine::Task<void> taken = GetReward(); });
  }
  TutorialAPI::Instance()->Events.VictoryWindowActivated.Invoke();
}

void ResultWindowOld::WatchVideo() {
  Metrica::ReportEvent("ResultWindow.WatchVideo.Try");
  AdsManager::AdsItem* video = AdsManager::rewardedVideo();
  if (video == nullptr) {
    engine::Debug::LogWarning("No rewarded video for the result window", this);
    return;
  }
  // Only a video watched to the end opens the video-watched variant over this one.
  video->Show(this, [] {
    // The callback uses nothing of this window: it opens another template, whose CurrentState
    // already carries the multiplier 2.
    Metrica::ReportEvent("ResultWindow.WatchVideo.Success");
    engine::Task<void> shown = UIManager::OldMissionResult(UIManager::VideoWatched);
  });
}

engine::Task<void> ResultWindowOld::GetReward() { return TakeReward(this); }

engine::Task<void> ResultWindowOld::TakeReward(engine::Ref<ResultWindowOld> self) {
  // Booked once: a second press before the scene changes does nothing.
  if (!self || self->_completeClicked) co_return;
  self->_completeClicked = true;
  engine::Task<void> left = ResultWindow::BookAndLeave(self->GetMultiplier());
  co_await left;
}

// The references a variant leaves null are listed too. A new button or text has to join its list,
// or a copied window would keep the template's reference.
void ResultWindowOld::RemapReferences(const engine::ObjectRemap& map) {
  for (auto* button : {&WatchVideoButton, &GetCurrentAwardButton}) map.Remap(*button);
  for (auto* text : {&CurrentAward, &VideoAward, &LevelCompleteText, &IncreaseAwardText, &AwardText, &FreeText,
                     &GetCurrentAwardText, &WatchedText, &SilverStatusText, &GoldStatusText}) {
    map.Remap(*text);
  }
}

// The variant's name gives both the object's name and its path, so renaming one means changing the
// place that loads it as well. Most labels are created without wording, which TranslateAllText
// supplies at Start.
void ResultWindowOld::RegisterTemplates() {
  using windowparts::Label;
  using windowparts::LabelledButton;
  struct Variant {
    UIManager::Offers state;
    const char* name;  // its template's path is "UI/<name>"
  };
  const Variant variants[] = {
      {UIManager::NoOffer, "Result_NO_OFFER"},
      {UIManager::VideoWatched, "Result_NO_OFFER_video_watched"},
      {UIManager::Silver, "Result_OFFER_SILVER"},
      {UIManager::Gold, "Result_OFFER_GOLD"},
  };
  for (const Variant& variant : variants) {
    engine::GameObject* root = engine::GameObject::CreateTemplate(variant.name);
    windowparts::Backdrop(*root);
    auto* window = root->AddComponent<ResultWindowOld>();
    window->CurrentState = variant.state;
    window->LevelCompleteText = Label(*root, "Header");
    window->AwardText = Label(*root, "Reward");
    window->CurrentAward = Label(*root, "CurrentAward");
    window->GetCurrentAwardText = Label(*root, "Collect");
    window->GetCurrentAwardButton =
        LabelledButton(*root, "Get", "GET", engine::Vector2(0.5f, 0.f), engine::Vector2(120.f, 120.f));
    // Only the no-offer variant gets a video button, so a premium multiplier cannot be swapped for
    // the video's 2 from here.
    switch (variant.state) {
      case UIManager::NoOffer:
        window->IncreaseAwardText = Label(*root, "Message");
        window->FreeText = Label(*root, "Free");
        window->VideoAward = Label(*root, "VideoAward");
        window->WatchVideoButton =
            LabelledButton(*root, "WatchVideo", "VIDEO", engine::Vector2(0.5f, 0.f), engine::Vector2(-120.f, 120.f));
        break;
      case UIManager::VideoWatched:
        window->WatchedText = Label(*root, "Watched");
        break;
      case UIManager::Silver:
        window->SilverStatusText = Label(*root, "Silver");
        break;
      case UIManager::Gold:
        window->GoldStatusText = Label(*root, "Gold");
        break;
    }
    engine::Resources::RegisterObject(std::string("UI/") + variant.name, root);
  }
}
