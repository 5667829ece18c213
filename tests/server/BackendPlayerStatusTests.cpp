// The premium status a match server takes from the backend's record of a player.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/Backend.h"
#include "platform/services/RecordingBackendTransport.h"
#include "server/BackendPlayerStatus.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace Op = engine::BackendOperation;
using engine::BackendItemInstance;

// A fixed present for FromInventory, so the expiry cases do not depend on the day they run.
constexpr const char* kNow = "2026-12-28T12:00:00Z";

// Only class and expiry differ between the cases; the ids are derived from the class to keep the
// items distinct.
BackendItemInstance Status(const std::string& itemClass, const std::string& expiration) {
  return {.itemId = itemClass,
          .itemInstanceId = "i-" + itemClass,
          .itemClass = itemClass,
          .expiration = expiration,
          .remainingUses = 0};
}

// The name becomes part of the test's name through the generator at the end of the list, so it
// must be unique and hold only letters, digits or underscores.
struct StatusCase {
  std::string name;
  std::vector<BackendItemInstance> items;
  PremiumStatus status;
};

class BackendStatusFromItemsTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(BackendStatusFromItemsTest, GivesTheUnexpiredStatus) {
  EXPECT_EQ(BackendPlayerStatus::FromInventory(GetParam().items, kNow), GetParam().status);
}

// The silver item ending one second after kNow still counts, while the gold one ending exactly at
// kNow does not, so an expiry must lie strictly after the present. An item with no expiry gives no
// status either.
INSTANTIATE_TEST_SUITE_P(
    Items, BackendStatusFromItemsTest,
    ::testing::Values(
        StatusCase{"Nothing", {}, PremiumStatus::NoStatus},
        StatusCase{"Gold", {Status("GoldStatus", "2027-01-01T00:00:00Z")}, PremiumStatus::Gold},
        StatusCase{"Silver", {Status("SilverStatus", "2026-12-28T12:00:01Z")}, PremiumStatus::Silver},
        StatusCase{"GoldOverSilverInAnyOrder",
                   {Status("GoldStatus", "2027-01-01T00:00:00Z"), Status("SilverStatus", "2027-01-01T00:00:00Z")},
                   PremiumStatus::Gold},
        StatusCase{"ExpiredGoldLeavesSilver",
                   {Status("SilverStatus", "2027-01-01T00:00:00Z"), Status("GoldStatus", kNow)},
                   PremiumStatus::Silver},
        StatusCase{"WithoutExpiryNone", {Status("GoldStatus", "")}, PremiumStatus::NoStatus},
        StatusCase{"OtherItemsNone", {Status("Weapon", "2027-01-01T00:00:00Z")}, PremiumStatus::NoStatus}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

class BackendPlayerStatusTest : public testsupport::EngineTest {
 protected:
  BackendPlayerStatusTest() {
    // Silences the warnings these tests provoke; HasLog can still find them.
    engine::Debug::SetConsoleOutput(false);
    engine::Backend::Settings().developerSecretKey = "k";
    // The transport is declared further down but has its initialiser there, so it already exists
    // when the constructor's body runs.
    engine::Backend::Install(transport);
  }
  ~BackendPlayerStatusTest() override {
    engine::Backend::Reset();
    engine::Debug::SetConsoleOutput(true);
  }

  PremiumStatus Read(const std::string& player) {
    engine::Task<PremiumStatus> read = BackendPlayerStatus::Read(player);
    // Allows 100 frames of 0.1 s, 10 s in all, within which the whole series of attempts has to
    // end.
    EXPECT_TRUE(StepUntil([&] { return read.IsCompleted(); }, 100, 0.1f));
    return read.Result();
  }

  std::shared_ptr<engine::RecordingBackendTransport> transport = std::make_shared<engine::RecordingBackendTransport>();
};

TEST_F(BackendPlayerStatusTest, TheBackendsRecordOfThePlayerDecides) {
  engine::GetUserInventoryResult gold;
  // Read is given no time to compare with, unlike FromInventory, so the expiry lies far ahead.
  gold.inventory = {Status("GoldStatus", "2100-01-01T00:00:00Z")};
  transport->EnqueueResult(Op::ServerGetUserInventory, gold);
  EXPECT_EQ(Read("P1"), PremiumStatus::Gold);
  EXPECT_EQ(transport->Last(Op::ServerGetUserInventory).body["playerId"], "P1");
}

TEST_F(BackendPlayerStatusTest, ARefusalOrAnswersLostEveryTimeGiveNoStatus) {
  // Only one answer is queued, as the count of 1 below shows that a refusal ends the reading.
  transport->EnqueueError(Op::ServerGetUserInventory, engine::BackendErrorCode::AccountNotFound);
  EXPECT_EQ(Read("P1"), PremiumStatus::NoStatus);
  EXPECT_EQ(transport->Count(Op::ServerGetUserInventory), 1u) << "a refusal is not asked again";
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "rewarded as without status"));

  // Clearing also forgets the recorded calls, so the next count covers P2 alone.
  transport->Clear();
  // Queues one lost answer for each attempt allowed. The count then has to equal kAttempts: fewer
  // would mean giving up early, more would mean asking past the limit.
  for (int i = 0; i < BackendPlayerStatus::kAttempts; ++i) {
    transport->EnqueueError(Op::ServerGetUserInventory, engine::BackendErrorCode::ConnectionError);
  }
  EXPECT_EQ(Read("P2"), PremiumStatus::NoStatus);
  EXPECT_EQ(transport->Count(Op::ServerGetUserInventory), static_cast<std::size_t>(BackendPlayerStatus::kAttempts));

  // A lost answer asked again in time counts.
  transport->Clear();
  // Answers are given in the order queued, so the first attempt is lost and the second returns the
  // silver item.
  transport->EnqueueError(Op::ServerGetUserInventory, engine::BackendErrorCode::ConnectionError);
  engine::GetUserInventoryResult silver;
  silver.inventory = {Status("SilverStatus", "2100-01-01T00:00:00Z")};
  transport->EnqueueResult(Op::ServerGetUserInventory, silver);
  EXPECT_EQ(Read("P3"), PremiumStatus::Silver);
}

}  // namespace
