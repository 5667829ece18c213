/*
 * Opens the window that ends a mission, by two routes. StartResult awaits the window, hands it the
 * result and announces the completed mission, or returns an empty reference when no usable window
 * came up. OldStartResult announces the mission and records the victory first, then awaits
 * authentication, turns the premium status into offer flags and lets OldMissionResult pick a
 * layout by them.
 */
#include <stdexcept>
#include <string>
#include <utility>

#include "analytics/PlayerStatistics.h"
#include "flow/LoadScene.h"
#include "foundations/ResultStatistics.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"
#include "ui/ResultWindow.h"
#include "ui/UIManager.h"

engine::Task<engine::Ref<ResultWindow>> UIManager::StartResult(ResultStatistics result) {
  engine::Task<engine::Ref<engine::GameObject>> shown = AbstractUIManager::PlainWindow(ResultWindow::kTemplatePath);
  engine::Ref<engine::GameObject> object = co_await shown;
  auto* window = object ? object->GetComponent<ResultWindow>() : nullptr;
  if (window == nullptr) {
    if (object) {
      engine::Debug::LogWarning(engine::Format("The template {0} is no result window", ResultWindow::kTemplatePath));
      // The object exists but carries no ResultWindow, so it is destroyed here instead of staying
      // around with no one holding it.
      engine::Destroy(object.get());
    }
    co_return engine::Ref<ResultWindow>();
  }
  // Read before the move below, because the log line still needs the flag once result has been
  // moved from.
  const bool victory = result.Victory;
  window->Data = std::move(result);
  engine::Debug::Log(
      engine::Format("Window {0} opened: {1}", ResultWindow::kTemplatePath, victory ? "victory" : "loss"), window);
  // Reached only with an open window whose Data is set; a failed window raises no MissionCompleted
  // on this route.
  if (RPGController* experience = RPGController::instance()) {
    experience->MissionCompleted.Invoke({.GameMode = LoadScene::CurrentGamemode, .Scene = LoadScene::CurrentScene});
  }
  co_return engine::Ref<ResultWindow>(window);
}

engine::Task<void> UIManager::OldStartResult() {
  if (RPGController* experience = RPGController::instance()) {
    experience->MissionCompleted.Invoke({.GameMode = LoadScene::CurrentGamemode, .Scene = LoadScene::CurrentScene});
  }
  PlayerStatistics::Victory();
  PlayerDataController* player = PlayerDataController::Instanse();
  engine::Task<void> authenticated = player->AuthenticatedTask();
  co_await authenticated;
  const PremiumStatus status = player->Status();
  const Offers flags = status == PremiumStatus::Gold ? Gold : status == PremiumStatus::Silver ? Silver : NoOffer;
  engine::Task<void> shown = OldMissionResult(flags);
  co_await shown;
}

engine::Task<void> UIManager::OldMissionResult(Offers flags) {
  VornhelmNetworkManager::Close();
  ReportOpen("MissionResult");
  std::string path;
  // Tested in order of rank: flags holding both Gold and Silver open the gold layout, and
  // VideoWatched counts only when neither is set.
  if (flags & Gold) {
    path = "UI/Result_OFFER_GOLD";
  } else if (flags & Silver) {
    path = "UI/Result_OFFER_SILVER";
  } else if (flags & VideoWatched) {
    path = "UI/Result_NO_OFFER_video_watched";
  } else {
    path = "UI/Result_NO_OFFER";
  }
  engine::Task<engine::Ref<engine::GameObject>> shown = AbstractUIManager::PlainWindow(path);
  engine::Ref<engine::GameObject> window = co_await shown;
  if (!window) throw std::runtime_error("No result window " + path);
}
