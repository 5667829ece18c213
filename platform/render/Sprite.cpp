/*
 * Turns JSON text into sprites and atlases and registers that with Resources by file extension. A
 * file goes through LoadFile, which reads it and takes the name from its path, to FromJson or
 * SpriteFromJson. Both use ParseDocument for the outer object, ReadTexture for the image name and
 * ReadSprite for the rectangle and pivot. ReadTexture and ReadSprite only hand back a reason for a
 * failure, which their callers log, while ParseDocument logs its own.
 */
#include "platform/render/Sprite.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/core/Debug.h"
#include "platform/core/DocumentLog.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"

namespace engine {
namespace {

// Rect and pivot values are screen-sized numbers; anything beyond this is a broken document.
constexpr float kMaxCoordinate = 1.0e6f;

// An empty result makes ReadSprite refuse the sprite, with the same message as for a list of the
// wrong length.
std::optional<float> Coordinate(const nlohmann::json& value) {
  return JsonUtility::NumberInRange<float>(value, -kMaxCoordinate, kMaxCoordinate);
}

// The sprite described by `entry`, or none with the reason in `error`.
std::shared_ptr<Sprite> ReadSprite(const nlohmann::json& entry, std::string name, const std::string& texture,
                                   std::string& error) {
  if (!entry.is_object()) {
    error = "not an object";
    return nullptr;
  }
  auto rectField = entry.find("rect");
  // The end() test has to come first, because the iterator may not be read when the field is
  // absent.
  if (rectField == entry.end() || !rectField->is_array() || rectField->size() != 4) {
    error = "\"rect\" is not four numbers";
    return nullptr;
  }
  float r[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    std::optional<float> value = Coordinate((*rectField)[i]);
    if (!value) {
      error = "\"rect\" is not four numbers";
      return nullptr;
    }
    r[i] = *value;
  }
  // A size of zero passes, and x and y may be negative.
  if (r[2] < 0.f || r[3] < 0.f) {
    error = "\"rect\" has a negative size";
    return nullptr;
  }
  Vector2 pivot{0.5f, 0.5f};
  // Only an absent pivot keeps the centre default. One that is present but wrong, such as [0.5],
  // leaves px and py unset and refuses the sprite. Values outside 0 to 1 are accepted.
  if (auto pivotField = entry.find("pivot"); pivotField != entry.end()) {
    std::optional<float> px, py;
    if (pivotField->is_array() && pivotField->size() == 2) {
      px = Coordinate((*pivotField)[0]);
      py = Coordinate((*pivotField)[1]);
    }
    if (!px || !py) {
      error = "\"pivot\" is not two numbers";
      return nullptr;
    }
    pivot = {*px, *py};
  }
  return std::make_shared<Sprite>(std::move(name), texture, Rect{r[0], r[1], r[2], r[3]}, pivot);
}

// An absent "texture" gives an empty text and counts as success. Nullopt means a field of the
// wrong type, and `error` is then set; FromJson relies on that pairing.
std::optional<std::string> ReadTexture(const nlohmann::json& document, std::string& error) {
  auto field = document.find("texture");
  if (field == document.end()) return std::string();
  if (!field->is_string()) {
    error = "\"texture\" is not a text";
    return std::nullopt;
  }
  return field->get<std::string>();
}

// Hands back nothing but a JSON object, so callers can look up fields without testing the type
// again. A refusal is already logged when this returns, so callers just return null.
std::optional<nlohmann::json> ParseDocument(std::string_view text, std::string_view source, const char* what) {
  // Parse names the document in its reason.
  std::string error;
  std::optional<nlohmann::json> document = JsonUtility::Parse(text, source, &error);
  if (document && !document->is_object()) {
    error = std::string(source) + ": not a JSON object";
    document.reset();
  }
  if (!document) Debug::LogError(Format("{0} refused: {1}", what, error));  // the reason names the file
  return document;
}

std::shared_ptr<Object> LoadFile(const std::filesystem::path& file, bool atlas) {
  std::optional<std::string> text = Files::ReadAllText(file);
  std::string source = file.string();
  if (!text) {
    Debug::LogError(Format("{0} {1} could not be read", atlas ? "Sprite atlas" : "Sprite", source));
    return nullptr;
  }
  // The name drops the folder and the last extension, so UI/Coin.sprite gives "Coin", while
  // `source` keeps the whole path for log lines.
  std::string name = file.stem().string();
  if (atlas) return SpriteAtlas::FromJson(*text, name, source);
  return SpriteAtlas::SpriteFromJson(*text, name, source);
}

}  // namespace

// Compares names in list order and returns the first match. Add calls this for each new sprite, so
// building an atlas of n sprites takes on the order of n squared comparisons.
std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
  for (const auto& sprite : _sprites) {
    if (sprite->name() == name) return sprite;
  }
  return nullptr;
}

bool SpriteAtlas::Add(std::shared_ptr<Sprite> sprite) {
  // The null test comes first because the name is read from the sprite.
  if (sprite == nullptr || GetSprite(sprite->name()) != nullptr) return false;
  _sprites.push_back(std::move(sprite));
  return true;
}

void SpriteAtlas::RegisterFileLoaders() {
  Resources::RegisterFileLoader(".atlas", [](const std::filesystem::path& file) { return LoadFile(file, true); });
  Resources::RegisterFileLoader(".sprite", [](const std::filesystem::path& file) { return LoadFile(file, false); });
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::FromJson(std::string_view text, std::string_view name,
                                                   std::string_view source) {
  std::optional<nlohmann::json> document = ParseDocument(text, source, "Sprite atlas");
  if (!document) return nullptr;
  std::string error;
  std::optional<std::string> texture = ReadTexture(*document, error);
  auto spritesField = document->find("sprites");
  // Skipped when the texture was refused, so that the first reason is kept. Each failure leaves a
  // text in `error`, which is why *texture and *spritesField can be used once the check below has
  // passed.
  if (texture && (spritesField == document->end() || !spritesField->is_array())) error = "\"sprites\" is not a list";
  if (!error.empty()) {
    Debug::LogError(Format("Sprite atlas {0} refused: {1}", source, error));
    return nullptr;
  }
  auto atlas = std::make_shared<SpriteAtlas>(std::string(name));
  DocumentLog log(Format("Sprite atlas {0}", source));
  std::size_t index = 0;
  // A bad entry costs only itself: the atlas is returned even when no entry could be used.
  for (const nlohmann::json& entry : *spritesField) {
    std::string entryError;
    auto nameField = entry.is_object() ? entry.find("name") : entry.end();
    std::shared_ptr<Sprite> sprite;
    if (!entry.is_object()) {
      entryError = "not an object";
    } else if (nameField == entry.end() || !nameField->is_string() || nameField->get<std::string>().empty()) {
      entryError = "no \"name\"";
    } else {
      sprite = ReadSprite(entry, nameField->get<std::string>(), *texture, entryError);
      // Add receives a copy of the pointer, so the name can still be read for the message after a
      // refusal.
      if (sprite != nullptr && !atlas->Add(sprite)) entryError = "the name \"" + sprite->name() + "\" is taken";
    }
    if (!entryError.empty()) {
      log.Error(Format("sprite {0} left out: {1}", index, entryError));
    }
    // Counts the entries left out as well, so the number in a log line is the entry's zero-based
    // place in the document's list.
    ++index;
  }
  return atlas;
}

std::shared_ptr<Sprite> SpriteAtlas::SpriteFromJson(std::string_view text, std::string_view name,
                                                    std::string_view source) {
  std::optional<nlohmann::json> document = ParseDocument(text, source, "Sprite");
  if (!document) return nullptr;
  std::string error;
  std::optional<std::string> texture = ReadTexture(*document, error);
  std::shared_ptr<Sprite> sprite;
  // When the texture was refused, `error` already holds the reason. The sprite takes the name
  // passed in; a "name" field in the document is not read.
  if (texture) sprite = ReadSprite(*document, std::string(name), *texture, error);
  if (sprite == nullptr) Debug::LogError(Format("Sprite {0} refused: {1}", source, error));
  return sprite;
}

}  // namespace engine
