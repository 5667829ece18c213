/*
 * Turns an object's network role into a pair of server and client flags, a host having both, with
 * the units' shared flags standing in before spawn.
 */
#include "units/framework/UnitViewRole.h"

#include "foundations/Role.h"
#include "units/framework/Unit.h"

namespace UniUnit {

UnitViewRole UnitViewRole::Of(const engine::NetworkIdentity* identity) {
  switch (Role::Of(identity)) {
    case Role::Peer::ServerOnly:
      return {true, false};
    case Role::Peer::Host:
      return {true, true};
    case Role::Peer::ClientOnly:
      return {false, true};
    case Role::Peer::Unspawned:
      break;
  }
  return {Unit::isServerMode, Unit::isClientMode};
}

}  // namespace UniUnit
