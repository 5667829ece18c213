// The wave events hub and the enemy composition's wire form.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "match/AtackWavesIndicatorController.h"
#include "match/AtackWavesManager.h"
#include "platform/core/GameObject.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "tests/support/EngineFixture.h"

namespace {

using Entry = AtackWavesManager::ZombiMetaTypeCount;
using Composition = std::vector<Entry>;
using Wire = engine::NetworkArg<Composition>;

// Copies the bytes out, since the writer's buffer ends with this function.
std::vector<std::uint8_t> Written(const Composition& list) {
  engine::NetworkWriter writer;
  Wire::Write(writer, list);
  return {writer.data().begin(), writer.data().end()};
}

// Bytes left over count as a failure too, so a read that stops early is caught as well as one that
// runs out.
Composition ReadBack(const std::vector<std::uint8_t>& bytes, bool* failed = nullptr) {
  engine::NetworkReader reader(bytes);
  Composition list = Wire::Read(reader, {});
  if (failed != nullptr) *failed = reader.failed() || reader.remaining() != 0;
  return list;
}

TEST(WaveCompositionWireTest, AnEmptyCompositionIsTwoBytesOfCountZeroAndArrivesEmpty) {
  EXPECT_EQ(Written({}), (std::vector<std::uint8_t>{0, 0}));
  // Starts as true so that the check below proves ReadBack cleared it.
  bool failed = true;
  EXPECT_TRUE(ReadBack({0, 0}, &failed).empty());
  EXPECT_FALSE(failed);
}

TEST(WaveCompositionWireTest, EntriesTravelInOrderWithTheirCounts) {
  // The 300 does not fit in one byte, so the round trip also covers a longer packed count.
  Composition sent{{"walker", 3}, {"runner", 1}, {"ogre", 300}};
  std::vector<std::uint8_t> bytes = Written(sent);
  // Count 3 (little-endian), then "walker" as a 16-bit length and its bytes, then 3 packed.
  ASSERT_GE(bytes.size(), 11u);
  // The offsets add up to 11: two bytes of count, two of length, six letters, then the packed 3 at
  // index 10.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<std::uint8_t>{3, 0, 6, 0}));
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 10), "walker");
  EXPECT_EQ(bytes[10], 3);
  bool failed = true;
  EXPECT_EQ(ReadBack(bytes, &failed), sent);
  EXPECT_FALSE(failed);
}

TEST(WaveCompositionWireTest, ACutShortCompositionFailsTheReadInsteadOfInventingEntries) {
  std::vector<std::uint8_t> bytes = Written({{"walker", 3}, {"runner", 1}});
  // The last entry takes nine bytes: length, six letters, count. Cutting three removes its count
  // and two letters, so the length promises more than is left and at most the walker entry
  // survives.
  bytes.resize(bytes.size() - 3);
  bool failed = false;
  Composition read = ReadBack(bytes, &failed);
  EXPECT_TRUE(failed);
  EXPECT_LE(read.size(), 1u);
  // A count far beyond the bytes stops at the first entry that is not there.
  EXPECT_TRUE(ReadBack({0xFF, 0xFF}, &failed).empty());
  EXPECT_TRUE(failed);
}

class WaveEventsHubTest : public testsupport::EngineTest {};

TEST_F(WaveEventsHubTest, TheFirstAccessMakesTheHubAndLaterOnesReturnIt) {
  EXPECT_EQ(engine::GameObject::Find("[AtackWavesIndicatorController]"), nullptr);
  AtackWavesIndicatorController* hub = AtackWavesIndicatorController::Instanse();
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->gameObject()->name(), "[AtackWavesIndicatorController]");
  EXPECT_EQ(AtackWavesIndicatorController::Instanse(), hub);
  // The next access must notice that the hub is gone and make another instead of returning the old
  // pointer.
  engine::DestroyImmediate(hub->gameObject());
  AtackWavesIndicatorController* again = AtackWavesIndicatorController::Instanse();
  ASSERT_NE(again, nullptr);
  // The new hub is not compared with the old pointer, because a new object may be given the same
  // address.
  EXPECT_NE(again->gameObject(), nullptr);
}

TEST_F(WaveEventsHubTest, EverySetOfTheCompositionIsNewsEvenAnEqualOne) {
  auto& value = AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged;
  std::vector<Composition> heard;
  // The listener copies each list it hears, so the order and content of all calls can be compared
  // at the end.
  value.Add([&](const Composition& list) { heard.push_back(list); });
  Composition list{{"walker", 2}};
  value.SetValue(list);
  // Sets an equal list again. Listeners are called without a comparison with the old value, so
  // they have to cope with repeats, and with the empty list that follows.
  value.SetValue(list);
  value.SetValue({});
  EXPECT_EQ(heard, (std::vector<Composition>{list, list, {}}));
  EXPECT_TRUE(value.Value().empty());
}

}  // namespace
