/*
 * Turns runtime type information into readable names and trims their qualifiers.
 */
#include "platform/core/TypeName.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

namespace engine {

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates with malloc, hence std::free; on failure the raw name is returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return (status == 0 && name) ? std::string(name.get()) : std::string(type.name());
}

std::string_view ShortName(std::string_view fullName) {
  // Template arguments may contain "::" too; only look before the first '<'.
  std::string_view head = fullName.substr(0, fullName.find('<'));
  // "a::Box<b::Item>" gives "Box<b::Item>", a view into the caller's characters.
  auto pos = head.rfind("::");
  return pos == std::string_view::npos ? fullName : fullName.substr(pos + 2);
}

}  // namespace engine
