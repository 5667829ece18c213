#pragma once
// Class names at run time: the short name of a type (no namespace), as singleton objects,
// configuration documents and log lines use it.

#include <string>
#include <string_view>
#include <typeinfo>

namespace engine {

// Full demangled name of a run-time type, such as "UniUnit::Unit".
std::string DemangledName(const std::type_info& type);

// The name after the last "::" of a demangled name.
std::string_view ShortName(std::string_view fullName);

template <class T>
std::string TypeName() {
  return std::string(ShortName(DemangledName(typeid(T))));
}

}  // namespace engine
