/*
 * Lets vibration senders and receivers meet in a scene and counts how many requests come out at
 * the wrapper. A sender announces its object, reach and time through the static event
 * onActionVibrate, enabled receivers measure their distance to it, and those in reach ask the
 * wrapper. Event and request count are static, so they outlive a test: results are read as
 * differences through Reached(), and a handler that a test adds itself is removed again. The
 * wrapper's count is separate from the request list of the phone's service, which stays empty
 * while the count rises.
 */
#include <cstdint>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Vibrator.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/Vibration.h"

namespace {

using UniUnit::VibrationReceiver;
using UniUnit::VibrationSender;
using UniUnit::VibratorWrapper;

class VibrationTest : public testsupport::EngineTest {
 protected:
  VibrationSender* MakeSender(engine::Vector3 position, float reach = 1.f) {
    auto* object = engine::GameObject::Create("Sender");
    object->transform()->SetPosition(position);
    auto* sender = object->AddComponent<VibrationSender>();
    sender->effectDistance = reach;
    return sender;
  }
  VibrationReceiver* MakeReceiver(engine::Vector3 position) {
    auto* object = engine::GameObject::Create("Receiver");
    object->transform()->SetPosition(position);
    return object->AddComponent<VibrationReceiver>();
  }
  // Vibrations that reached the wrapper since the test began.
  int Reached() const { return VibratorWrapper::requestCount() - _reachedBefore; }

 private:
  // Read as the fixture is built, before the test's body. The wrapper's count is never reset here,
  // so its absolute value depends on the tests that ran earlier.
  int _reachedBefore = VibratorWrapper::requestCount();
};

struct ReachCase {
  const char* name;
  float reach;
  engine::Vector3 receiver;
  bool reacts;
};

TEST_F(VibrationTest, AReceiverReactsOnlyStrictlyInsideTheReach) {
  // Distances run through all three axes: (1.2, 1.2, 1.2) lies about 2.08 m away and misses a
  // reach of 2, though no single axis exceeds it. (0, 3, 3.99) lies about 4.99 m away, just inside
  // 5. With a reach of 0 even distance 0 fails, since 0 is not less than 0.
  const ReachCase cases[] = {
      {"exactly at the reach", 1.f, {1.f, 0.f, 0.f}, false},
      {"just inside", 1.f, {0.999f, 0.f, 0.f}, true},
      {"on the sender", 1.f, {0.f, 0.f, 0.f}, true},
      {"outside, measured in 3D", 2.f, {1.2f, 1.2f, 1.2f}, false},
      {"inside a wider reach", 5.f, {0.f, 3.f, 4.f - 0.01f}, true},
      {"no reach at all", 0.f, {0.f, 0.f, 0.f}, false},
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.name);
    VibrationSender* sender = MakeSender({0.f, 0.f, 0.f}, c.reach);
    VibrationReceiver* receiver = MakeReceiver(c.receiver);
    int before = Reached();
    sender->DoVibration();
    EXPECT_EQ(Reached() - before, c.reacts ? 1 : 0);
    // Both objects must go before the next case. The receiver standing on the sender, for one,
    // would otherwise answer the next case's sender too and turn its expected 0 into 1.
    engine::DestroyImmediate(sender->gameObject());
    engine::DestroyImmediate(receiver->gameObject());
  }
}

TEST_F(VibrationTest, TheSenderAnnouncesItsObjectReachAndTime) {
  VibrationSender* sender = MakeSender({2.f, 0.f, 0.f}, 3.5f);
  sender->durationTime = 250;
  std::vector<std::tuple<engine::GameObject*, float, std::int64_t>> heard;
  // Listens to the event itself, so no receiver is needed. The handler holds a reference to the
  // local list and the event is static, hence the removal before the list is read.
  int id = VibrationSender::onActionVibrate.Add(
      [&](engine::GameObject* object, float reach, std::int64_t time) { heard.emplace_back(object, reach, time); });
  // DoVibration announces the sender's own durationTime, while the other two calls announce their
  // argument in its place. The reach is 3.5 in all three.
  sender->DoVibration();
  sender->DoVibrationOverride(40);
  sender->Vibrate(7);
  VibrationSender::onActionVibrate.Remove(id);
  using Heard = std::tuple<engine::GameObject*, float, std::int64_t>;
  EXPECT_EQ(heard,
            (std::vector<Heard>{
                {sender->gameObject(), 3.5f, 250}, {sender->gameObject(), 3.5f, 40}, {sender->gameObject(), 3.5f, 7}}));
}

TEST_F(VibrationTest, WithNoReceiverEnabledNothingHappens) {
  VibrationSender* sender = MakeSender({0.f, 0.f, 0.f}, 100.f);
  // At distance 0 from a sender reaching 100 m, only being disabled can keep this receiver quiet.
  VibrationReceiver* off = MakeReceiver({0.f, 0.f, 0.f});
  off->SetEnabled(false);
  sender->DoVibration();
  EXPECT_EQ(Reached(), 0);
  EXPECT_TRUE(VibrationSender::onActionVibrate.Empty());
  // Announcing with nobody listening is normal and leaves no line in the log.
  EXPECT_TRUE(logs().entries().empty());
}

TEST_F(VibrationTest, AReceiverListensOnlyWhileEnabled) {
  VibrationSender* sender = MakeSender({0.f, 0.f, 0.f});
  VibrationReceiver* receiver = MakeReceiver({0.5f, 0.f, 0.f});
  sender->DoVibration();
  EXPECT_EQ(Reached(), 1);

  receiver->SetEnabled(false);
  sender->DoVibration();
  EXPECT_EQ(Reached(), 1) << "a disabled receiver reacted";

  // Enabled again it listens once, not twice.
  receiver->SetEnabled(true);
  sender->DoVibration();
  EXPECT_EQ(Reached(), 2);

  // An inactive object's receiver is disabled too, and a destroyed one is gone for good.
  receiver->gameObject()->SetActive(false);
  sender->DoVibration();
  EXPECT_EQ(Reached(), 2);
  // Active again before it is destroyed, so the receiver is listening at that moment and the
  // destruction itself has to take it off the event.
  receiver->gameObject()->SetActive(true);
  engine::DestroyImmediate(receiver->gameObject());
  sender->DoVibration();
  EXPECT_EQ(Reached(), 2);
  EXPECT_TRUE(VibrationSender::onActionVibrate.Empty());
}

TEST_F(VibrationTest, EveryReceiverInReachReacts) {
  VibrationSender* sender = MakeSender({0.f, 0.f, 0.f}, 2.f);
  MakeReceiver({1.f, 0.f, 0.f});
  MakeReceiver({0.f, 0.f, -1.f});
  MakeReceiver({0.f, 5.f, 0.f});  // out of reach
  sender->DoVibration();
  // Each receiver in reach makes a request of its own; two of them are not merged into one.
  EXPECT_EQ(Reached(), 2);
}

TEST_F(VibrationTest, ASenderSetToVibrateOnAwakeDoesSoEachTimeItIsEnabled) {
  MakeReceiver({0.f, 0.f, 0.f});
  auto* object = engine::GameObject::Create("Sender");
  // Inactive before the component is added, so that the flag is set by the time the sender is
  // first enabled.
  object->SetActive(false);
  auto* sender = object->AddComponent<VibrationSender>();
  sender->vibrateOnAwake = true;
  EXPECT_EQ(Reached(), 0);
  object->SetActive(true);
  EXPECT_EQ(Reached(), 1);
  sender->SetEnabled(false);
  sender->SetEnabled(true);
  EXPECT_EQ(Reached(), 2);

  // Without the flag, enabling it is silent.
  auto* quiet = engine::GameObject::Create("Quiet")->AddComponent<VibrationSender>();
  quiet->SetEnabled(false);
  quiet->SetEnabled(true);
  EXPECT_EQ(Reached(), 2);
}

TEST_F(VibrationTest, TheWrapperHoldsThePhonesServiceAndStartsNoVibration) {
  // The service is one object for the whole process and may still hold requests of earlier tests.
  engine::Vibrator::Service().ClearRequests();
  VibrationSender* sender = MakeSender({0.f, 0.f, 0.f});
  MakeReceiver({0.f, 0.f, 0.f});
  sender->DoVibration();
  sender->DoVibrationOverride(500);
  EXPECT_EQ(Reached(), 2);
  EXPECT_TRUE(engine::Vibrator::Service().requests().empty()) << "a vibration was asked of the phone";

  EXPECT_EQ(VibratorWrapper::vibrator(), &engine::Vibrator::Service());
  EXPECT_TRUE(VibratorWrapper::IsAndroid());
  EXPECT_TRUE(VibratorWrapper::HasVibrator());
  EXPECT_EQ(engine::Vibrator::lookups(), 1) << "the service is looked up once a run";
}

TEST(VibratorServiceTest, TakesRequestsAndRefusesThoseOfNoLength) {
  // This test has no fixture, so it captures the log itself.
  testsupport::LogCapture logs;
  engine::Vibrator& vibrator = engine::Vibrator::Service();
  vibrator.ClearRequests();
  vibrator.Vibrate(120);
  vibrator.Vibrate(0);
  vibrator.Vibrate(-5);
  // Of the three lengths only 120 is kept; 0 and -5 are dropped with one warning each, which makes
  // the two counted below.
  EXPECT_EQ(vibrator.requests(), (std::vector<std::int64_t>{120}));
  EXPECT_EQ(logs.Count(engine::LogType::Warning, "was refused"), 2);
  EXPECT_TRUE(vibrator.hasVibrator());
  vibrator.ClearRequests();
}

}  // namespace
