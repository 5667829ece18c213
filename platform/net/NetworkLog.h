#pragma once
// The shape of the layer's log lines about a message it drops: one line naming the call, the
// object, the sender and the reason.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class NetworkIdentity;

namespace netlog {
// "'Avatar(Clone)' net id 3"
std::string Object(const NetworkIdentity* identity);
std::string Object(std::uint32_t netId);
// "<call> (<object>, from <sender>) dropped: <reason>"
std::string Dropped(std::string_view call, std::string_view object, std::string_view sender, std::string_view reason);
// "<text> (<object>, from <sender>)": a line about what a peer sent.
std::string About(std::string_view text, std::string_view object, std::string_view sender);
// The system's own wrong-role text, then the object and the sender.
std::string WrongRole(std::string_view text, std::string_view object, std::string_view sender);

// The lines about what a flood costs are said at most once a second, each with the count since
// the last one, so that the flood does not flood the log too.
struct CountedLine {
  int unsaid = 0;
  double last = -1e9;  // seconds
  // The count to say at `now`; 0 while there is none or the last line is less than a second old.
  int Take(double now);
};
}  // namespace netlog

}  // namespace engine
