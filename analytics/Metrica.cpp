/*
 * Sends events on the main thread and parks those from other threads in one process-wide queue. A
 * main-thread ReportEvent empties that queue before sending its own event, so a parked event waits
 * for the next such call.
 */
#include "analytics/Metrica.h"

#include <functional>
#include <utility>

#include "analytics/AmplitudeMetrica.h"
#include "platform/core/TaskScheduler.h"
#include "platform/core/ThreadSafeQueue.h"

namespace {

engine::ThreadSafeQueue<std::function<void()>>& Queue() {
  static engine::ThreadSafeQueue<std::function<void()>> queue;
  return queue;
}

// Without a current scheduler the calling thread counts as the main one and its reports are sent
// directly.
bool OnMainThread() {
  engine::TaskScheduler* scheduler = engine::TaskScheduler::TryCurrent();
  return scheduler == nullptr || scheduler->IsMainThread();
}

// A failing service costs the event, never the caller; the second service is skipped then.
void Send(std::string_view message, const Metrica::Parameters& parameters) noexcept {
  try {
    engine::AnalyticsServices::First().LogEvent(message, parameters);
    AmplitudeMetrica::Instance()->ReportEvent(message, parameters);
  } catch (...) {
  }
}

void DrainQueue() noexcept {
  std::function<void()> report;
  while (Queue().TryPop(report)) {
    try {
      report();
    } catch (...) {
    }
  }
}

}  // namespace

void Metrica::ReportEvent(std::string_view message) noexcept { ReportEvent(message, Parameters{}); }

void Metrica::ReportEvent(std::string_view message, Parameters parameters) noexcept {
  // Services and the wrapper's scene object belong to the main thread.
  if (!OnMainThread()) {
    // Copying the text can throw before the noexcept function is entered, so it is caught here.
    try {
      ReportEventOtherThread(std::string(message), std::move(parameters));
    } catch (...) {
    }
    return;
  }
  DrainQueue();
  Send(message, parameters);
}

void Metrica::ReportEventOtherThread(std::string message, Parameters parameters) noexcept {
  try {
    // The closure owns text and parameters, because the caller's may be gone when it runs.
    Queue().Push([message = std::move(message), parameters = std::move(parameters)] { Send(message, parameters); });
  } catch (...) {
  }
}
