#pragma once
// The older end-of-level window: no player list, only the coins the player collected (the
// store's pending coins) times the variant's multiplier, a rewarded video that opens the
// video-watched variant over it, and one button that takes the reward. One template per
// variant, told apart by CurrentState; the window manager's OldMissionResult picks it.
//
//   engine::Task<void> shown = UIManager::OldMissionResult(UIManager::Silver);

#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "ui/UIManager.h"

class ResultWindowOld : public engine::Component {
 public:
  UIManager::Offers CurrentState = UIManager::NoOffer;
  // Every button and text is optional: a variant's template holds the ones it shows.
  engine::Ref<engine::Button> WatchVideoButton;
  engine::Ref<engine::Button> GetCurrentAwardButton;
  engine::Ref<engine::Text> CurrentAward;
  engine::Ref<engine::Text> VideoAward;
  engine::Ref<engine::Text> LevelCompleteText;
  engine::Ref<engine::Text> IncreaseAwardText;
  engine::Ref<engine::Text> AwardText;
  engine::Ref<engine::Text> FreeText;
  engine::Ref<engine::Text> GetCurrentAwardText;
  engine::Ref<engine::Text> WatchedText;
  engine::Ref<engine::Text> SilverStatusText;
  engine::Ref<engine::Text> GoldStatusText;

  // Builds the four variants' templates and registers them at the window manager's paths.
  static void RegisterTemplates();

  // 2 after a watched video, 3 for silver, 4 for gold, 1 for anything else.
  int GetMultiplier() const;
  // Shows the amounts for the pending coins; frozen once the reward is taken.
  void SetAward(int pendingCoins);
  static std::string MoneyView(int coins);
  static void LocalTextUP(engine::Text* label, const std::string& key);
  static void LocalText(engine::Text* label, const std::string& key);
  void TranslateAllText();
  // Books the level once with this variant's multiplier, offers the rate-the-game window when
  // the store says so, then loads the home base. Later calls do nothing.
  engine::Task<void> GetReward();
  void WatchVideo();
  bool completeClicked() const { return _completeClicked; }

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  static engine::Task<void> TakeReward(engine::Ref<ResultWindowOld> self);
  static engine::Task<void> ComleteRequest(int multiplier);

  bool _completeClicked = false;
};
