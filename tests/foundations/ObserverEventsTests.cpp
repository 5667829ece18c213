/*
 * Checks events that keep a last value and call their handlers only when a new value counts as a
 * change. TryChangeValue compares, stores and fires, SetValue stores silently, and ResetValue
 * forgets the value without firing. Position adds a distance threshold, and the index events
 * Reload and Atack treat their first value after a reset as a starting point.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/ObserverEvents.h"

namespace {

TEST(ObserverEventsTest, PositionFiresOnlyAfterMovingFarFromTheLastReportedPoint) {
  ObserverEvents events;
  std::vector<float> fired;
  // If skipped positions were stored too, each poll would be just 0.2 from the last one and slow
  // movement would never fire.
  events.Position.Add([&](engine::Vector3 p) { fired.push_back(p.x); });

  // 0.2 per poll: 0.04 and 0.16 squared from the last fired point, so every second poll fires.
  for (int poll = 1; poll <= 6; ++poll) events.Position.TryChangeValue({0.2f * static_cast<float>(poll), 0.f, 0.f});

  ASSERT_EQ(fired.size(), 3u);
  EXPECT_FLOAT_EQ(fired[0], 0.4f);
  EXPECT_FLOAT_EQ(fired[1], 0.8f);
  EXPECT_FLOAT_EQ(fired[2], 1.2f);
  EXPECT_FLOAT_EQ(events.Position.Value().x, 1.2f) << "only a fired value is kept";
}

TEST(ObserverEventsTest, ValueEventsFireOnlyOnARealChange) {
  ObserverEvents events;
  std::vector<std::string> fired;
  events.Health.Add([&](int v) { fired.push_back("health " + std::to_string(v)); });
  events.Crouching.Add([&](bool v) { fired.push_back(v ? "crouch" : "stand"); });
  events.DisplayName.Add(
      [&](const std::optional<std::string>& v) { fired.push_back("name '" + v.value_or("none") + "'"); });

  events.Health.SetValue(100);  // stored without firing
  events.Health.TryChangeValue(100);
  events.Health.TryChangeValue(99);
  events.Crouching.TryChangeValue(false);  // equal to the default
  events.Crouching.TryChangeValue(true);
  events.DisplayName.TryChangeValue(std::nullopt);
  events.DisplayName.TryChangeValue(std::string());  // none and empty differ
  events.DisplayName.TryChangeValue(std::string());

  EXPECT_EQ(fired, (std::vector<std::string>{"health 99", "crouch", "name ''"}));

  fired.clear();
  // Before this reset 99 is the stored health, so trying 99 again would be ignored.
  events.Health.ResetValue();
  events.Crouching.ResetValue();
  EXPECT_TRUE(fired.empty());
  events.Health.TryChangeValue(99);
  EXPECT_EQ(fired, (std::vector<std::string>{"health 99"})) << "after a reset the same value fires again";
}

TEST(ObserverEventsTest, IndexEventTakesItsFirstValueAfterAResetAsTheBaseline) {
  ObserverEvents events;
  std::vector<int> fired;
  // The handler gets no argument and reads the event instead, which works because the new index is
  // stored before handlers run.
  events.Reload.Add([&] { fired.push_back(events.Reload.Value()); });

  events.Reload.ResetValue();
  for (int index : {5, 6, 6, 0, 7, 8}) events.Reload.TryChangeValue(index);

  // 5 sets the baseline, 6 fires, 6 again is no change, 0 fires and becomes the baseline
  // again, so 7 is only stored and 8 fires.
  EXPECT_EQ(fired, (std::vector<int>{6, 0, 8}));
}

TEST(ObserverEventsTest, AttackPushesTheAimPointBeforeItFires) {
  ObserverEvents events;
  std::vector<std::string> order;
  events.Target.Add([&](engine::Vector3) { order.push_back("target"); });
  events.Atack.Add([&] { order.push_back("attack"); });
  // Gives the event a known index, so that 2 counts as a change and not as a first baseline.
  events.Atack.SetValue(1);

  int seenInside = -1;
  // The order is callback, store, handlers: the callback still reads 1, and the target it pushes
  // reaches listeners before the attack does.
  events.Atack.TryChangeValue(2, [&] {
    seenInside = events.Atack.Value();
    events.Target.TryChangeValue({5.f, 0.f, 0.f});
  });
  events.Atack.TryChangeValue(2, [&] { order.push_back("not called without a change"); });

  EXPECT_EQ(order, (std::vector<std::string>{"target", "attack"}));
  EXPECT_EQ(seenInside, 1) << "the callback runs before the new index is stored";
}

}  // namespace
