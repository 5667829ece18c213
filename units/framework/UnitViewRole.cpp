#include "units/framework/UnitViewRole.h"

#include "platform/net/NetworkIdentity.h"
#include "units/framework/Unit.h"

namespace UniUnit {

UnitViewRole UnitViewRole::Of(const engine::NetworkIdentity* identity) {
  if (identity != nullptr && (identity->isServer() || identity->isClient())) {
    return {identity->isServer(), identity->isClient()};
  }
  return {Unit::isServerMode, Unit::isClientMode};
}

}  // namespace UniUnit
