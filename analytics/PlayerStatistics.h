#pragma once
// Turns gameplay moments into analytics events: per-scene and per-location counters on the
// client (deaths, purchases, medkits, times, waves) reported when a location or a level ends,
// and reports of starts, install time, ratings, tutorial timing, shop purchases and content
// downloads. The counters live for the process; nothing is stored. Main thread, except the
// download reports, which any thread may make.

#include <chrono>
#include <string>
#include <string_view>

class PlayerStatistics {
 public:
  using DateTime = std::chrono::system_clock::time_point;  // UTC

  PlayerStatistics() = delete;

  // The player's first start, given by the player data store at every start.
  static DateTime FirstRunTime();
  static void SetFirstRunTime(DateTime time);

  static std::string CurrentScene();
  static std::string CurrentScenario();
  static std::string CurrentLocationName();
  static int Rounds();
  static int CompleteRounds();

  // ---- level and location
  static void LevelLoad(std::string_view scene, std::string_view scenario);
  static void StartLocation(std::string_view name);
  static void CompleteLocation(std::string_view name);
  static void StartWave(int wavesCount);
  static void EndWave();
  static void Victory();
  static void LevelComplete();

  // ---- player actions
  static void Die();
  static void UseMedkit();
  static void BlankShot();
  static void AmmoShopPurchase(std::string_view item);
  static void EquipmentShopPurchase(std::string_view item);
  static void WarShopPurchase(std::string_view shop, std::string_view item);
  static void MoveEventTriggerEnter(std::string_view triggerName);

  // ---- start-up, rating and tutorial
  static void TimeFromInstallationToFirstStart(DateTime installationTime, DateTime firstRunTime);
  static void Sessions(int count);
  static void Sessions10Sec(int count);
  static void Sessions1Minutes(int count);
  static void Sessions5Minutes(int count);
  static void Sessions10Minutes(int count);
  static void Sessions30Minutes(int count);
  static void Sessions60Minutes(int count);
  // Reports only counts up to 10 and a few round numbers up to 900.
  static void TryWriteSessionsCount(std::string_view name, int count);
  static void WriteSessionsCount(std::string_view name, int count);
  static void SetGameRate(int rating);
  static void CancellGameRate(int count);
  static void TutorialStep(float stepId);

  // ---- content downloads (any thread)
  static void DownloadStarted(std::string_view localFileName, bool downloadNewFile);
  static void DownloadError(std::string_view localFileName, bool downloadNewFile);
  static void DownloadStatistic(std::string_view name, std::string_view localFileName, bool downloadNewFile);
  // `interval`: the download's duration in whole seconds.
  static void DownloadCompleted(std::string_view localFileName, bool downloadNewFile, int interval);

  // Back to the values of a fresh process.
  static void ResetForTests();
};
