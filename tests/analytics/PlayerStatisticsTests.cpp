/*
 * Moves engine time by hand, calls the static player statistics as a match would, and checks the
 * events that reach the recording service `first`. Last reads the newest event of a name after
 * flushing what other threads queued; Count looks at what has already arrived and doesn't flush.
 * Time runs on through the cases of a test, so At takes absolute seconds. The statistics are
 * static as well, and the fixture resets them before and after a test.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "platform/core/Engine.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using namespace std::chrono_literals;
using Event = engine::RecordingAnalyticsService::Event;

// Drops the difference between a number and a text, so 2 and "2" compare alike. A double comes out
// with six decimals, 0.5 as 0.500000.
std::string Text(const engine::AnalyticsValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<long long>(&value)) return std::to_string(*number);
  return std::to_string(std::get<double>(value));
}

class PlayerStatisticsTest : public testsupport::AnalyticsTest {
 protected:
  PlayerStatisticsTest() {
    PlayerStatistics::ResetForTests();
    // At covers minutes in a single frame, so the limit on a frame's length is raised far above
    // that. With fixed steps of 10 s such a jump holds few of them, about nine for 95 s.
    engine::Time::SetMaximumDeltaTime(100000.f);
    engine::Time::SetFixedDeltaTime(10.f);
  }
  ~PlayerStatisticsTest() override { PlayerStatistics::ResetForTests(); }

  // Moves engine time to `seconds` in one frame.
  void At(float seconds) { Step(seconds - engine::Time::time()); }

  // The one pair of the last event of that name, as "key=value".
  std::string Last(const std::string& name) {
    Metrica::ReportEvent("Flush");  // sends what other threads queued
    for (auto it = first->events().rbegin(); it != first->events().rend(); ++it) {
      if (it->name != name) continue;
      EXPECT_EQ(it->parameters.size(), 1u) << name;
      // EXPECT_EQ records a failure but goes on, so this return keeps begin() of an empty map from
      // being read.
      if (it->parameters.empty()) return {};
      return it->parameters.begin()->first + "=" + Text(it->parameters.begin()->second);
    }
    // Real pairs contain "=", so a missing event can't match an expected one and the failure
    // message shows why.
    return "<none>";
  }
  int Count(const std::string& name) {
    int n = 0;
    for (const Event& e : first->events()) n += e.name == name;
    return n;
  }
};

TEST_F(PlayerStatisticsTest, LocationReportsItsCountsAndTimeInThirtySecondSteps) {
  PlayerStatistics::LevelLoad("S", "A");
  At(40.f);  // step 1
  PlayerStatistics::StartLocation("Yard");
  PlayerStatistics::Die();
  PlayerStatistics::Die();
  PlayerStatistics::AmmoShopPurchase("Ammo_AK");
  PlayerStatistics::UseMedkit();
  // Drops what the load, the deaths and the purchases sent, leaving the completion's events for
  // the list of names.
  first->Clear();
  At(135.f);  // step 4

  PlayerStatistics::CompleteLocation("Yard");

  // Collected before the first call of Last, which sends a report of its own.
  std::vector<std::string> names;
  for (const Event& e : first->events()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Statistics.LocationCompleted.Die", "Statistics.LocationCompleted.PurchaseAmmo",
                       "Statistics.LocationCompleted.PurchaseEquipment", "Statistics.LocationCompleted.MedkitUsed",
                       "Statistics.LocationCompleted.SpentSeconds"}));
  EXPECT_EQ(Last("Statistics.LocationCompleted.Die"), "S.A.Yard=2");
  EXPECT_EQ(Last("Statistics.LocationCompleted.PurchaseAmmo"), "S.A.Yard=1");
  // A count of zero is sent too; the ammo purchase went to the ammo count alone.
  EXPECT_EQ(Last("Statistics.LocationCompleted.PurchaseEquipment"), "S.A.Yard=0");
  EXPECT_EQ(Last("Statistics.LocationCompleted.MedkitUsed"), "S.A.Yard=1");
  // Start and end are taken in whole 30-second steps: 40 s lies in step 1 and 135 s in step 4, so
  // (4 - 1) * 30 = 90 is sent although 95 s passed.
  EXPECT_EQ(Last("Statistics.LocationCompleted.SpentSeconds"), "S.A.Yard=90");
  EXPECT_EQ(PlayerStatistics::CurrentLocationName(), "Yard[completed]");

  // The completed location stays the current place under its changed name. This third death reads
  // 1, because completing the location cleared its two earlier ones.
  PlayerStatistics::Die();
  EXPECT_EQ(Last("Statistics.PlayerDie"), "S.A.Yard[completed]=1") << "location counts start again";
}

TEST_F(PlayerStatisticsTest, LevelSpentTimeBuckets) {
  // Loaded at 40 s (step 1), won at 250 s: the time counts from 30 s.
  At(40.f);
  PlayerStatistics::LevelLoad("S", "A");
  At(250.f);
  PlayerStatistics::Victory();
  // 250 - 30 = 220 s, cut down to whole 30-second steps: 7 * 30 = 210.
  EXPECT_EQ(Last("Statistics.LevelSpentTime"), "S=210 seconds");

  struct Case {
    int spent;  // seconds since the start of the load's 30-second step
    const char* bucket;
  };
  // Below 100 s the time is cut to a multiple of 5 (97 and 99 give 95), from 100 s on to a
  // multiple of 30 (100 gives 90). 300 s still has its own bucket; 301 s falls into the open one.
  const Case cases[] = {{10, "10 seconds"},   {97, "95 seconds"},   {99, "95 seconds"},     {100, "90 seconds"},
                        {220, "210 seconds"}, {300, "300 seconds"}, {301, "More 5 minutes"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spent);
    // The next 30-second boundary, so that a case doesn't share a step with the one before. At 250
    // s this is 30 * (8 + 1) = 270; the load then happens at 280 s and counts from 270.
    float stepStart = 30.f * (static_cast<int>(engine::Time::time() / 30.f) + 1);
    At(stepStart + 10.f);
    PlayerStatistics::LevelLoad("S", "A");
    // In the first case this is the very moment of the load, and 10 s are reported all the same,
    // since counting starts at the step's beginning.
    At(stepStart + static_cast<float>(c.spent));
    PlayerStatistics::Victory();
    EXPECT_EQ(Last("Statistics.LevelSpentTime"), std::string("S=") + c.bucket);
  }
}

TEST_F(PlayerStatisticsTest, DownloadTimeBuckets) {
  struct Case {
    int seconds;
    const char* bucket;
  };
  // Times under 30 s stay exact, those from 30 to 100 s drop to a multiple of 5 (47 gives 45), and
  // longer ones to a multiple of 30 (101 gives 90). Unlike the level time, exactly 100 s stays 100
  // here.
  const Case cases[] = {{12, "12 seconds"},   {29, "29 seconds"},   {30, "30 seconds"},
                        {47, "45 seconds"},   {100, "100 seconds"}, {101, "90 seconds"},
                        {250, "240 seconds"}, {300, "300 seconds"}, {301, "More 5 minutes"}};
  PlayerStatistics::LevelLoad("S", "A");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    PlayerStatistics::DownloadCompleted("zombies.bundle", false, c.seconds);
    EXPECT_EQ(Last("Statistics.DLC.SpentTime"), std::string("zombies.bundle[UPDATE]=") + c.bucket);
  }
}

TEST_F(PlayerStatisticsTest, DownloadEventsQueuedOnAWorkerArriveWithTheirPlace) {
  PlayerStatistics::LevelLoad("S", "A");
  first->Clear();
  std::thread worker([] {
    PlayerStatistics::DownloadStarted("map.bundle", true);
    PlayerStatistics::DownloadError("map.bundle", true);
  });
  // Joining first makes sure both calls have finished and that no other thread is at work while
  // the events are read.
  worker.join();
  // Reports made on the worker are only queued; the flush inside Last, running on this thread,
  // delivers them. "Start" is the place's name before any StartLocation.
  EXPECT_TRUE(first->events().empty());
  EXPECT_EQ(Last("Statistics.DLC.DownloadStarted"), "map.bundle[NEW]=S.A.Start");
  EXPECT_EQ(Last("Statistics.DLC.DownloadError"), "map.bundle[NEW]=S.A.Start");
}

TEST_F(PlayerStatisticsTest, SessionCountsAreReportedOnlyAtTheirThresholds) {
  struct Case {
    int count;
    const char* sent;  // nullptr: nothing is sent
  };
  // Past 10 the sent counts have gaps: 12 and 20 go out, 11, 13 and 25 don't, and neither do 901
  // and 1000. The number is padded to three digits, 7 becoming 007.
  const Case cases[] = {{1, "001"},  {7, "007"},    {10, "010"},  {11, nullptr}, {12, "012"},    {13, nullptr},
                        {20, "020"}, {25, nullptr}, {100, "100"}, {900, "900"},  {901, nullptr}, {1000, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    first->Clear();
    PlayerStatistics::Sessions5Minutes(c.count);
    if (c.sent == nullptr) {
      EXPECT_EQ(Count("Statistics.Sessions"), 0);
    } else {
      EXPECT_EQ(Last("Statistics.Sessions"), std::string("Sessions5Minutes=") + c.sent);
    }
  }
}

TEST_F(PlayerStatisticsTest, InstallationTimeHoursBuckets) {
  struct Case {
    std::chrono::minutes span;
    const char* bucket;
  };
  // A limit belongs to the bucket above it: 7 h 59 min is still "0 - 8 hours", 8 h is already "8 -
  // 24 hours". The value sent is the span in minutes, 479 for the first case.
  const Case cases[] = {{7h + 59min, "0 - 8 hours"}, {8h, "8 - 24 hours"},   {23h + 59min, "8 - 24 hours"},
                        {24h, "24 - 48 hours"},      {48h, "48 - 72 hours"}, {72h, "more 72 hours"}};
  const auto installed = std::chrono::system_clock::now() - 1000h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bucket);
    PlayerStatistics::TimeFromInstallationToFirstStart(installed, installed + c.span);
    EXPECT_EQ(Last("TimeFromInstallationToFirstStart"), std::string(c.bucket) + "=" + std::to_string(c.span.count()));
  }
  // 90 s isn't a whole number of minutes, so this shows that the log keeps the fraction.
  PlayerStatistics::TimeFromInstallationToFirstStart(installed, installed + 90s);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "TimeFromInstallationToFirstStart 0 - 8 hours minutes:1.5"));
}

TEST_F(PlayerStatisticsTest, RatingAndTutorialReportsMeasureFromTheFirstRun) {
  // 30 h lies well inside the 24 to 48 hour bucket, so the time the test itself takes can't move
  // it into another.
  PlayerStatistics::SetFirstRunTime(std::chrono::system_clock::now() - 30h);
  PlayerStatistics::SetGameRate(4);
  EXPECT_EQ(Last("Statistics.RateGame"), "4 stars=24 - 48 hours");
  PlayerStatistics::CancellGameRate(2);
  EXPECT_EQ(Last("Statistics.CancellGameRate"), "2 times=24 - 48 hours");

  // Step 14 has no timed event while 14.2 has one, whose key joins the step's number and its text.
  PlayerStatistics::TutorialStep(14.f);
  EXPECT_EQ(Count("Tutorial.Time"), 0);
  PlayerStatistics::TutorialStep(14.2f);
  EXPECT_EQ(Last("Tutorial.Time"), "14.2 Появился первый раз на боевой сцене=24 - 48 hours");
}

TEST_F(PlayerStatisticsTest, RoundsCountLevelsButNotTheStartSceneOrTheBase) {
  PlayerStatistics::LevelLoad("Forest", "F1");
  EXPECT_EQ(Last("Statistics.Rounds.Started"), "Started[1]=Completed[0]");
  PlayerStatistics::LevelComplete();
  EXPECT_EQ(Last("Statistics.Rounds.Completed"), "Completed[1]=Started[1]");

  // This death belongs to the Forest scene. The loads that follow must clear it, which the 0 in
  // the victory's event confirms.
  PlayerStatistics::Die();
  PlayerStatistics::LevelLoad("LVL_BASE", "");
  PlayerStatistics::LevelLoad("StartScene", "");
  EXPECT_EQ(Count("Statistics.Rounds.Started"), 1);
  EXPECT_EQ(PlayerStatistics::Rounds(), 1);
  PlayerStatistics::Victory();
  EXPECT_EQ(Last("Statistics.Victory.Die"), "StartScene=0") << "a load resets the scene counts";
}

TEST_F(PlayerStatisticsTest, BlankShotIsReportedOncePerPlace) {
  PlayerStatistics::LevelLoad("S", "A");
  PlayerStatistics::BlankShot();
  PlayerStatistics::BlankShot();
  EXPECT_EQ(Count("Statistics.BlankShot"), 1);
  EXPECT_EQ(Last("Statistics.BlankShot"), "S[A]=Start");
  // A new location makes a new place, so the next blank shot is reported again.
  PlayerStatistics::StartLocation("Gate");
  PlayerStatistics::BlankShot();
  EXPECT_EQ(Count("Statistics.BlankShot"), 2);
  EXPECT_EQ(Last("Statistics.BlankShot"), "S[A]=Gate");
}

TEST_F(PlayerStatisticsTest, RestartedWavesNameTheWaveAndHowOftenItWasRestarted) {
  PlayerStatistics::LevelLoad("S", "A");
  PlayerStatistics::StartWave(5);
  PlayerStatistics::EndWave();
  PlayerStatistics::StartWave(5);
  EXPECT_EQ(Count("Statistics.RestartedWaves"), 0);
  // The second wave is already running and hasn't been ended, so this start and the next are
  // restarts 1 and 2 of it. In Wave[2/5] the 2 is the wave and the 5 the argument of StartWave.
  PlayerStatistics::StartWave(5);
  PlayerStatistics::StartWave(5);
  EXPECT_EQ(Last("Statistics.RestartedWaves"), "S.A.Start.Wave[2/5]=2");
}

TEST_F(PlayerStatisticsTest, ShopPurchasesReportTheShopAndTheItem) {
  PlayerStatistics::LevelLoad("S", "A");
  PlayerStatistics::EquipmentShopPurchase("Medkit");
  // One purchase is sent twice with key and value swapped, by place and by item, and also raises
  // the location's equipment count.
  EXPECT_EQ(Last("Statistics.EquipmentShop"), "S.A.Start=Medkit");
  EXPECT_EQ(Last("Statistics.Purchase"), "Medkit=S.A.Start");
  PlayerStatistics::CompleteLocation("Start");
  EXPECT_EQ(Last("Statistics.LocationCompleted.PurchaseEquipment"), "S.A.Start=1");
}

}  // namespace
