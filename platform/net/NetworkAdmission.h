#pragma once
// Who makes way when a server holds more connections on their way in than it keeps room for:
// the oldest of those from the remote host that holds the most of them. A flood from a few
// hosts thus clears itself first, and a newcomer from another host is the last to go.

#include <optional>
#include <span>
#include <string>

namespace engine {

struct AdmissionCandidate {
  int id = 0;            // the caller's key for it
  std::string host;      // the remote address without the port
  double arrival = 0.0;  // when it arrived, or its place in the order of arrival; the earliest goes first
};

// The id of the candidate that makes way; none for no candidates.
std::optional<int> NextToMakeWay(std::span<const AdmissionCandidate> candidates);

}  // namespace engine
