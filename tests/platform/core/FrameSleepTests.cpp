// A component asleep on its countdown: it is not called while the countdown lasts, the engine's
// subtraction ticks on exactly the frames the component's own would, it is called in its own place
// in the frame's order, and disabling, destroying, creating others and waking it by hand during
// the walk keep every component's countdown and order.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/FrameSleep.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;

namespace {

using Log = std::vector<std::string>;

// Counts a timer down each frame and ticks when it falls below zero, as the game's periodic
// behaviours do; with `sleeps` it sits out the frames between ticks.
class Ticker : public engine::Component {
 public:
  // `first` is the countdown to the first tick and `delay` the one set after each tick. The log is
  // optional.
  Ticker(bool sleeps, float delay, float first, Log* log = nullptr, std::string name = {})
      : sleeps(sleeps), delay(delay), countdown(first), _log(log), _name(std::move(name)) {}

  void Update() override {
    // Counts the real calls, which is how the tests tell a sleeper from a ticker that merely
    // waits.
    ++calls;
    // This frame's delta is taken off here even on the frame that ends a sleep, so the engine must
    // hand the countdown back without having subtracted it already.
    countdown -= engine::Time::deltaTime();
    // Exactly zero does not tick. With 0.5 to go and frames of 0.125, the fourth frame reaches 0
    // and the fifth, at -0.125, ticks.
    if (!(countdown >= 0.f)) {
      // The overshoot is dropped, not carried over, so each period starts from the full delay.
      countdown = delay;
      ticks.push_back(engine::Time::frameCount());
      if (_log != nullptr) _log->push_back(_name + ".tick");
      // The callback may destroy this component, so the reference is checked before any member is
      // touched again.
      engine::Ref<Ticker> alive(this);
      if (onTick) onTick();
      if (!alive) return;
    } else if (_log != nullptr) {
      _log->push_back(_name);
    }
    // Asked anew on every call, since each call means the component is awake. The answer is kept
    // because sleep can be refused.
    if (sleeps) slept = engine::SleepOnCountdown(*this, countdown);
  }

  bool sleeps;
  float delay;
  float countdown;
  bool slept = false;
  int calls = 0;
  std::vector<int> ticks;
  std::function<void()> onTick;

 private:
  Log* _log;
  std::string _name;
};

struct RateCase {
  std::string name;
  std::vector<float> frames;  // the frames' lengths, repeated
  float timeScale;
  float delay;
  float first;
  float laterDelay;  // the delay from the middle of the run on
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.name; }

class CountdownRates : public testsupport::EngineTest, public ::testing::WithParamInterface<RateCase> {};

// Two tickers with the same numbers run side by side, and the one that stays awake serves as the
// reference for the sleeper.
TEST_P(CountdownRates, ASleeperTicksOnTheFramesOfItsOwnCountdownAndIsCalledOnlyThen) {
  const RateCase& c = GetParam();
  engine::Time::SetTimeScale(c.timeScale);
  GameObject* go = GameObject::Create("tickers");
  auto* awake = go->AddComponent<Ticker>(false, c.delay, c.first);
  auto* asleep = go->AddComponent<Ticker>(true, c.delay, c.first);
  constexpr int kFrames = 240;
  for (int i = 0; i < kFrames; ++i) {
    // Only the delay changes, not the countdown under way, so the new value first counts after the
    // next tick. The sleeper need not be woken for it.
    if (i == kFrames / 2) awake->delay = asleep->delay = c.laterDelay;
    Step(c.frames[static_cast<std::size_t>(i) % c.frames.size()]);
  }
  ASSERT_GE(awake->ticks.size(), 2u) << "the case must tick";
  EXPECT_EQ(asleep->ticks, awake->ticks);
  // The count below takes one off when the first frame ticked, so that call is not counted twice.
  // With no delay there are 240 ticks in 240 frames: 1 + 240 - 1 = 240 calls.
  EXPECT_TRUE(asleep->slept);
  // Called on its first frame, then on the frames it ticked only.
  EXPECT_EQ(asleep->calls, 1 + static_cast<int>(asleep->ticks.size()) - (asleep->ticks.front() == 1 ? 1 : 0));
  // Waking writes the remaining countdown back into the field. It is compared exactly, so the
  // engine has to subtract the same deltas with the same rounding as the component would.
  engine::WakeUp(*asleep);
  EXPECT_EQ(asleep->countdown, awake->countdown) << "the countdown written back is the one it would have counted";
}

// In the stopped-time case three frames of zero length leave the countdown at 0.05, and the
// fourth, of 0.1, takes it below zero.
INSTANTIATE_TEST_SUITE_P(
    Frames, CountdownRates,
    ::testing::Values(RateCase{"Steady60HalfSecond", {1.f / 60.f}, 1.f, 0.5f, 0.2f, 0.5f},
                      RateCase{"Steady30HalfSecond", {1.f / 30.f}, 1.f, 0.5f, 0.49f, 0.5f},
                      RateCase{"UnevenFramesHalfTimeScale", {0.011f, 0.023f, 0.017f, 0.04f}, 0.5f, 0.25f, 0.1f, 0.3f},
                      RateCase{"DoubleTimeScaleShorterLaterDelay", {1.f / 60.f, 1.f / 45.f}, 2.f, 0.5f, 0.33f, 0.07f},
                      RateCase{"ExactBinaryStepsOnTheMark", {0.125f}, 1.f, 0.5f, 0.5f, 0.25f},
                      RateCase{"NoDelayTicksEveryFrame", {1.f / 60.f}, 1.f, 0.f, 0.f, 0.f},
                      RateCase{"StoppedTimeNeverTicksUntilItRuns", {0.f, 0.f, 0.f, 0.1f}, 1.f, 0.2f, 0.05f, 0.2f}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

class FrameSleepTest : public testsupport::EngineTest {};

// The countdown of b goes 0.02, 0.01, 0.005, -0.005. It logs on its first frame, is silent on the
// second, and ticks on the third between a and c, not at either end.
TEST_F(FrameSleepTest, AWokenSleeperRunsInItsOwnPlaceInTheFrame) {
  Log log;
  GameObject* go = GameObject::Create("order");
  go->AddComponent<Ticker>(false, 10.f, 10.f, &log, "a");
  go->AddComponent<Ticker>(true, 10.f, 0.02f, &log, "b");
  go->AddComponent<Ticker>(false, 10.f, 10.f, &log, "c");
  Step(0.01f);
  Step(0.005f);  // b asleep
  Step(0.01f);   // b's countdown falls below zero
  EXPECT_EQ(log, (Log{"a", "b", "c", "a", "c", "a", "b.tick", "c"}));
}

TEST_F(FrameSleepTest, ADisabledSleeperKeepsItsCountdownAndGoesOnWhenEnabledAgain) {
  GameObject* go = GameObject::Create("tickers");
  auto* awake = go->AddComponent<Ticker>(false, 0.5f, 0.3f);
  auto* asleep = go->AddComponent<Ticker>(true, 0.5f, 0.3f);
  StepFrames(10);
  for (Ticker* t : {awake, asleep}) t->SetEnabled(false);
  EXPECT_FALSE(engine::IsAsleep(*asleep));
  EXPECT_EQ(asleep->countdown, awake->countdown) << "written back when disabled";
  EXPECT_FALSE(engine::SleepOnCountdown(*asleep, asleep->countdown)) << "a disabled component is off the list";
  // Neither ticker counts while disabled, so both go on from the countdown they had. The sleeper
  // falls asleep again by itself at its next call.
  StepFrames(40);
  for (Ticker* t : {awake, asleep}) t->SetEnabled(true);
  StepFrames(60);
  // Deactivating the whole object must hold the countdown just as disabling the component does.
  go->SetActive(false);
  StepFrames(7);
  go->SetActive(true);
  StepFrames(60);
  ASSERT_GE(awake->ticks.size(), 3u);
  EXPECT_EQ(asleep->ticks, awake->ticks);
}

// Removes, adds or wakes others from inside the frame's walk.
class Meddler : public engine::Component {
 public:
  std::function<void()> act;
  void Update() override {
    // The action is taken out of the member before it runs, so it happens once, on the next frame
    // this component is called.
    if (act) std::exchange(act, nullptr)();
  }
};

// One way of disturbing the list, with whether the victim should be gone afterwards.
struct MeddleCase {
  std::string name;
  std::function<void(Ticker& victim)> act;
  bool victimGone;
};

std::ostream& operator<<(std::ostream& out, const MeddleCase& c) { return out << c.name; }

class SleepersMeddled : public testsupport::EngineTest, public ::testing::WithParamInterface<MeddleCase> {};

// Sleepers before and after the meddled one in the list keep their own countdowns when the list
// closes its gaps or grows.
TEST_P(SleepersMeddled, OthersKeepTheirCountdownsWhenOneIsRemovedOrAddedDuringTheWalk) {
  const MeddleCase& c = GetParam();
  GameObject* reference = GameObject::Create("reference");
  auto* refBefore = reference->AddComponent<Ticker>(false, 0.3f, 0.11f);
  auto* refAfter = reference->AddComponent<Ticker>(false, 0.2f, 0.07f);
  GameObject* meddling = GameObject::Create("meddler");
  // Created ahead of the sleepers, so its action runs while the walk still has all of them to
  // come.
  auto* meddler = meddling->AddComponent<Meddler>();
  auto* before = GameObject::Create("before")->AddComponent<Ticker>(true, 0.3f, 0.11f);
  GameObject* victims = GameObject::Create("victims");
  // A second sleeper on the victim's object, so that destroying the object removes two neighbours
  // from the list at once.
  victims->AddComponent<Ticker>(true, 0.25f, 0.01f);
  auto* victim = victims->AddComponent<Ticker>(true, 0.4f, 0.13f);
  GameObject* later = GameObject::Create("later");
  auto* after = later->AddComponent<Ticker>(true, 0.2f, 0.07f);
  StepFrames(5);
  // The case is about a sleeping victim, so one that is still awake here would make it
  // meaningless.
  ASSERT_TRUE(engine::IsAsleep(*victim));
  // The raw pointer may dangle after the action, and this reference tells whether the victim still
  // exists.
  engine::Ref<Ticker> victimRef(victim);
  meddler->act = [&] { c.act(*victim); };
  StepFrames(60);
  EXPECT_EQ(!victimRef, c.victimGone);
  EXPECT_EQ(before->ticks, refBefore->ticks);
  EXPECT_EQ(after->ticks, refAfter->ticks);
  // Two empty tick lists would also be equal, so the comparison counts only if there were ticks.
  ASSERT_GE(after->ticks.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, SleepersMeddled,
    ::testing::Values(MeddleCase{"DestroyedNow", [](Ticker& v) { engine::DestroyImmediate(&v); }, true},
                      MeddleCase{"DestroyedAtTheFrameEnd", [](Ticker& v) { engine::Destroy(&v); }, true},
                      MeddleCase{"ItsObjectDestroyedNow", [](Ticker& v) { engine::DestroyImmediate(v.gameObject()); },
                                 true},
                      MeddleCase{"Disabled", [](Ticker& v) { v.SetEnabled(false); }, false},
                      MeddleCase{"OthersCreated",
                                 [](Ticker&) {
                                   // Many additions in a single call, so the list grows while it
                                   // is being walked.
                                   for (int i = 0; i < 40; ++i)
                                     GameObject::Create("new")->AddComponent<Ticker>(true, 0.1f, 0.f);
                                 },
                                 false}),
    [](const ::testing::TestParamInfo<MeddleCase>& info) { return info.param.name; });

// The three components share one object and are called in the order they were added, so the
// sleeper has one meddler on each side of it.
TEST_F(FrameSleepTest, WakingBySomeoneEarlierInTheFrameCallsItThisFrameLaterInTheFrameTheNext) {
  Log log;
  GameObject* go = GameObject::Create("order");
  auto* early = go->AddComponent<Meddler>();
  auto* sleeper = go->AddComponent<Ticker>(true, 10.f, 10.f, &log, "s");
  auto* late = go->AddComponent<Meddler>();
  Step(0.01f);
  ASSERT_TRUE(engine::IsAsleep(*sleeper));
  log.clear();
  Step(0.01f);
  EXPECT_TRUE(log.empty());
  early->act = [&] { engine::WakeUp(*sleeper); };
  Step(0.01f);
  EXPECT_EQ(log, (Log{"s"})) << "woken before its place: called this frame";
  // The first frame's delta was taken off by the component, the second's by the engine during
  // sleep, and the third's by the component once woken: 0.03 in all.
  EXPECT_FLOAT_EQ(sleeper->countdown, 10.f - 0.03f);
  log.clear();
  late->act = [&] {
    engine::WakeUp(*sleeper);
    log.push_back("woken");
  };
  Step(0.01f);
  EXPECT_EQ(log, (Log{"woken"})) << "its place has passed: called from the next frame";
  // The log was not cleared, so "s" after "woken" shows that the call came one frame later.
  Step(0.01f);
  EXPECT_EQ(log, (Log{"woken", "s"}));
}

TEST_F(FrameSleepTest, ASleeperThatDestroysItselfOnItsTickOrIsNotStartedIsHandledSafely) {
  GameObject* go = GameObject::Create("self");
  auto* sleeper = go->AddComponent<Ticker>(true, 0.1f, 0.05f);
  EXPECT_FALSE(engine::SleepOnCountdown(*sleeper, sleeper->countdown)) << "not started: not on the list yet";
  // The tick ends the component's own life from inside its Update, which must then return without
  // asking for sleep.
  sleeper->onTick = [sleeper] { engine::DestroyImmediate(sleeper); };
  engine::Ref<Ticker> ref(sleeper);
  // Stands after the destroyed one in the list and must still get its tick.
  auto* other = GameObject::Create("other")->AddComponent<Ticker>(true, 0.1f, 0.05f);
  StepFrames(10);
  EXPECT_FALSE(ref);
  EXPECT_GE(other->ticks.size(), 1u);
}

}  // namespace
