#pragma once
// The analytics facade: every part of the game reports its events here, a dotted name with an
// optional dictionary of parameters. Each event goes to the first analytics service, then to
// the second one through its wrapper (AmplitudeMetrica). No report ever fails its caller.
//
//   Metrica::ReportEvent("StartScene.Init");
//   Metrica::ReportEvent("Statistics.PlayerDie", {{place, dieCount}});
//   Metrica::ReportEventOtherThread("Statistics.DLC.DownloadStarted", {{file, place}});  // any thread

#include <string>
#include <string_view>

#include "platform/services/Analytics.h"

class Metrica {
 public:
  using Parameters = engine::AnalyticsParameters;

  Metrica() = delete;

  // Main thread: first sends the events queued from other threads, oldest first, then this
  // one. Called on another thread it is queued like ReportEventOtherThread.
  static void ReportEvent(std::string_view message) noexcept;
  static void ReportEvent(std::string_view message, Parameters parameters) noexcept;

  // Any thread; returns at once. The event is sent by the next main-thread report.
  static void ReportEventOtherThread(std::string message, Parameters parameters) noexcept;
};
