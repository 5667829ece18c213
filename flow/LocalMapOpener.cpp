/*
 * Reads the opening order of maps from a text resource and opens maps in that order, storing the
 * result in the player preferences. The caller owns the set of opened maps; OpenNextMap adds to it
 * and saves it whole. Price is read and written with an iteration but has no part in the choice.
 */
#include "flow/LocalMapOpener.h"

#include <nlohmann/json.hpp>

#include "platform/core/Debug.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/TextAsset.h"

using engine::Debug;
using engine::Format;

void to_json(nlohmann::json& json, const LocalMapOpener::Iteration& iteration) {
  json = {{"Price", iteration.Price}, {"Scenes", iteration.Scenes}};
}

void from_json(const nlohmann::json& json, LocalMapOpener::Iteration& iteration) {
  if (!json.is_object()) throw nlohmann::json::type_error::create(302, "expected an object for Iteration", &json);
  if (auto price = json.find("Price"); price != json.end()) price->get_to(iteration.Price);
  // The list is cleared first, so a missing or null "Scenes" leaves it empty, while a missing
  // "Price" keeps the value already in the record.
  iteration.Scenes.clear();
  if (auto scenes = json.find("Scenes"); scenes != json.end() && !scenes->is_null()) scenes->get_to(iteration.Scenes);
}

std::optional<LocalMapOpener> LocalMapOpener::LoadFromResource() {
  auto* text = engine::Resources::Load<engine::TextAsset>(ResourceName);
  if (text == nullptr) {
    Debug::LogWarning(Format("LocalMapOpener: no text resource {0}", ResourceName));
    return std::nullopt;
  }
  std::string error;
  std::optional<LocalMapOpener> opener = engine::JsonUtility::FromJson<LocalMapOpener>(text->text(), &error);
  if (!opener) Debug::LogWarning(Format("LocalMapOpener: {0} is unreadable: {1}", ResourceName, error));
  return opener;
}

void LocalMapOpener::SaveLocalOpenedMap(const std::set<std::string>& openedMaps) {
  nlohmann::json scenes = nlohmann::json::array();
  // The set is ordered, so the saved names are sorted and free of duplicates.
  for (const std::string& scene : openedMaps) scenes.push_back(scene);
  engine::PlayerPrefs::SetString(PreferenceKey, scenes.dump());
}

void LocalMapOpener::ClearLocalOpenedMap() { engine::PlayerPrefs::DeleteKey(PreferenceKey); }

void LocalMapOpener::OpenNextMap(std::set<std::string>& openedMaps) const {
  // With iterations {A, B} and {C, D}, an empty set first gains A and B together, the next call
  // adds C and the one after it D. If only B was open, A is still missing, so the whole first
  // iteration is inserted and B stays as it was.
  if (!Iterations.empty() && !Iterations.front().Scenes.empty()) {
    const std::string& first = Iterations.front().Scenes.front();
    if (!first.empty() && !openedMaps.contains(first)) {
      openedMaps.insert(Iterations.front().Scenes.begin(), Iterations.front().Scenes.end());
      SaveLocalOpenedMap(openedMaps);
      return;
    }
  }
  // When every listed scene is open, the loops end without a change and nothing is saved.
  for (const Iteration& iteration : Iterations) {
    for (const std::string& scene : iteration.Scenes) {
      if (openedMaps.contains(scene)) continue;
      openedMaps.insert(scene);
      SaveLocalOpenedMap(openedMaps);
      return;
    }
  }
}
