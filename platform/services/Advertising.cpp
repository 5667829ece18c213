/*
 * Holds the advertising service in use and implements the scripted one, which plays out
 * initialisation and shows with timed coroutines. Initialize and Show record the request at once
 * and leave the outcome to a coroutine that waits first. Readiness depends on initialisation
 * having finished, so a show requested earlier ends as Failed.
 */
#include "platform/services/Advertising.h"

#include <utility>

#include "platform/core/Task.h"

namespace engine {

namespace {

std::shared_ptr<AdvertisingService>& Installed() {
  static std::shared_ptr<AdvertisingService> service;
  return service;
}

}  // namespace

AdvertisingService& Advertisement::Service() {
  // Made on first use, and again on the next use after Install was given null.
  if (!Installed()) Installed() = std::make_shared<ScriptedAdvertisingService>();
  return *Installed();
}

void Advertisement::Install(std::shared_ptr<AdvertisingService> service) { Installed() = std::move(service); }

void ScriptedAdvertisingService::Initialize(const std::string& gameId, bool testMode) {
  calls.push_back("Initialize " + gameId + (testMode ? " test" : " release"));
  // A repeated call is recorded above but starts no second timer.
  if (_initialized || _initializing) return;
  _initializing = true;
  // The lambda captures nothing: the closure is gone once this statement ends, whereas parameters
  // are kept in the coroutine's own frame across the wait.
  Task<void> initialising = [](std::weak_ptr<ScriptedAdvertisingService> weak, double seconds) -> Task<void> {
    co_await Delay(seconds);
    if (auto self = weak.lock()) {
      self->_initializing = false;
      self->_initialized = true;
    }
  }(weak_from_this(), initialisationSeconds);
}

bool ScriptedAdvertisingService::IsReady(const std::string& placementId) const {
  if (!_initialized) return false;
  auto it = readiness.find(placementId);
  return it == readiness.end() || it->second;
}

void ScriptedAdvertisingService::Show(const std::string& placementId, std::function<void(ShowResult)> resultCallback) {
  calls.push_back("Show " + placementId);
  // The outcome is fixed now, not when the wait ends. A placement that isn't ready takes nothing
  // from `results`; with {Skipped} queued, the next ready show is skipped and the one after it
  // finishes.
  ShowResult result = ShowResult::Failed;
  if (IsReady(placementId)) {
    result = ShowResult::Finished;
    if (!results.empty()) {
      result = results.front();
      results.pop_front();
    }
  }
  Task<void> showing = [](std::weak_ptr<ScriptedAdvertisingService> weak, double seconds, ShowResult result,
                          std::function<void(ShowResult)> callback) -> Task<void> {
    co_await Delay(seconds);
    // If the service was destroyed during the wait, the callback is never run.
    if (weak.lock() && callback) callback(result);
  }(weak_from_this(), showSeconds, result, std::move(resultCallback));
}

}  // namespace engine
