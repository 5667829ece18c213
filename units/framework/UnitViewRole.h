#pragma once
// What this peer is for one networked object, as the view parts see it when they are set up: the
// object's own network role once it is spawned, else the units' shared role flags. The view parts
// decide from it once, at their set-up, so no frame asks for the role again.

namespace engine {
class NetworkIdentity;
}

namespace UniUnit {

struct UnitViewRole {
  bool server = false;
  bool client = false;

  // Server without a client: nobody looks at anything here.
  bool dedicatedServer() const { return server && !client; }
  // A client that is not also the server: it never applies damage itself.
  bool clientOnly() const { return client && !server; }

  // The identity's role when it is spawned on this peer; otherwise Unit::isServerMode and
  // Unit::isClientMode (an object that is not spawned, such as an effect).
  static UnitViewRole Of(const engine::NetworkIdentity* identity);
};

}  // namespace UniUnit
