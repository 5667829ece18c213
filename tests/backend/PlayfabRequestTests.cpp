/*
 * Drives the retrying request wrapper against a scripted backend. A request calls its factory,
 * which records the caller's name and parks an unfinished task; the test then answers the oldest
 * parked call and steps frames so that the request can go on. The form with a retry budget sends
 * its calls through one shared slot, while the form with an error handler runs beside that slot.
 * Both report connection trouble through the static HasNetworkError flag, which the tests read
 * after each outcome.
 */
#include "backend/PlayfabRequest.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace {

using backend::kConnectionError;
using backend::PlayfabError;
using backend::PlayfabRequest;
using backend::PlayfabResult;

// Besides the value it serializes a ticket at the top level and a device id nested under Info, so
// the log test can tell whether both depths are kept out.
struct Answer {
  int value = 0;
  std::string SessionTicket;
  friend void to_json(nlohmann::json& j, const Answer& a) {
    j = {{"value", a.value}, {"SessionTicket", a.SessionTicket}, {"Info", {{"CustomId", "device-1"}}}};
  }
};

// A backend whose answers the test gives, one per call, at the moment it chooses.
class ScriptedCalls {
 public:
  // The name is recorded at the call itself, so started counts attempts, retries included, and
  // never shrinks. The returned task stays unfinished until Complete or a test sets a result on
  // its source.
  engine::Task<PlayfabResult<Answer>> Call(const std::string& who) {
    started.push_back(who);
    pending.emplace_back();
    return pending.back().Task();
  }
  void Reply(int value) { Complete(PlayfabResult<::Answer>::Ok({value, "ticket-secret"})); }
  void Fail(int code) { Complete(PlayfabResult<::Answer>::Fail({code, "Code" + std::to_string(code), "refused"})); }

  std::vector<std::string> started;
  std::deque<engine::TaskCompletionSource<PlayfabResult<::Answer>>> pending;

 private:
  // An ASSERT in a helper only returns from the helper, so an answer with nothing pending marks
  // the test as failed but lets its body run on.
  void Complete(PlayfabResult<::Answer> result) {
    ASSERT_FALSE(pending.empty());
    // The source leaves the queue before its result is set. A continuation that ran inside
    // SetResult and called Call again would then find the queue already consistent.
    engine::TaskCompletionSource<PlayfabResult<::Answer>> next = std::move(pending.front());
    pending.pop_front();
    next.SetResult(std::move(result));
  }
};

class PlayfabRequestTest : public testsupport::EngineTest {
 protected:
  // The flag is static and outlives a test, so it is lowered before and after each one; otherwise
  // a test that ends with it raised would affect the next.
  PlayfabRequestTest() { PlayerDataController::HasNetworkError.SetValue(false); }
  ~PlayfabRequestTest() override { PlayerDataController::HasNetworkError.SetValue(false); }

  // The budget counts retries after the first attempt, so 1 allows two calls. The factory holds
  // its own copy of who because it may run again long after this function has returned.
  engine::Task<std::optional<Answer>> Retrying(const std::string& who, int budget) {
    return PlayfabRequest<Answer>([this, who] { return calls.Call(who); }, budget);
  }
  // The handler writes through the pointer, so the vector has to outlive the request.
  engine::Task<std::optional<Answer>> WithHandler(std::vector<int>* codes) {
    return PlayfabRequest<Answer>([this] { return calls.Call("handler"); },
                                  [codes](int code) { codes->push_back(code); });
  }
  // Steps until the count of calls made reaches `count`; returns the game time that took.
  float StepUntilCalls(std::size_t count, float frame = 0.01f) {
    float elapsed = 0.f;
    for (int i = 0; i < 100000 && calls.started.size() < count; ++i) {
      Step(frame);
      elapsed += frame;
    }
    return elapsed;
  }

  ScriptedCalls calls;
};

TEST_F(PlayfabRequestTest, RetryingRequestsReachTheBackendOneAfterAnother) {
  engine::Task<std::optional<Answer>> a = Retrying("a", backend::kEndlessRetries);
  engine::Task<std::optional<Answer>> b = Retrying("b", backend::kEndlessRetries);
  engine::Task<std::optional<Answer>> c = Retrying("c", backend::kEndlessRetries);
  StepFrames(3);
  // All three requests exist, but only a has called the backend: it holds the slot until its
  // answer arrives, and b and c wait in the order they were made.
  EXPECT_EQ(calls.started, std::vector<std::string>{"a"});
  calls.Reply(1);
  StepFrames(3);
  EXPECT_EQ(calls.started, (std::vector<std::string>{"a", "b"}));
  calls.Reply(2);
  StepFrames(3);
  calls.Reply(3);
  StepFrames(3);
  EXPECT_EQ(calls.started, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(a.IsCompleted() && b.IsCompleted() && c.IsCompleted());
  EXPECT_EQ(a.Result()->value, 1);
  EXPECT_EQ(c.Result()->value, 3);
}

TEST_F(PlayfabRequestTest, ARequestWaitingOutItsDelayLetsOthersPass) {
  engine::Task<std::optional<Answer>> a = Retrying("a", backend::kEndlessRetries);
  engine::Task<std::optional<Answer>> b = Retrying("b", backend::kEndlessRetries);
  StepFrames(2);
  // The failure must release the slot for the length of the delay. If a kept it while waiting, b
  // would not start until a had finished.
  calls.Fail(kConnectionError);
  StepFrames(2);
  // a waits 0.6 s; b goes meanwhile.
  EXPECT_EQ(calls.started, (std::vector<std::string>{"a", "b"}));
  calls.Reply(2);
  StepFrames(2);
  EXPECT_TRUE(b.IsCompleted());
  EXPECT_FALSE(a.IsCompleted());
}

TEST_F(PlayfabRequestTest, ConnectionErrorsWaitAGrowingDelayAndRaiseTheFlagUntilASuccess) {
  engine::Task<std::optional<Answer>> a = Retrying("a", backend::kEndlessRetries);
  StepFrames(1);
  calls.Fail(kConnectionError);
  const float first = StepUntilCalls(2);
  EXPECT_TRUE(PlayerDataController::HasNetworkError.Value());
  calls.Fail(kConnectionError);
  const float second = StepUntilCalls(3);
  // At 0.01 s a frame, 0.6 s is about 60 steps, and the tolerance allows three frames either way.
  // The second wait is 1.2 times the first: 0.6 * 1.2 = 0.72.
  EXPECT_NEAR(first, 0.6f, 0.03f);
  EXPECT_NEAR(second, 0.72f, 0.03f);
  EXPECT_TRUE(PlayerDataController::HasNetworkError.Value());
  calls.Reply(7);
  StepFrames(2);
  ASSERT_TRUE(a.IsCompleted());
  EXPECT_EQ(a.Result()->value, 7);
  EXPECT_FALSE(PlayerDataController::HasNetworkError.Value());
}

TEST_F(PlayfabRequestTest, ABudgetOfOneAllowsTwoAttemptsThenGivesNoneAndKeepsTheFlag) {
  engine::Task<std::optional<Answer>> a = Retrying("a", 1);
  StepFrames(1);
  calls.Fail(kConnectionError);
  EXPECT_NEAR(StepUntilCalls(2), 0.6f, 0.03f);
  calls.Fail(kConnectionError);
  // The extra frames give an unwanted third call the chance to show itself before the calls are
  // counted.
  StepFrames(100);
  ASSERT_TRUE(a.IsCompleted());
  EXPECT_FALSE(a.Result().has_value());
  EXPECT_EQ(calls.started.size(), 2u);
  EXPECT_TRUE(PlayerDataController::HasNetworkError.Value());
  // Fail builds the error name from the number it is given, so this text ties the log entry to the
  // connection error and not to some other failure.
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Code2"));
}

TEST_F(PlayfabRequestTest, ARefusalIsNotRetriedLogsTheReportAndLeavesTheFlag) {
  // Raised beforehand so that the test can tell a flag left alone from one that was lowered.
  PlayerDataController::HasNetworkError.SetValue(true);
  engine::Task<std::optional<Answer>> a = Retrying("a", backend::kEndlessRetries);
  StepFrames(1);
  calls.Fail(1002);
  StepFrames(100);
  ASSERT_TRUE(a.IsCompleted());
  EXPECT_FALSE(a.Result().has_value());
  EXPECT_EQ(calls.started.size(), 1u);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Code1002 (1002): refused"));
  EXPECT_TRUE(PlayerDataController::HasNetworkError.Value());
}

TEST_F(PlayfabRequestTest, TheResultLogKeepsCredentialsOut) {
  engine::Task<std::optional<Answer>> a = Retrying("a", backend::kEndlessRetries);
  StepFrames(1);
  calls.Reply(5);
  StepFrames(2);
  ASSERT_TRUE(a.IsCompleted());
  EXPECT_TRUE(HasLog(engine::LogType::Log, "\"value\":5"));
  // Looks through all logged messages, not just the result line, so a credential printed at any
  // other step is caught too.
  for (const std::string& line : logs().messages()) {
    EXPECT_EQ(line.find("ticket-secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("device-1"), std::string::npos) << line;
  }
}

TEST_F(PlayfabRequestTest, AThrowingFactoryFaultsTheTaskAndFreesTheSlot) {
  // The factory throws before it has produced a task. The request must store the exception and
  // give the slot back, or next would never start.
  engine::Task<std::optional<Answer>> bad = PlayfabRequest<Answer>(
      []() -> engine::Task<PlayfabResult<Answer>> { throw std::runtime_error("no sdk"); }, backend::kEndlessRetries);
  engine::Task<std::optional<Answer>> next = Retrying("next", backend::kEndlessRetries);
  StepFrames(3);
  ASSERT_TRUE(bad.IsCompleted());
  // The stored exception comes out when the result is read, not when the request is made.
  EXPECT_THROW(bad.Result(), std::runtime_error);
  EXPECT_EQ(calls.started, std::vector<std::string>{"next"});
}

TEST_F(PlayfabRequestTest, TheHandlerFormHearsAConnectionErrorOnceAndRetriesWithoutLimit) {
  std::vector<int> codes;
  engine::Task<std::optional<Answer>> a = WithHandler(&codes);
  for (std::size_t attempt = 1; attempt <= 5; ++attempt) {
    // A call must be pending before it can be failed, so each round first steps through the delay
    // left by the round before.
    StepUntilCalls(attempt);
    calls.Fail(kConnectionError);
    StepFrames(1);
    EXPECT_TRUE(PlayerDataController::HasNetworkError.Value());
  }
  StepUntilCalls(6);
  calls.Reply(9);
  StepFrames(2);
  ASSERT_TRUE(a.IsCompleted());
  EXPECT_EQ(a.Result()->value, 9);
  // Five failures in a row leave one entry: the handler hears of the connection error the first
  // time only, while the retries go on until the sixth call succeeds.
  EXPECT_EQ(codes, std::vector<int>{kConnectionError});
  EXPECT_FALSE(PlayerDataController::HasNetworkError.Value());
}

TEST_F(PlayfabRequestTest, TheHandlerFormPassesARefusalOnceClearsTheFlagAndLogsNothing) {
  // Starts raised to show that a refusal lowers the flag in this form, unlike in the form with a
  // budget.
  PlayerDataController::HasNetworkError.SetValue(true);
  std::vector<int> codes;
  engine::Task<std::optional<Answer>> a = WithHandler(&codes);
  StepFrames(1);
  calls.Fail(1002);
  StepFrames(2);
  ASSERT_TRUE(a.IsCompleted());
  EXPECT_FALSE(a.Result().has_value());
  EXPECT_EQ(codes, std::vector<int>{1002});
  EXPECT_FALSE(PlayerDataController::HasNetworkError.Value());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(PlayfabRequestTest, TheHandlerFormRunsBesideAHeldSlot) {
  engine::Task<std::optional<Answer>> queued = Retrying("queued", backend::kEndlessRetries);
  StepFrames(1);
  std::vector<int> codes;
  engine::Task<std::optional<Answer>> beside = WithHandler(&codes);
  StepFrames(1);
  EXPECT_EQ(calls.started, (std::vector<std::string>{"queued", "handler"}));
  // The handler's call was made second, so its source is at the back. Reply would complete the
  // front one, which belongs to the queued request, so the result is set and the source removed by
  // hand.
  calls.pending.back().SetResult(PlayfabResult<Answer>::Ok({4, ""}));
  calls.pending.pop_back();
  StepFrames(2);
  EXPECT_TRUE(beside.IsCompleted());
  EXPECT_FALSE(queued.IsCompleted());
  calls.Reply(1);
  StepFrames(2);
  EXPECT_TRUE(queued.IsCompleted());
}

}  // namespace
