/*
 * Collects counters for the current level and location in one process-wide state and reports them
 * through Metrica. LevelLoad starts a level by replacing the place and clearing both sets of
 * counters; StartLocation and CompleteLocation then clear only the location set, so the scene set
 * keeps adding up until Victory reports it. Times are kept as 30-second steps of engine time. A
 * mutex guards the place, which download reports read on other threads, while the counters have no
 * lock and belong to the main thread.
 */
#include "analytics/PlayerStatistics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include "analytics/Metrica.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"

namespace {

// The defaults are what events carry before the first LevelLoad, when Text gives
// "UnknownScene.UnknownScenario.Start".
struct Place {
  std::string scene = "UnknownScene";
  std::string scenario = "UnknownScenario";
  std::string location = "Start";
  std::string Text() const { return engine::Format("{0}.{1}.{2}", scene, scenario, location); }
};

// The scene and location counters rise together but are cleared at different times. Rounds,
// completed rounds, the first run time and the last blank shot outlast a level load.
struct Counters {
  PlayerStatistics::DateTime firstRunTime{};
  int rounds = 0;
  int completeRounds = 0;
  int locationCompleted = 0;
  int sceneDieCount = 0, scenePurchaseAmmoCount = 0, scenePurchaseEquipmentCount = 0, sceneMedkitUse = 0;
  // Both start times are step numbers from StepNow, not seconds; multiply by 30 before comparing
  // them with engine time.
  int sceneStartTime = 0;
  int locationDieCount = 0, locationPurchaseAmmoCount = 0, locationPurchaseEquipmentCount = 0, locationMedkitUse = 0;
  int locationStartTime = 0;
  // Counts starts of the wave now being played, and EndWave sets it back to 0. The field below
  // counts the waves finished in this location.
  int locationStartWave = 0;
  int locationEndWave = 0;
  std::string lastBlankShoot;  // a key always holds "[", so the empty text matches none
};

struct State {
  // The place is read by download reports on other threads.
  std::mutex placeMutex;
  Place place;
  Counters counters;
};

State& TheState() {
  static State state;
  return state;
}

// Hands out the counters without taking the mutex, so call it on the main thread only.
Counters& S() { return TheState().counters; }

// Without an engine the time is 0, so the counters can be used before one exists.
float EngineTime() { return engine::Engine::TryCurrent() != nullptr ? engine::Time::time() : 0.f; }

// Engine time in whole steps of 30 s.
int StepNow() { return static_cast<int>(EngineTime() / 30.f); }

// Returns a copy made under the lock, so callers can format it without holding the mutex and see
// scene, scenario and location from the same moment.
Place CurrentPlace() {
  std::lock_guard lock(TheState().placeMutex);
  return TheState().place;
}

void SetLocationName(std::string name) {
  std::lock_guard lock(TheState().placeMutex);
  TheState().place.location = std::move(name);
}

void ResetLocationCounts() {
  Counters& s = S();
  s.locationDieCount = s.locationPurchaseAmmoCount = s.locationPurchaseEquipmentCount = s.locationMedkitUse = 0;
}

// Upper bounds are exclusive: exactly 8 hours gives "8 - 24 hours". A negative span falls into the
// first bucket.
std::string HoursBucket(std::chrono::system_clock::duration span) {
  double hours = std::chrono::duration<double, std::ratio<3600>>(span).count();
  if (hours < 8) return "0 - 8 hours";
  if (hours < 24) return "8 - 24 hours";
  if (hours < 48) return "24 - 48 hours";
  if (hours < 72) return "48 - 72 hours";
  return "more 72 hours";
}

// Needs SetFirstRunTime first; until then the start is the clock's epoch and the answer is "more
// 72 hours".
std::string SinceFirstRunBucket() { return HoursBucket(std::chrono::system_clock::now() - S().firstRunTime); }

std::string Seconds(int value) { return engine::Format("{0} seconds", value); }

// At least three digits, the sign in front: 7 gives "007", -1 gives "-001".
std::string ThreeDigits(int count) {
  return engine::Format("{0}{1:03}", count < 0 ? "-" : "", std::abs(static_cast<long long>(count)));
}

std::string FileKey(std::string_view localFileName, bool downloadNewFile) {
  return engine::Format("{0}{1}", localFileName, downloadNewFile ? "[NEW]" : "[UPDATE]");
}

// The counts above 10 that are reported. The size is part of the type, so raise it when adding a
// value.
constexpr std::array<int, 21> kReportedSessionCounts = {12, 14,  16,  18,  20,  30,  40,  50,  60,  70, 80,
                                                        90, 100, 200, 300, 400, 500, 600, 700, 800, 900};

}  // namespace

PlayerStatistics::DateTime PlayerStatistics::FirstRunTime() { return S().firstRunTime; }
void PlayerStatistics::SetFirstRunTime(DateTime time) { S().firstRunTime = time; }

std::string PlayerStatistics::CurrentScene() { return CurrentPlace().scene; }
std::string PlayerStatistics::CurrentScenario() { return CurrentPlace().scenario; }
std::string PlayerStatistics::CurrentLocationName() { return CurrentPlace().location; }
int PlayerStatistics::Rounds() { return S().rounds; }
int PlayerStatistics::CompleteRounds() { return S().completeRounds; }

// ---- level and location

void PlayerStatistics::LevelLoad(std::string_view scene, std::string_view scenario) {
  Counters& s = S();
  {
    // All three parts change under one lock, so a download thread never sees the new scene with
    // the old location. The block ends the lock before anything is reported.
    std::lock_guard lock(TheState().placeMutex);
    TheState().place = Place{std::string(scene), std::string(scenario), "Start"};
  }
  s.locationCompleted = 0;
  s.sceneDieCount = s.scenePurchaseAmmoCount = s.scenePurchaseEquipmentCount = s.sceneMedkitUse = 0;
  ResetLocationCounts();
  s.sceneStartTime = s.locationStartTime = StepNow();
  s.locationStartWave = s.locationEndWave = 0;
  // These two scenes reset the place and the counters like any level but do not count as a round.
  if (scene == "StartScene" || scene == "LVL_BASE") return;
  ++s.rounds;
  Metrica::ReportEvent("Statistics.Rounds.Started", {{engine::Format("Started[{0}]", s.rounds),
                                                      engine::Format("Completed[{0}]", s.completeRounds)}});
}

// Leaves the scene counters alone; only the location's name, counts and start time begin anew.
void PlayerStatistics::StartLocation(std::string_view name) {
  SetLocationName(std::string(name));
  ResetLocationCounts();
  S().locationStartTime = StepNow();
}

void PlayerStatistics::CompleteLocation(std::string_view name) {
  Counters& s = S();
  // Taken before the rename below, so the five reports carry the location being finished. The name
  // argument only labels what follows.
  std::string place = CurrentPlace().Text();
  Metrica::ReportEvent("Statistics.LocationCompleted.Die", {{place, s.locationDieCount}});
  Metrica::ReportEvent("Statistics.LocationCompleted.PurchaseAmmo", {{place, s.locationPurchaseAmmoCount}});
  Metrica::ReportEvent("Statistics.LocationCompleted.PurchaseEquipment", {{place, s.locationPurchaseEquipmentCount}});
  Metrica::ReportEvent("Statistics.LocationCompleted.MedkitUsed", {{place, s.locationMedkitUse}});
  // A difference of whole steps: a start at 50 s is step 1 and an end at 170 s is step 5, which
  // gives 120.
  Metrica::ReportEvent("Statistics.LocationCompleted.SpentSeconds", {{place, (StepNow() - s.locationStartTime) * 30}});
  // Until the next StartLocation, deaths and purchases are reported under this marked name.
  SetLocationName(std::string(name) + "[completed]");
  ResetLocationCounts();
  s.locationStartTime = StepNow();
  ++s.locationCompleted;
  s.locationStartWave = s.locationEndWave = 0;
}

// A start with no EndWave since the previous one counts as a restart. With two of five waves
// finished, the second start of the third wave reports "Wave[3/5]" with the value 1.
void PlayerStatistics::StartWave(int wavesCount) {
  Counters& s = S();
  ++s.locationStartWave;
  if (s.locationStartWave < 2) return;
  Place p = CurrentPlace();
  Metrica::ReportEvent(
      "Statistics.RestartedWaves",
      {{engine::Format("{0}.{1}.{2}.Wave[{3}/{4}]", p.scene, p.scenario, p.location, s.locationEndWave + 1, wavesCount),
        s.locationStartWave - 1}});
}

void PlayerStatistics::EndWave() {
  S().locationStartWave = 0;
  ++S().locationEndWave;
}

// Reports the totals since LevelLoad and clears nothing; the next LevelLoad does that.
void PlayerStatistics::Victory() {
  Counters& s = S();
  std::string scene = CurrentPlace().scene;
  Metrica::ReportEvent("Statistics.Victory.LocationCompleted", {{scene, s.locationCompleted}});
  Metrica::ReportEvent("Statistics.Victory.Die", {{scene, s.sceneDieCount}});
  Metrica::ReportEvent("Statistics.Victory.PurchaseAmmo", {{scene, s.scenePurchaseAmmoCount}});
  Metrica::ReportEvent("Statistics.Victory.PurchaseEquipment", {{scene, s.scenePurchaseEquipmentCount}});
  Metrica::ReportEvent("Statistics.Victory.MedkitUsed", {{scene, s.sceneMedkitUse}});
  Metrica::ReportEvent("Statistics.Victory.SpentSeconds", {{scene, (StepNow() - s.sceneStartTime) * 30}});
  // The start was rounded down to a whole step, so the result can be almost 30 s too long. A load
  // at 50 s counts as 30, and a victory at 117 s gives 87.
  int spent = static_cast<int>(EngineTime()) - s.sceneStartTime * 30;
  // Integer division rounds down to the bucket's start: 87 gives "85 seconds" and 140 gives "120
  // seconds".
  std::string bucket = spent < 100    ? Seconds(spent / 5 * 5)
                       : spent <= 300 ? Seconds(spent / 30 * 30)
                                      : "More 5 minutes";
  Metrica::ReportEvent("Statistics.LevelSpentTime", {{scene, bucket}});
}

// Does not touch the scene counters, so its order relative to Victory does not matter.
void PlayerStatistics::LevelComplete() {
  Counters& s = S();
  ++s.completeRounds;
  Metrica::ReportEvent("Statistics.Rounds.Completed", {{engine::Format("Completed[{0}]", s.completeRounds),
                                                        engine::Format("Started[{0}]", s.rounds)}});
}

// ---- player actions

void PlayerStatistics::Die() {
  // Counted before the report, so the first death in a location is sent as 1.
  Counters& s = S();
  ++s.sceneDieCount;
  ++s.locationDieCount;
  Metrica::ReportEvent("Statistics.PlayerDie", {{CurrentPlace().Text(), s.locationDieCount}});
}

// Sends nothing itself; the counts go out with CompleteLocation and Victory.
void PlayerStatistics::UseMedkit() {
  ++S().sceneMedkitUse;
  ++S().locationMedkitUse;
}

void PlayerStatistics::BlankShot() {
  Counters& s = S();
  Place p = CurrentPlace();
  std::string level = engine::Format("{0}[{1}]", p.scene, p.scenario);
  std::string key = level + p.location;
  // Repeated blank shots in one place are reported once. Only the last key is kept, so going to
  // another place, shooting blank there and coming back reports again.
  if (key == s.lastBlankShoot) return;
  s.lastBlankShoot = key;
  Metrica::ReportEvent("Statistics.BlankShot", {{level, p.location}});
}

void PlayerStatistics::AmmoShopPurchase(std::string_view item) {
  WarShopPurchase("AmmoShop", item);
  ++S().scenePurchaseAmmoCount;
  ++S().locationPurchaseAmmoCount;
}

void PlayerStatistics::EquipmentShopPurchase(std::string_view item) {
  WarShopPurchase("EquipmentShop", item);
  ++S().scenePurchaseEquipmentCount;
  ++S().locationPurchaseEquipmentCount;
}

// Reports without counting; the two callers above add to their own counters. The shop name becomes
// part of the event name, as in "Statistics.AmmoShop".
void PlayerStatistics::WarShopPurchase(std::string_view shop, std::string_view item) {
  std::string place = CurrentPlace().Text();
  Metrica::ReportEvent(engine::Format("Statistics.{0}", shop), {{place, std::string(item)}});
  Metrica::ReportEvent("Statistics.Purchase", {{std::string(item), place}});
}

void PlayerStatistics::MoveEventTriggerEnter(std::string_view triggerName) {
  Metrica::ReportEvent("Statistics.EventTriggerEnter", {{CurrentPlace().Text(), std::string(triggerName)}});
}

// ---- start-up, rating and tutorial

void PlayerStatistics::TimeFromInstallationToFirstStart(DateTime installationTime, DateTime firstRunTime) {
  auto span = firstRunTime - installationTime;
  std::string bucket = HoursBucket(span);
  double minutes = std::chrono::duration<double, std::ratio<60>>(span).count();
  // The event carries whole minutes, cut off rather than rounded, while the log line keeps the
  // fraction: 90.5 minutes is sent as 90.
  Metrica::ReportEvent("TimeFromInstallationToFirstStart", {{bucket, static_cast<long long>(minutes)}});
  engine::Debug::Log(engine::Format("TimeFromInstallationToFirstStart {0} minutes:{1}", bucket, minutes));
}

void PlayerStatistics::Sessions(int count) { TryWriteSessionsCount("Sessions", count); }
void PlayerStatistics::Sessions10Sec(int count) { TryWriteSessionsCount("Sessions10Sec", count); }
void PlayerStatistics::Sessions1Minutes(int count) { TryWriteSessionsCount("Sessions1Minutes", count); }
void PlayerStatistics::Sessions5Minutes(int count) { TryWriteSessionsCount("Sessions5Minutes", count); }
void PlayerStatistics::Sessions10Minutes(int count) { TryWriteSessionsCount("Sessions10Minutes", count); }
void PlayerStatistics::Sessions30Minutes(int count) { TryWriteSessionsCount("Sessions30Minutes", count); }
void PlayerStatistics::Sessions60Minutes(int count) { TryWriteSessionsCount("Sessions60Minutes", count); }

// Thins out high counts: 10 and 12 are reported, 11 and 13 are not. Zero and negative counts pass
// too.
void PlayerStatistics::TryWriteSessionsCount(std::string_view name, int count) {
  bool reported = count <= 10 || std::find(kReportedSessionCounts.begin(), kReportedSessionCounts.end(), count) !=
                                     kReportedSessionCounts.end();
  if (reported) WriteSessionsCount(name, count);
}

// Applies no filter of its own, so a direct call reports any count.
void PlayerStatistics::WriteSessionsCount(std::string_view name, int count) {
  Metrica::ReportEvent("Statistics.Sessions", {{std::string(name), ThreeDigits(count)}});
}

void PlayerStatistics::SetGameRate(int rating) {
  Metrica::ReportEvent("Statistics.RateGame", {{engine::Format("{0} stars", rating), SinceFirstRunBucket()}});
}

void PlayerStatistics::CancellGameRate(int count) {
  Metrica::ReportEvent("Statistics.CancellGameRate", {{engine::Format("{0} times", count), SinceFirstRunBucket()}});
}

void PlayerStatistics::TutorialStep(float stepId) {
  static const std::pair<float, const char*> kLabels[] = {
      {9.f, "9 Первый раз на базе"},
      {14.2f, "14.2 Появился первый раз на боевой сцене"},
      {16.f, "16 Загрузился на базу второй раз"},
      {22.2f, "22.2 Загрузился на вторую арену"},
      {23.f, "23 Покупай статус"},
      {32.f, "32 Последний Погнали в бой"},
  };
  // The comparison is exact, so a step has to be the same float as in the table; one that matches
  // no entry sends nothing. The label is the parameter key, so editing its text starts a new key
  // in the reports.
  for (const auto& [id, label] : kLabels) {
    if (stepId == id) {
      Metrica::ReportEvent("Tutorial.Time", {{label, SinceFirstRunBucket()}});
      return;
    }
  }
}

// ---- content downloads

void PlayerStatistics::DownloadStarted(std::string_view localFileName, bool downloadNewFile) {
  DownloadStatistic("DownloadStarted", localFileName, downloadNewFile);
}

void PlayerStatistics::DownloadError(std::string_view localFileName, bool downloadNewFile) {
  DownloadStatistic("DownloadError", localFileName, downloadNewFile);
}

// Queues the event even when called on the main thread. The place is read now, not when the event
// is finally sent, so it names where the player was at the time of the call.
void PlayerStatistics::DownloadStatistic(std::string_view name, std::string_view localFileName, bool downloadNewFile) {
  Metrica::ReportEventOtherThread(engine::Format("Statistics.DLC.{0}", name),
                                  {{FileKey(localFileName, downloadNewFile), CurrentPlace().Text()}});
}

void PlayerStatistics::DownloadCompleted(std::string_view localFileName, bool downloadNewFile, int interval) {
  DownloadStatistic("DownloadCompleted", localFileName, downloadNewFile);
  // Steps widen with the duration: 27 stays "27 seconds", 47 becomes "45 seconds", 200 becomes
  // "180 seconds", and anything above 300 shares the last text.
  std::string bucket = interval < 30     ? Seconds(interval)
                       : interval <= 100 ? Seconds(interval / 5 * 5)
                       : interval <= 300 ? Seconds(interval / 30 * 30)
                                         : "More 5 minutes";
  Metrica::ReportEventOtherThread("Statistics.DLC.SpentTime", {{FileKey(localFileName, downloadNewFile), bucket}});
}

// Place and counters are replaced one by one because the mutex makes the whole state unassignable.
void PlayerStatistics::ResetForTests() {
  std::lock_guard lock(TheState().placeMutex);
  TheState().place = Place{};
  TheState().counters = Counters{};
}
