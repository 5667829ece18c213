#include <utility>

#include "flow/LoadScene.h"
#include "foundations/ResultStatistics.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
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
      engine::Destroy(object.get());
    }
    co_return engine::Ref<ResultWindow>();
  }
  const bool victory = result.Victory;
  window->Data = std::move(result);
  engine::Debug::Log(
      engine::Format("Window {0} opened: {1}", ResultWindow::kTemplatePath, victory ? "victory" : "loss"), window);
  if (RPGController* experience = RPGController::instance()) {
    experience->MissionCompleted.Invoke({.GameMode = LoadScene::CurrentGamemode, .Scene = LoadScene::CurrentScene});
  }
  co_return engine::Ref<ResultWindow>(window);
}
