#pragma once
// The component units' documents ("units/{name}.json"), taken in once per unit name and kept
// for the whole run, section by section. Every part of a component unit reads its settings
// from here while the unit assembles. Main thread only.
//
// A document is checked whole before anything is stored: text that is too long, nests too
// deep or is not a JSON object, a missing or mistyped section, or a value that something
// divides by (a maximum, a rate, a duration, a speed) that is not usable is refused with one
// error line naming the unit, the section and the field, and the store keeps what it had.
// A skill or an equipment entry that is not an object, has an empty or repeated name (the first
// of a name is kept) or an unusable value of that kind is skipped with a line that names it;
// the rest of the document is stored.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Event.h"

namespace UniUnit {

class ConfigLoader {
 public:
  // The text of one unit document is at most this long.
  static constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 10;

  // Takes one document in. Empty text is ignored. A refused document stores nothing and raises
  // no event. Otherwise the document is stored under its "unit_name" unless that name is empty
  // or already stored (the first document of a name stays), and onConfigLoaded is raised with
  // the name either way. Returns whether the event was raised.
  static bool LoadUnitConfig(std::string_view config);

  // Whether a document of that unit name is stored.
  static bool IsLoaded(std::string_view unitName);

  // The text of "unit_icon"; none when the unit is not stored.
  static std::optional<std::string> GetUnitIconName(std::string_view unitName);

  // One section of a stored unit, or null when the unit is not stored. The pointer stays valid
  // for the whole run: the store never changes or drops an entry.
  static const nlohmann::json* GetSkin(std::string_view unitName);
  static const nlohmann::json* GetRewardsConfig(std::string_view unitName);
  static const nlohmann::json* GetHPBarConfig(std::string_view unitName);
  static const nlohmann::json* GetDiplomacyConfig(std::string_view unitName);
  static const nlohmann::json* GetAiConfig(std::string_view unitName);
  static const nlohmann::json* GetNavigationConfig(std::string_view unitName);
  static const nlohmann::json* GetAnimationConfig(std::string_view unitName);
  static const nlohmann::json* GetSoundConfig(std::string_view unitName);

  // The "name" of every stored "skills" / "equipments" entry, in document order; empty when the
  // unit is not stored.
  static std::vector<std::string> GetSkillNames(std::string_view unitName);
  static std::vector<std::string> GetEquipmentNames(std::string_view unitName);

  // The entry of that name, or null. A stored unit without it writes the information line
  // `No "{name}" skill data for unit "{unit}"` (or "equipment data").
  static const nlohmann::json* GetSkillConfig(std::string_view unitName, std::string_view skillName);
  static const nlohmann::json* GetEquipmentConfig(std::string_view unitName, std::string_view equipmentName);

  // {fieldName: value} of one field of `obj`; a scalar that is not a string is kept as its JSON
  // text, so a numeric icon becomes the text of the number. Null when `obj` lacks the field.
  static nlohmann::json GetSubJson(const nlohmann::json& obj, std::string_view fieldName);

  static void SendConfigLoaded(const std::string& unitName);
  // Raised with the unit name after each document has been taken in.
  static engine::Event<const std::string&>& onConfigLoaded();

 private:
  using Sections = std::map<std::string, nlohmann::json, std::less<>>;
  static std::map<std::string, Sections, std::less<>>& Store();
  static const nlohmann::json* Section(std::string_view unitName, std::string_view section);
  static const nlohmann::json* Entry(std::string_view unitName, std::string_view list, std::string_view name,
                                     std::string_view what);
  static std::vector<std::string> Names(std::string_view unitName, std::string_view list);
};

}  // namespace UniUnit
