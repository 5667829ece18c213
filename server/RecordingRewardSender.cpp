/*
 * Keeps reward grants in memory, one list per player id in order of arrival. The three grant calls
 * go through Keep, which checks, logs and stores; the coin call also passes a refusal on as a
 * faulted task, while the other two leave it to the log. GrantsOf and Total read the same map and
 * change nothing.
 */
#include "server/RecordingRewardSender.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Math.h"

namespace {

// A player id as it shows in a log line: quoted, its control characters escaped, so that an id
// a client announced can never start a line of its own.
std::string Quoted(std::string_view id) {
  std::string out = "\"";
  for (char c : id) {
    // Through unsigned char, since a signed char would make bytes from 0x80 up negative, and they
    // would pass for control characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // A line feed, 0x0a, comes out as \x0a: high digit 0, then low digit a.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

engine::Task<void> Refused(std::string why) {
  throw std::invalid_argument(why);
  // Not reached, yet it makes the function a coroutine, so the exception ends up in the returned
  // task and not at the caller.
  co_return;
}

}  // namespace

std::string_view RecordingRewardSender::NameOf(Grant what) {
  switch (what) {
    case Grant::Coins:
      return "coins";
    case Grant::Experience:
      return "experience";
    case Grant::Rating:
      return "rating";
  }
  return "?";
}

bool RecordingRewardSender::Keep(std::string player, Grant what, int amount) {
  if (player.empty()) {
    engine::Debug::LogError(
        engine::Format("Reward sender: {0} {1} for no player id refused; not granted", amount, NameOf(what)), this);
    return false;
  }
  if (amount <= 0) {
    // A grant of nothing, or one that takes away, is no grant: it is not counted as sent.
    engine::Debug::LogWarning(engine::Format("Reward sender: {0} {1} for player {2} grants nothing; not granted",
                                             amount, NameOf(what), Quoted(player)),
                              this);
    return false;
  }
  engine::Debug::Log(engine::Format("Reward sender: granted player {0} {1} {2}", Quoted(player), amount, NameOf(what)),
                     this);
  _grants[std::move(player)].push_back({what, amount});
  return true;
}

engine::Task<void> RecordingRewardSender::PendingWaveAward(std::string player, int reward) {
  if (!Keep(player, Grant::Coins, reward)) {
    return Refused(engine::Format("{0} coins for player {1} were not granted", reward, Quoted(player)));
  }
  return engine::CompletedTask();
}

void RecordingRewardSender::AddPlayerExperience(std::string player, int amount) {
  Keep(std::move(player), Grant::Experience, amount);
}

void RecordingRewardSender::AddRating(std::string player, int rating) {
  Keep(std::move(player), Grant::Rating, rating);
}

const std::vector<RecordingRewardSender::Record>& RecordingRewardSender::GrantsOf(const std::string& player) const {
  // Static, so that the reference returned for an unknown player stays valid; find, unlike
  // operator[], adds no empty entry for that player.
  static const std::vector<Record> none;
  auto found = _grants.find(player);
  return found != _grants.end() ? found->second : none;
}

int RecordingRewardSender::Total(const std::string& player, Grant what) const {
  int sum = 0;
  for (const Record& record : GrantsOf(player)) {
    // Two grants of 2000000000 add up to 2147483647, not to an overflowed sum.
    if (record.what == what) sum = engine::math::SaturatingAdd(sum, record.amount);
  }
  return sum;
}
