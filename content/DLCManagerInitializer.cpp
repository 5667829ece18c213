#include "content/DLCManagerInitializer.h"

#include <algorithm>

#include "config/HTTPConfigsController.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/io/HttpClient.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

using engine::Debug;
using engine::Format;
using engine::Task;

void DLCManagerInitializer::InitPrioritetURL(DLCManager::DLCConfig& config, const std::string& prioritetURL) {
  if (prioritetURL.empty()) return;
  for (DLCManager::DLCListItem& item : config.DLCList) {
    // When several addresses match, the last one ends at the front. A first address that
    // already matches ends the whole reordering: this item and the later ones keep their order.
    for (std::size_t i = 0; i < item.URL.size(); ++i) {
      if (item.URL[i].find(prioritetURL) == std::string::npos) continue;
      if (i == 0) return;
      std::swap(item.URL[i], item.URL[0]);
    }
  }
}

bool DLCManagerInitializer::IsTrustedListSource(const std::string& mirrorBase) {
  auto url = engine::Url::Parse(mirrorBase);
  return url && (url->scheme == "https" || url->isLoopback());
}

void DLCManagerInitializer::Start() {
  if (_instanse) return;
  _instanse = this;
  // Fire and forget: a failure reaches the log when its task is dropped.
  StartUp();
}

Task<void> DLCManagerInitializer::StartUp() {
  engine::Ref<DLCManagerInitializer> self(this);
  engine::Ref<DLCManager> manager(GetComponent<DLCManager>());
  if (!manager) {
    Debug::LogError("DLCManagerInitializer needs a DLCManager on its object", this);
    co_return;
  }
  // Kept from the start: a scene load while the list is still on its way must not lose it.
  engine::DontDestroyOnLoad(gameObject());

  Task<void> authenticated = PlayerDataController::Instanse()->AuthenticatedTask();
  co_await authenticated;
  if (!self || !manager) co_return;

  const std::string key = Format("DLCList[{0}].json", engine::Application::platform());
  double retryDelay = FirstRetrySeconds;
  while (true) {
    const double attemptStart = engine::Time::realtimeSinceStartup();
    Task<std::optional<DLCManager::DLCConfig>> load = HTTPConfigsController::LoadConfig<DLCManager::DLCConfig>(key);
    Config = co_await load;
    if (!self || !manager) co_return;
    // The mirror that answered last is the one that served it; local files are trusted.
    HTTPConfigsController* loader = HTTPConfigsController::Instanse();
    std::string source = loader->ConfigsUrls.empty() ? std::string() : loader->ConfigsUrls[0];
    if (Config && !loader->EditorLocalConfigs && !IsTrustedListSource(source)) {
      Debug::LogError(Format("Content list from {0} is refused: it must come over HTTPS", source), this);
      Config.reset();
    }
    if (Config) break;
    DialogLocalization texts("DLCListDownloadError");
    Task<void> pressed = AbstractUIManager::OneButtonDialog(texts.Header, texts.Message, texts.ButtonText);
    co_await pressed;
    if (!self || !manager) co_return;
    // A box that is pressed at once (batch mode) must not turn this into a busy loop.
    double waited = engine::Time::realtimeSinceStartup() - attemptStart;
    if (waited < retryDelay) co_await engine::Delay(retryDelay - waited);
    retryDelay = std::min(MaxRetrySeconds, retryDelay * RetryGrowth);
    if (!self || !manager) co_return;
  }

  HTTPConfigsController* loader = HTTPConfigsController::Instanse();
  if (!loader->ConfigsUrls.empty()) InitPrioritetURL(*Config, loader->ConfigsUrls[0]);
  Task<void> init = manager->Init(*Config);
  co_await init;
}
