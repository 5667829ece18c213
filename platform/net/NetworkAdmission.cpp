/*
 * Picks one candidate in two passes: the first counts candidates per host, the second compares
 * each with the best so far.
 */
#include "platform/net/NetworkAdmission.h"

#include <map>

namespace engine {

std::optional<int> NextToMakeWay(std::span<const AdmissionCandidate> candidates) {
  std::map<std::string, int> perHost;
  for (const AdmissionCandidate& candidate : candidates) ++perHost[candidate.host];
  const AdmissionCandidate* chosen = nullptr;
  for (const AdmissionCandidate& candidate : candidates) {
    if (chosen == nullptr) {
      chosen = &candidate;
      continue;
    }
    int mine = perHost[candidate.host];
    int theirs = perHost[chosen->host];
    // With equal counts and equal arrivals neither test holds, so the one earlier in the span
    // stays.
    if (mine > theirs || (mine == theirs && candidate.arrival < chosen->arrival)) chosen = &candidate;
  }
  if (chosen == nullptr) return std::nullopt;
  return chosen->id;
}

}  // namespace engine
