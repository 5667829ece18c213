#pragma once
// The declarative form of a game object in a bundle: name, tag, layer, active flag, local pose,
// components by registered type name with their JSON fields, and children. Object templates
// and scenes are made from it. The JSON form is in AssetBundleFormat.md.
//
// Parse checks the shape only (no type lookups), so the bundle tool can check content without
// the game's types; CheckTypes checks the component types and their fields against
// ComponentTypes; the Build functions then cannot fail.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"

namespace engine {

class GameObject;
class Scene;
class Transform;

struct ComponentDescription {
  std::string type;
  nlohmann::json fields = nlohmann::json::object();
};

struct ObjectDescription {
  // Nesting deeper than this is refused, so a hostile file cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;

  std::string name;  // "GameObject" when the document names none (a template: the asset name)
  std::string tag = "Untagged";
  int layer = 0;  // 0 to 31
  bool active = true;
  Vector3 position{0.f};
  Vector3 rotation{0.f};  // Euler angles in degrees
  Vector3 scale{1.f};
  std::vector<ComponentDescription> components;
  std::vector<ObjectDescription> children;

  // None with the reason (and the path of the faulty object) in `error`.
  static std::optional<ObjectDescription> Parse(const nlohmann::json& document, std::string* error,
                                                const std::string& defaultName = "GameObject");
  bool CheckTypes(std::string* error) const;

  // A new object template (the description's tree, never live).
  GameObject* BuildTemplate() const;
  // New live objects: at the root of the scene being loaded (else the active scene), or under
  // `parent`. Components get their fields before Awake.
  GameObject* Build(Transform* parent = nullptr) const;
};

// A data asset: a registered type name (DataAssetTypes) and the fields of its JSON form.
struct DataAssetDescription {
  std::string type;
  nlohmann::json fields = nlohmann::json::object();

  static std::optional<DataAssetDescription> Parse(const nlohmann::json& document, std::string* error);
  nlohmann::json ToJson() const { return {{"type", type}, {"fields", fields}}; }
};

struct SceneDescription {
  std::vector<ObjectDescription> roots;

  static std::optional<SceneDescription> Parse(const nlohmann::json& document, std::string* error);
  bool CheckTypes(std::string* error) const;
  // The roots, in order, into the scene being loaded.
  void Build() const;
};

}  // namespace engine
