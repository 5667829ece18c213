/*
 * Turns a JSON list of resource paths into a catalogue object, resolving each path through
 * Resources while parsing. The registered loader reads the file's text and passes it to FromJson,
 * which needs no file of its own. A fault in the document as a whole gives null, while a bad entry
 * costs only itself. The weapon definitions' loader must therefore be registered before the first
 * catalogue is loaded.
 */
#include "economy/ShopDataFile.h"

#include <optional>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"

std::shared_ptr<ShopData> ShopDataFile::FromJson(std::string_view text, std::string_view name) {
  std::string error;
  const std::optional<nlohmann::json> document = engine::JsonUtility::Parse(text, name, &error);
  if (!document) {
    engine::Debug::LogError(engine::Format("Weapon catalogue {0} can't be read ({1}); no catalogue", name, error));
    return nullptr;
  }
  auto entries = document->is_object() ? document->find("AllWeapons") : nlohmann::json::const_iterator();
  // The object test comes first, so the default iterator of a non-object document is never
  // compared.
  if (!document->is_object() || entries == document->end() || !entries->is_array()) {
    engine::Debug::LogError(
        engine::Format("Weapon catalogue {0} is not a JSON object with an \"AllWeapons\" array; no catalogue", name));
    return nullptr;
  }
  auto catalogue = std::make_shared<ShopData>();
  catalogue->SetName(std::string(name));
  int index = 0;
  for (const nlohmann::json& entry : *entries) {
    WeaponSettings* weapon =
        entry.is_string() ? engine::Resources::Load<WeaponSettings>(entry.get<std::string>()) : nullptr;
    if (weapon != nullptr) {
      catalogue->AllWeapons.emplace_back(weapon);
    } else {
      engine::Debug::LogError(
          engine::Format("Weapon catalogue {0}: entry {1} ({2}) names no weapon definition; left out", name,
                         static_cast<long long>(index), entry.dump()));
    }
    // The index counts rejected entries too, so the error line gives the zero-based place in the
    // document: in ["A", 5, "B"] the 5 is reported as entry 1.
    ++index;
  }
  return catalogue;
}

void ShopDataFile::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(
      ".shopdata", [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
        std::optional<std::string> text = engine::Files::ReadAllText(file);
        if (!text) {
          engine::Debug::LogError(engine::Format("Weapon catalogue {0} can't be read; no catalogue", file.string()));
          return nullptr;
        }
        // The stem becomes the catalogue's name: "ShopData.shopdata" gives "ShopData".
        return FromJson(*text, file.stem().string());
      });
}
