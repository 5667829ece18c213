/*
 * Builds the text of log lines about network messages for a caller to log, and paces repeated
 * lines with a counter that Take empties.
 */
#include "platform/net/NetworkLog.h"

#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"

namespace engine::netlog {

std::string Object(const NetworkIdentity* identity) {
  if (identity == nullptr) return "no object";
  const GameObject* go = identity->gameObject();
  return Format("'{0}' net id {1}", go != nullptr ? go->name() : std::string("?"), identity->netId());
}

std::string Object(std::uint32_t netId) { return Format("net id {0}", netId); }

std::string Dropped(std::string_view call, std::string_view object, std::string_view sender, std::string_view reason) {
  return Format("{0} ({1}, from {2}) dropped: {3}", call, object, sender, reason);
}

std::string About(std::string_view text, std::string_view object, std::string_view sender) {
  return Format("{0} ({1}, from {2})", text, object, sender);
}

std::string WrongRole(std::string_view text, std::string_view object, std::string_view sender) {
  return About(text, object, sender);
}

int CountedLine::Take(double now) {
  // With unsaid at 5 and last at 10.0, a call at 10.4 returns 0 and keeps the 5; a call at 11.0
  // returns 5, moves last to 11.0 and leaves unsaid at 0.
  if (unsaid == 0 || now - last < 1.0) return 0;
  last = now;
  return std::exchange(unsaid, 0);
}

}  // namespace engine::netlog
