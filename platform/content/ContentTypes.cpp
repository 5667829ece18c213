/*
 * Keeps two registries that map type names to function pointers, one for components and one for
 * data assets. Registration fills them through AddEntry, and the lookups go through FindEntry.
 * Exceptions derived from std::exception that a type throws over its JSON fields are caught here
 * and become an error text or a log line.
 */
#include "platform/content/ContentTypes.h"

#include <map>

#include "platform/core/Debug.h"
#include "platform/core/TypeName.h"

namespace engine {
namespace {

// Each Entry type gets its own table, so a component and a data asset may share a name. The table
// is built on first use, so registering from a static initializer works too. std::less<> allows
// lookup by string_view without making a string.
template <class Entry>
std::map<std::string, Entry, std::less<>>& Table() {
  static std::map<std::string, Entry, std::less<>> table;
  return table;
}

template <class Entry>
void AddEntry(const char* kind, std::string name, Entry entry) {
  auto& table = Table<Entry>();
  auto it = table.find(name);
  if (it != table.end()) {
    // Compares the type_info objects, not their addresses, which may differ for one type.
    if (*it->second.type == *entry.type) return;
    Debug::LogWarning(Format("{0} type \"{1}\" was {2}, now {3}", kind, name, DemangledName(*it->second.type),
                             DemangledName(*entry.type)));
  }
  table.insert_or_assign(std::move(name), std::move(entry));
}

// The pointer stays valid while other names are registered, since map nodes do not move.
template <class Entry>
const Entry* FindEntry(std::string_view name) {
  auto& table = Table<Entry>();
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

bool SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

}  // namespace

void ComponentTypes::Add(std::string name, Entry entry) { AddEntry("Component", std::move(name), std::move(entry)); }

bool ComponentTypes::IsRegistered(std::string_view name) { return FindEntry<Entry>(name) != nullptr; }

bool ComponentTypes::CheckFields(std::string_view name, const nlohmann::json& fields, std::string* error) {
  const Entry* entry = FindEntry<Entry>(name);
  if (entry == nullptr) return SetError(error, Format("component type \"{0}\" is not registered", name));
  try {
    // Sets the fields on a temporary instance, so no game object is touched.
    entry->probe(fields);
    return true;
  } catch (const std::exception& e) {
    return SetError(error, Format("fields of component \"{0}\": {1}", name, e.what()));
  }
}

Component* ComponentTypes::AddTo(GameObject& object, std::string_view name, const nlohmann::json& fields) {
  const Entry* entry = FindEntry<Entry>(name);
  if (entry == nullptr) {
    Debug::LogError(Format("Component type \"{0}\" is not registered", name), &object);
    return nullptr;
  }
  // The component is added before its fields are applied, so when they fail it stays on the object
  // and is still returned. Null therefore does not signal bad fields.
  Component* component = entry->add(object);
  try {
    entry->apply(*component, fields);
  } catch (const std::exception& e) {
    Debug::LogError(Format("Fields of component \"{0}\" not set: {1}", name, e.what()), &object);
  }
  return component;
}

void DataAssetTypes::Add(std::string name, Entry entry) { AddEntry("Data asset", std::move(name), std::move(entry)); }

bool DataAssetTypes::IsRegistered(std::string_view name) { return FindEntry<Entry>(name) != nullptr; }

std::shared_ptr<Object> DataAssetTypes::Create(std::string_view name, const nlohmann::json& fields,
                                               std::string* error) {
  const Entry* entry = FindEntry<Entry>(name);
  if (entry == nullptr) {
    SetError(error, Format("data asset type \"{0}\" is not registered", name));
    return nullptr;
  }
  try {
    // If reading the fields throws, the half-filled asset is released with its shared_ptr and the
    // caller gets only the reason.
    return entry->make(fields);
  } catch (const std::exception& e) {
    SetError(error, Format("fields of data asset \"{0}\": {1}", name, e.what()));
    return nullptr;
  }
}

}  // namespace engine
