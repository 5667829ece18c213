#pragma once
// Records and components to and from JSON by field name, on nlohmann::json.
//
// Declare the fields once, inside the class:
//   struct FirstConfig {
//     bool NeedUpdate = false;
//     std::string DLCVersion;
//     TARNBY_JSON_FIELDS(FirstConfig, NeedUpdate, DLCVersion)
//   };
// Reading a document sets only the fields it names; the others keep their values (a new
// record keeps its defaults, an existing one what it had). Keys without a field are ignored.
// A value of the wrong type, or a number its field cannot hold (an int beyond the int range,
// a float beyond the float range or not finite), fails the whole read before any field is
// changed.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/core/Debug.h"

namespace engine {

// Implemented by components whose fields a configuration document may overwrite.
class JsonOverwritable {
 public:
  virtual ~JsonOverwritable() = default;
  // Throws nlohmann::json::exception when a named field has a value of the wrong type;
  // nothing is changed then.
  virtual void OverwriteFromJson(const nlohmann::json& document) = 0;
};

class JsonUtility {
 public:
  // Documents from outside nest at most this many arrays and objects deep. Copying, comparing
  // and writing a value recurse once per level, so a deeper one could exhaust the stack.
  static constexpr std::size_t kMaxDepth = 256;
  // The text of a document from outside is at most this long unless its reader says otherwise.
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{4} << 20;

  // The document in `text`; none, with "<documentName>: <reason>" in `error`, when the text is
  // longer than `maxBytes`, nests deeper than kMaxDepth or is not JSON. Every document from
  // outside is read through here; the parse itself never recurses.
  static std::optional<nlohmann::json> Parse(std::string_view text, std::string_view documentName,
                                             std::string* error = nullptr, std::size_t maxBytes = kDefaultMaxBytes);
  // The same checks, and that the document is a JSON object, without building it: for text that
  // is parsed later, when it is needed.
  static bool CheckObject(std::string_view text, std::string_view documentName, std::string* error = nullptr,
                          std::size_t maxBytes = kDefaultMaxBytes);

  // The record read from `text`; none (with the reason in `error`) when the text is not a JSON
  // object of the record's shape, or is refused by Parse. A JSON null counts as none too.
  template <class T>
  static std::optional<T> FromJson(std::string_view text, std::string* error = nullptr) {
    std::optional<nlohmann::json> document = ParseObject(text, error);
    if (!document) return std::nullopt;
    try {
      T record{};
      from_json(*document, record);
      return record;
    } catch (const nlohmann::json::exception& e) {
      if (error != nullptr) *error = e.what();
      return std::nullopt;
    }
  }

  template <class T>
  static std::string ToJson(const T& record, bool prettyPrint = false) {
    nlohmann::json document;
    to_json(document, record);
    return document.dump(prettyPrint ? 4 : -1);
  }

  // The number in `value` as T when it lies in [min, max] (by default the whole range of T);
  // none when it is not a number, lies outside, or is not finite. An integer field takes the
  // whole part of a fractional number.
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) static std::optional<T> NumberInRange(
      const nlohmann::json& value, T min = std::numeric_limits<T>::lowest(), T max = std::numeric_limits<T>::max()) {
    long double number = 0;
    if (value.is_number_unsigned()) {
      number = static_cast<long double>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
      number = static_cast<long double>(value.get<std::int64_t>());
    } else if (value.is_number_float()) {
      number = static_cast<long double>(value.get<double>());
      if (!std::isfinite(number)) return std::nullopt;
      if constexpr (std::is_integral_v<T>) number = std::trunc(number);
    } else {
      return std::nullopt;
    }
    if (!(number >= static_cast<long double>(min) && number <= static_cast<long double>(max))) return std::nullopt;
    return static_cast<T>(number);
  }

  // Overwrites the fields of `target` that `text` names. An empty text changes nothing and
  // succeeds; text that is not a JSON object (or is refused by Parse), or a value of the wrong
  // type, changes nothing and fails with the reason in `error`.
  static bool FromJsonOverwrite(std::string_view text, JsonOverwritable& target, std::string* error = nullptr);

 private:
  // The object in `text`, as Parse reads it; none with the reason ("not a JSON object", with
  // Parse's reason when it refused the text, or "the document is null") otherwise.
  static std::optional<nlohmann::json> ParseObject(std::string_view text, std::string* error);
};

namespace detail {
template <class Field>
void CheckJsonField(const nlohmann::json& document, const char* name) {
  auto it = document.find(name);
  if (it == document.end()) return;
  using Value = std::decay_t<Field>;
  if constexpr (std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>) {
    if (it->is_number() && !JsonUtility::NumberInRange<Value>(*it)) {
      throw nlohmann::json::out_of_range::create(406, std::string("the value of ") + name + " is out of range", &*it);
    }
  }
  (void)it->template get<Value>();
}
}  // namespace detail

}  // namespace engine

#define TARNBY_JSON_CHECK_FIELD(field) \
  ::engine::detail::CheckJsonField<decltype(nlohmann_json_t.field)>(nlohmann_json_j, #field);
#define TARNBY_JSON_SET_FIELD(field) \
  if (auto it = nlohmann_json_j.find(#field); it != nlohmann_json_j.end()) it->get_to(nlohmann_json_t.field);

// Defines to_json and from_json (set only the named fields, all or none) for a class.
#define TARNBY_JSON_FIELDS(Type, ...)                                                                   \
  friend void to_json(nlohmann::json& nlohmann_json_j, const Type& nlohmann_json_t) {                   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                            \
  }                                                                                                     \
  friend void from_json(const nlohmann::json& nlohmann_json_j, Type& nlohmann_json_t) {                 \
    if (!nlohmann_json_j.is_object()) {                                                                 \
      throw nlohmann::json::type_error::create(302, "expected an object for " #Type, &nlohmann_json_j); \
    }                                                                                                   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TARNBY_JSON_CHECK_FIELD, __VA_ARGS__))                     \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TARNBY_JSON_SET_FIELD, __VA_ARGS__))                       \
  }

// For a component: its fields by name, and the overwrite a configuration document applies.
#define TARNBY_JSON_COMPONENT_FIELDS(Type, ...) \
  TARNBY_JSON_FIELDS(Type, __VA_ARGS__)         \
  void OverwriteFromJson(const nlohmann::json& document) override { from_json(document, *this); }
