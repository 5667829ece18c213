/*
 * Turns JSON documents into plain description structs, and those structs into game objects. Data
 * takes three steps: the Parse functions check the shape and copy values over the defaults,
 * CheckTypes walks the finished tree and asks ComponentTypes about each component, and the build
 * functions create a root, fill it with Apply and descend with BuildChildren. The first two steps
 * stop at the first problem, write its reason through Fail and pass false or an empty optional up
 * to the caller. CheckTypes belongs before a build, because building hands types and fields to
 * ComponentTypes without checking them here.
 */
#include "platform/content/ObjectDescription.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/content/ContentTypes.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"

namespace engine {
namespace {

// The keys ParseObject accepts. It tests against this list before reading anything, so a new key
// must be added here as well as read there.
constexpr std::array<const char*, 9> kObjectKeys = {"name",     "tag",   "layer",      "active",  "position",
                                                    "rotation", "scale", "components", "children"};

// Returns false in every case, so a caller can report and leave in one statement. A null `error`
// drops the text. With `where` "Root/Arm" the message reads "Root/Arm: reason".
bool Fail(std::string* error, const std::string& where, std::string_view reason) {
  if (error != nullptr) *error = where.empty() ? std::string(reason) : Format("{0}: {1}", where, reason);
  return false;
}

std::optional<Vector3> ReadVector(const nlohmann::json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  Vector3 v{0.f};
  for (int i = 0; i < 3; ++i) {
    if (!value[i].is_number()) return std::nullopt;
    v[i] = value[i].get<float>();
    // Tested after the narrowing to float: 1e300 is finite as a double but does not fit a float.
    if (!std::isfinite(v[i])) return std::nullopt;
  }
  return v;
}

// True when `value` nests deeper than JsonUtility::kMaxDepth; walked without recursion, so a
// value built in code is measured as safely as one parsed from text.
bool NestsTooDeep(const nlohmann::json& value) {
  // Each entry pairs a value with the number of containers around it; the outermost value has 0.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    // Only containers reach this test, so scalars never add a level. If the limit were 2, [[1]]
    // would pass, while [[[]]] would fail at its innermost array, which has depth 2.
    if (depth == JsonUtility::kMaxDepth) return true;
    for (const nlohmann::json& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

// The fields are copied into the description, and copying recurses once per level: within the
// depth limit that is safe.
bool CheckFieldsDepth(const nlohmann::json& fields, std::string* error, const std::string& where,
                      std::string_view owner) {
  if (!NestsTooDeep(fields)) return true;
  return Fail(error, where, Format("the fields of \"{0}\" nest deeper than {1} levels", owner, JsonUtility::kMaxDepth));
}

// A component without "fields" keeps the empty object that `out` starts with. After a failure
// `out` may be half filled, so the caller must drop it.
bool ParseComponent(const nlohmann::json& document, ComponentDescription& out, std::string* error,
                    const std::string& where) {
  if (!document.is_object()) return Fail(error, where, "a component must be an object");
  for (const auto& [key, value] : document.items()) {
    if (key != "type" && key != "fields") return Fail(error, where, Format("unknown component key \"{0}\"", key));
  }
  auto type = document.find("type");
  // The order of these tests matters: the iterator must be valid before it is followed, and
  // get_ref throws when the value is not a string.
  if (type == document.end() || !type->is_string() || type->get_ref<const std::string&>().empty()) {
    return Fail(error, where, "a component needs a \"type\" name");
  }
  out.type = type->get<std::string>();
  if (auto fields = document.find("fields"); fields != document.end()) {
    if (!fields->is_object()) return Fail(error, where, Format("the fields of \"{0}\" must be an object", out.type));
    if (!CheckFieldsDepth(*fields, error, where, out.type)) return false;
    out.fields = *fields;
  }
  return true;
}

// `out` arrives with its name preset, which stays if the document has none. `where` is the
// parent's path, taken by value because this object's name is appended to it. The root has depth
// 0, so a child at depth 64 is still accepted and one at 65 is refused.
bool ParseObject(const nlohmann::json& document, ObjectDescription& out, std::string* error, std::string where,
                 int depth) {
  if (depth > ObjectDescription::kMaxDepth) {
    return Fail(error, where, Format("objects nest deeper than {0} levels", ObjectDescription::kMaxDepth));
  }
  if (!document.is_object()) return Fail(error, where, "an object description must be a JSON object");
  for (const auto& [key, value] : document.items()) {
    if (std::find_if(kObjectKeys.begin(), kObjectKeys.end(), [&](const char* k) { return key == k; }) ==
        kObjectKeys.end()) {
      return Fail(error, where, Format("unknown key \"{0}\"", key));
    }
  }
  // Read before the other values because the name completes the path in their messages. A faulty
  // "name" is itself reported under the parent's path.
  if (auto it = document.find("name"); it != document.end()) {
    if (!it->is_string()) return Fail(error, where, "\"name\" must be a string");
    out.name = it->get<std::string>();
  }
  where = where.empty() ? out.name : where + "/" + out.name;
  if (auto it = document.find("tag"); it != document.end()) {
    if (!it->is_string()) return Fail(error, where, "\"tag\" must be a string");
    out.tag = it->get<std::string>();
  }
  if (auto it = document.find("layer"); it != document.end()) {
    // Compared as long long before the narrowing to int, since 4294967296 could otherwise wrap to
    // 0 and pass. An unsigned value too large for long long turns negative and is refused too. 3.0
    // is refused because it is not stored as an integer.
    if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 31) {
      return Fail(error, where, "\"layer\" must be an integer from 0 to 31");
    }
    out.layer = it->get<int>();
  }
  if (auto it = document.find("active"); it != document.end()) {
    if (!it->is_boolean()) return Fail(error, where, "\"active\" must be true or false");
    out.active = it->get<bool>();
  }
  // An absent key leaves its default: zero for position and rotation, one for scale.
  for (auto [key, target] :
       {std::pair{"position", &out.position}, std::pair{"rotation", &out.rotation}, std::pair{"scale", &out.scale}}) {
    if (auto it = document.find(key); it != document.end()) {
      std::optional<Vector3> v = ReadVector(*it);
      if (!v) return Fail(error, where, Format("\"{0}\" must be three finite numbers", key));
      *target = *v;
    }
  }
  if (auto it = document.find("components"); it != document.end()) {
    if (!it->is_array()) return Fail(error, where, "\"components\" must be an array");
    // Document order is kept, and Apply later adds the components in that same order.
    for (const nlohmann::json& entry : *it) {
      ComponentDescription component;
      if (!ParseComponent(entry, component, error, where)) return false;
      out.components.push_back(std::move(component));
    }
  }
  if (auto it = document.find("children"); it != document.end()) {
    if (!it->is_array()) return Fail(error, where, "\"children\" must be an array");
    for (const nlohmann::json& entry : *it) {
      ObjectDescription child;
      // The default name passed to Parse applies to the root alone; children start from this one.
      child.name = "GameObject";
      if (!ParseObject(entry, child, error, where, depth + 1)) return false;
      out.children.push_back(std::move(child));
    }
  }
  return true;
}

// Checks an object's own components before its children. The path is rebuilt from the names on the
// way down, so a message names the object in the same form as one from ParseObject.
bool CheckObject(const ObjectDescription& object, std::string* error, const std::string& where) {
  std::string path = where.empty() ? object.name : where + "/" + object.name;
  for (const ComponentDescription& component : object.components) {
    std::string reason;
    if (!ComponentTypes::CheckFields(component.type, component.fields, &reason)) return Fail(error, path, reason);
  }
  for (const ObjectDescription& child : object.children) {
    if (!CheckObject(child, error, path)) return false;
  }
  return true;
}

// Sets everything but the name, which is given at creation, and the active flag, which callers set
// once the children exist.
void Apply(const ObjectDescription& description, GameObject& object) {
  object.SetTag(description.tag);
  object.SetLayer(description.layer);
  Transform* t = object.transform();
  t->SetLocalPosition(description.position);
  t->SetLocalEulerAngles(description.rotation);
  t->SetLocalScale(description.scale);
  for (const ComponentDescription& component : description.components) {
    ComponentTypes::AddTo(object, component.type, component.fields);
  }
}

// Finishes each child's whole subtree before starting the next sibling. The active flag comes
// last, so a child's own components and descendants are in place when it is set.
void BuildChildren(const ObjectDescription& description, GameObject& object) {
  for (const ObjectDescription& child : description.children) {
    GameObject* made = GameObject::Create(child.name, object.transform());
    Apply(child, *made);
    BuildChildren(child, *made);
    made->SetActive(child.active);
  }
}

}  // namespace

// An explicit "name" replaces `defaultName` even when it is an empty string. `error` is left
// untouched on success.
std::optional<ObjectDescription> ObjectDescription::Parse(const nlohmann::json& document, std::string* error,
                                                          const std::string& defaultName) {
  ObjectDescription description;
  description.name = defaultName;
  if (!ParseObject(document, description, error, "", 0)) return std::nullopt;
  return description;
}

bool ObjectDescription::CheckTypes(std::string* error) const { return CheckObject(*this, error, ""); }

GameObject* ObjectDescription::BuildTemplate() const {
  GameObject* root = GameObject::CreateTemplate(name);
  try {
    Apply(*this, *root);
    BuildChildren(*this, *root);
  } catch (...) {
    DestroyImmediate(root);  // a template lives until destroyed: no half-built one stays behind
    throw;
  }
  root->SetActive(active);
  return root;
}

GameObject* ObjectDescription::Build(Transform* parent) const {
  GameObject* root = GameObject::Create(name, parent);
  // Inactive while it is assembled, so that no Awake sees a component before its fields.
  root->SetActive(false);
  Apply(*this, *root);
  BuildChildren(*this, *root);
  // The tree is complete by now, so an Awake triggered here can find sibling components and
  // children.
  root->SetActive(active);
  return root;
}

// Follows the same rules as ParseComponent, but with no object path, so its messages carry no
// prefix.
std::optional<DataAssetDescription> DataAssetDescription::Parse(const nlohmann::json& document, std::string* error) {
  if (!document.is_object()) {
    Fail(error, "", "a data asset must be a JSON object");
    return std::nullopt;
  }
  for (const auto& [key, value] : document.items()) {
    if (key != "type" && key != "fields") {
      Fail(error, "", Format("unknown data asset key \"{0}\"", key));
      return std::nullopt;
    }
  }
  DataAssetDescription data;
  auto type = document.find("type");
  if (type == document.end() || !type->is_string() || type->get_ref<const std::string&>().empty()) {
    Fail(error, "", "a data asset needs a \"type\" name");
    return std::nullopt;
  }
  data.type = type->get<std::string>();
  if (auto fields = document.find("fields"); fields != document.end()) {
    if (!fields->is_object()) {
      Fail(error, "", "the \"fields\" of a data asset must be an object");
      return std::nullopt;
    }
    if (!CheckFieldsDepth(*fields, error, "", data.type)) return std::nullopt;
    data.fields = *fields;
  }
  return data;
}

std::optional<SceneDescription> SceneDescription::Parse(const nlohmann::json& document, std::string* error) {
  if (!document.is_object()) {
    Fail(error, "", "a scene description must be a JSON object");
    return std::nullopt;
  }
  for (const auto& [key, value] : document.items()) {
    if (key != "roots") {
      Fail(error, "", Format("unknown scene key \"{0}\"", key));
      return std::nullopt;
    }
  }
  SceneDescription scene;
  auto roots = document.find("roots");
  // A document without "roots" is a valid, empty scene.
  if (roots == document.end()) return scene;
  if (!roots->is_array()) {
    Fail(error, "", "\"roots\" must be an array");
    return std::nullopt;
  }
  for (const nlohmann::json& entry : *roots) {
    // One faulty root refuses the whole scene. A root without a name becomes "GameObject" through
    // the default argument.
    std::optional<ObjectDescription> root = ObjectDescription::Parse(entry, error);
    if (!root) return std::nullopt;
    scene.roots.push_back(std::move(*root));
  }
  return scene;
}

bool SceneDescription::CheckTypes(std::string* error) const {
  for (const ObjectDescription& root : roots) {
    if (!root.CheckTypes(error)) return false;
  }
  return true;
}

// Each root gets its active flag before the next one is built, so an Awake in an earlier root
// cannot count on later roots existing.
void SceneDescription::Build() const {
  for (const ObjectDescription& root : roots) root.Build();
}

}  // namespace engine
