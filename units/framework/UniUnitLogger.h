#pragma once
// The component units' set-up steps report through this one line writer.

#include <string_view>

#include "platform/core/Debug.h"

namespace UniUnit {

struct UniUnitLogger {
  static void Log(std::string_view message) { engine::Debug::Log(std::string(message)); }
};

}  // namespace UniUnit
