#pragma once
// Registered type names by which bundles name the components of object templates and scenes,
// and the types of data assets:
//
//   engine::ComponentTypes::Register<Weapon>("Weapon");        // fields: TARNBY_JSON_COMPONENT_FIELDS
//   engine::DataAssetTypes::Register<WeaponStats>("WeaponStats");  // fields: TARNBY_JSON_FIELDS
//
// Registering a name again with the same type does nothing; with another type it replaces the
// old one (logged). Main thread only.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"

namespace engine {

class ComponentTypes {
 public:
  template <class T>
  requires std::is_base_of_v<Component, T> && std::is_default_constructible_v<T> && std::is_copy_constructible_v<T> &&
      (!std::is_same_v<T, Transform>)
      // Copyable, so that an instance of a template keeps the template's field values.
      static void Register(std::string name) {
    Entry entry;
    entry.type = &typeid(T);
    entry.add = [](GameObject& object) -> Component* { return object.AddComponent<T>(); };
    entry.apply = [](Component& component, const nlohmann::json& fields) {
      ApplyFields(static_cast<T&>(component), fields);
    };
    entry.probe = [](const nlohmann::json& fields) {
      T probe;
      ApplyFields(probe, fields);
    };
    Add(std::move(name), std::move(entry));
  }

  static bool IsRegistered(std::string_view name);
  // False with the reason when the name is not registered or the fields do not fit the type.
  static bool CheckFields(std::string_view name, const nlohmann::json& fields, std::string* error);
  // Adds the component to `object` and sets its fields; call CheckFields first (a fault here is
  // logged and leaves the component with its defaults).
  static Component* AddTo(GameObject& object, std::string_view name, const nlohmann::json& fields);

 private:
  struct Entry {
    const std::type_info* type = nullptr;
    Component* (*add)(GameObject&) = nullptr;
    void (*apply)(Component&, const nlohmann::json&) = nullptr;
    void (*probe)(const nlohmann::json&) = nullptr;  // throws when the fields do not fit
  };

  template <class T>
  static void ApplyFields(T& component, const nlohmann::json& fields) {
    if constexpr (std::is_base_of_v<JsonOverwritable, T>) {
      component.OverwriteFromJson(fields);
    } else if (!fields.is_object() || !fields.empty()) {
      throw std::invalid_argument("the type has no fields");
    }
  }
  static void Add(std::string name, Entry entry);
};

class DataAssetTypes {
 public:
  template <class T>
  requires std::is_base_of_v<Object, T> && std::is_default_constructible_v<T>
  static void Register(std::string name) {
    Entry entry;
    entry.type = &typeid(T);
    entry.make = [](const nlohmann::json& fields) -> std::shared_ptr<Object> {
      auto asset = std::make_shared<T>();
      from_json(fields, *asset);
      return asset;
    };
    Add(std::move(name), std::move(entry));
  }

  static bool IsRegistered(std::string_view name);
  // A new asset of the registered type with its fields read from `fields` (all or none);
  // null with the reason when the name is unknown or the fields do not fit.
  static std::shared_ptr<Object> Create(std::string_view name, const nlohmann::json& fields, std::string* error);

 private:
  struct Entry {
    const std::type_info* type = nullptr;
    std::shared_ptr<Object> (*make)(const nlohmann::json&) = nullptr;  // throws when the fields do not fit
  };
  static void Add(std::string name, Entry entry);
};

}  // namespace engine
