#pragma once
// The window manager: every window and message box of the client opens through it. It loads
// the window's template from its resource path on a later frame, with the scene's input event
// system off meanwhile, makes it a child of its own object, locks the player's control under
// the window while it is open and hands back a task (done when the window closed, or with the
// window or box itself). A template that fails to load switches the events back on and fails
// the task; nothing stays locked.
//
//   engine::Task<void> closed = UIManager::Settings();
//   co_await closed;
//
// Windows of a waited opener are the manager's until their back action destroys them; message,
// progress and result boxes go by themselves; loading overlays belong to their caller.

#include <functional>
#include <string>

#include "platform/core/Task.h"
#include "platform/ui/EventSystem.h"
#include "seams/AbstractUIManager.h"

class ProgressDialog;
class ResultStatistics;
class ResultWindow;

class UIManager final : public AbstractUIManager {
 public:
  // The result window variants, as flags.
  enum Offers { NoOffer = 0, VideoWatched = 1, Silver = 2, Gold = 4 };

  // Template paths, one per window.
  std::string OneButtonDialogPrefabPath = "UI/OneButtonDialog";
  std::string PlayerProfilePrefabPath = "UI/PlayerProfile";
  std::string PlayerTasksPrefabPath = "UI/Tasks";
  std::string MapMenuPrefabPath = "UI/MapMenu";
  std::string PerformanceOptionsPrefabPath = "UI/PerformanceOptions";
  std::string PlayerOptionsPrefabPath = "UI/PlayerOptions";
  std::string ProgressDialogPrefabPath = "UI/ProgressDialog";
  std::string WeaponShopPrefabPath = "UI/WeaponShop";
  std::string WeaponPurchaseDemoPrefabPath = "UI/WeaponPurchaseDemo";
  std::string MissionResultNoOfferPrefabPath = "UI/Result_NO_OFFER";
  std::string MissionResultNoOfferVideoWatchedPrefabPath = "UI/Result_NO_OFFER_video_watched";
  std::string MissionResultSilverPrefabPath = "UI/Result_OFFER_SILVER";
  std::string MissionResultGoldPrefabPath = "UI/Result_OFFER_GOLD";
  std::string MissionResult = "UI/ResultWindow";
  std::string ComingSoonPrefabPath = "UI/ComingSoon";
  std::string LoadingWindowPrefabPath = "UI/LoadingWindow";
  std::string StartLoadingWindowPrefabPath = "UI/StartLoadingWindow";
  std::string AmmoShopPrefabPath = "UI/AmmoSlots";
  std::string EquipmentsShopPrefabPath = "UI/MedicSlots";
  std::string SettingsPrefabPath = "UI/Settings";
  std::string PausePrefabPath = "UI/Pause";
  std::string WelcomePrefabPath = "UI/BetaTestWindow";
  std::string GameModePrefabPath = "UI/GameMode";
  std::string RateGameWindowPrefabPath = "UI/RateGameWindow";
  std::string RewardWindowPrefabPath = "UI/RewardWindow";
  std::string MissionsPrefabPath = "UI/Missions";
  std::string MapPrefabPath = "UI/Map";

  // The scene's input event system, taken by Init; off while a template loads.
  engine::Ref<engine::EventSystem> EventSystem;

  // The manager as the openers find it; null (logged) when the one in use is another kind.
  static UIManager* Instanse();
  engine::Transform* CanvasTransform() const { return transform(); }

  // Registers the manager's template "Managers/UIManager" and the templates of the message
  // boxes and small windows this layer builds.
  static void RegisterTemplates();

  // Named windows waited for until closed; each reports "GUI.OpenWindow.<name>".
  static engine::Task<void> PlayerProfile();
  static engine::Task<void> PlayerTasks();
  static engine::Task<void> RewardWindow();
  static engine::Task<void> MapMenu();
  static engine::Task<void> WeaponShop();
  static engine::Task<void> WeaponPurchaseDemo();
  static engine::Task<void> AmmoShop();
  static engine::Task<void> EquipmentsShop();
  static engine::Task<void> ComingSoon();
  static engine::Task<void> Settings();
  static engine::Task<void> Pause();
  static engine::Task<void> PlayerOptions();
  static engine::Task<void> PerformanceOptions();
  static engine::Task<void> RateGameWindow();

  // The result window of a finished match: loads it with `result` as its record and tells the
  // experience controller that the mission of the current game mode and scene is complete;
  // completes with the window once it is shown, or with null (logged) without its template.
  static engine::Task<engine::Ref<ResultWindow>> StartResult(ResultStatistics result);

  // The older result window: tells the mission's completion as StartResult does, reports the
  // victory, waits for the login and opens the variant of the player's premium status.
  static engine::Task<void> OldStartResult();
  // Closes the match connection and opens the first variant whose flag is set, tested gold,
  // silver, video watched; none of them: the plain one. Completes once it is shown.
  static engine::Task<void> OldMissionResult(Offers flags);

  // The progress box; completes with it once shown. It closes itself.
  static engine::Task<engine::Ref<::ProgressDialog>> ProgressDialog(std::string header, std::string message,
                                                                    std::function<void()> cloaseButtonClickCallback);

  // Test hook: whether the welcome window was shown in this run.
  static bool welcomeWindowShowed() { return _welcomeWindowShowed; }
  static void ResetWelcomeWindow() { _welcomeWindowShowed = false; }

 protected:
  void Init() override;
  engine::Task<OneButtonDialogRef> InstanseOneButtonDialog(std::string header, std::string message,
                                                           std::string buttonText,
                                                           std::function<void()> buttonClickCallback) override;
  using AbstractUIManager::InstanseOneButtonDialog;
  engine::Task<engine::Ref<AbstractDialog>> InstanseKeptWindow(std::string path) override;
  engine::Task<engine::Ref<engine::GameObject>> InstansePlainWindow(std::string path) override;
  engine::Task<void> InstanseWelcomeWindow() override;
  engine::Task<void> InstanseRewardWindow() override { return RewardWindow(); }

 private:
  // The named opener: reports the event with the player's status and id, then waits for the
  // window of the path to close.
  static engine::Task<void> OpenNamed(std::string eventName, std::string UIManager::*path);
  static void ReportOpen(const std::string& eventName);

  static inline bool _welcomeWindowShowed = false;
};
