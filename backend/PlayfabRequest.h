#pragma once
// The one road of every backend call of the process. Two forms:
//
//   // retrying: one request at a time across the process; connection errors are retried
//   // while the budget lasts; none when the call failed
//   auto inventory = co_await PlayfabRequest<Inventory>([&] { return api.GetUserInventory(); }, kEndlessRetries);
//   // error handler: beside the queue; connection errors retried without limit, every failure
//   // reported to the handler (a connection error once per call)
//   auto login = co_await PlayfabRequest<LoginResult>(factory, [](int code) { ... });
//
// Both keep PlayerDataController::HasNetworkError. The factory is called for every attempt, so
// each attempt is a fresh request.

#include <climits>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "backend/PlayfabResult.h"
#include "platform/core/AsyncSemaphore.h"
#include "platform/core/Debug.h"
#include "platform/core/Task.h"
#include "seams/PlayerDataController.h"

namespace backend {

// The budget that retries a connection error until it succeeds.
inline constexpr int kEndlessRetries = INT_MAX;
// The first delay; it grows by kRetryGrowth before each wait, so the first wait is 0.6 s.
inline constexpr double kFirstRetryDelay = 0.5;
inline constexpr double kRetryGrowth = 1.2;

// The one slot of the retrying form, shared by every caller of the process.
engine::AsyncSemaphore& PlayfabSemaphore();

// The result as JSON text for the log, with every credential (session tickets, device and
// custom ids, keys) replaced by "***".
std::string RedactedForLog(nlohmann::json document);

template <class T>
std::string ResultForLog(const T& result) {
  if constexpr (requires(nlohmann::json & j) { to_json(j, result); }) {
    nlohmann::json document;
    to_json(document, result);
    return RedactedForLog(std::move(document));
  } else {
    return "{}";
  }
}

template <class F, class T>
concept RequestFactory = requires(F f) {
  { f() } -> std::convertible_to<engine::Task<PlayfabResult<T>>>;
};

template <class T, RequestFactory<T> F>
engine::Task<std::optional<T>> PlayfabRequest(F request, int maxIteration) {
  double delay = kFirstRetryDelay;
  while (true) {
    engine::AsyncSemaphore::Releaser slot = co_await PlayfabSemaphore().LockAsync();
    // A throwing factory or call faults this task; the slot goes back as the releaser unwinds.
    engine::Task<PlayfabResult<T>> call = request();
    PlayfabResult<T> record = co_await call;
    slot.Release();
    if (!record.Error) {
      PlayerDataController::HasNetworkError.SetValue(false);
      if (record.Result) engine::Debug::Log("[PlayFab] " + ResultForLog(*record.Result));
      co_return std::move(record.Result);
    }
    if (record.Error->Error != kConnectionError || maxIteration <= 0) {
      engine::Debug::LogError("[PlayFab] " + record.Error->GenerateErrorReport());
      co_return std::nullopt;
    }
    delay *= kRetryGrowth;
    --maxIteration;
    PlayerDataController::HasNetworkError.SetValue(true);
    co_await engine::Delay(delay);
  }
}

template <class T, RequestFactory<T> F>
engine::Task<std::optional<T>> PlayfabRequest(F request, std::function<void(int)> onError) {
  double delay = kFirstRetryDelay;
  bool reported = false;
  while (true) {
    engine::Task<PlayfabResult<T>> call = request();
    PlayfabResult<T> record = co_await call;
    if (record.Error && record.Error->Error == kConnectionError) {
      if (!reported) {
        reported = true;
        if (onError) onError(kConnectionError);
      }
      PlayerDataController::HasNetworkError.SetValue(true);
      delay *= kRetryGrowth;
      co_await engine::Delay(delay);
      continue;
    }
    if (record.Error && onError) onError(record.Error->Error);
    PlayerDataController::HasNetworkError.SetValue(false);
    if (record.Error) co_return std::nullopt;
    co_return std::move(record.Result);
  }
}

}  // namespace backend
