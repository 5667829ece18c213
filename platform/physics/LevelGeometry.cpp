/*
 * Turns level JSON into plain data, and that data into game objects with colliders. Load reads a
 * file and hands its text to Parse, which gives up on a broken document but drops just the bad
 * entry when a piece or link is at fault. ReadEntries wraps an entry in a Reader, and a BadField
 * thrown anywhere below it ends that entry with a log line. ProblemOf holds the range rules,
 * shared by parsed entries and by Problem() for levels made in code. CreateLevelObjects builds
 * from the data as it stands, without checking it again.
 */
#include "platform/physics/LevelGeometry.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// A bad field: names the file, the entry and the field, and leaves the entry out.
struct BadField {
  // Holds just the field and its rule; ReadEntries puts the source and the entry's label in front
  // when it logs.
  std::string what;
};

std::string RangeText() { return Format("from {0} to {1}", -kLevelRange, kLevelRange); }

bool IsSize(float v) { return v > 0.f && v <= kLevelRange; }  // NaN is none

// Looks at ranges only, not at triangle indices. An empty vertex list has no problem here.
std::optional<std::string> VerticesProblem(const Mesh& mesh) {
  for (const Vector3& v : mesh.vertices) {
    if (!InLevelRange(v)) return "vertices must be 3 numbers " + RangeText();
  }
  return std::nullopt;
}

// Typed access to one JSON entry. An optional field that is absent gives the fallback, but one
// that is present with the wrong type throws BadField, and a JSON null counts as present. It keeps
// a reference, so the entry must outlive the reader.
class Reader {
 public:
  Reader(const Json& entry) : _entry(entry) {}

  bool Has(const char* key) const { return _entry.contains(key); }

  // Checks type and range only. A radius of -1 passes here and is refused later by ProblemOf.
  float Number(const char* key, float fallback) const {
    if (!Has(key)) return fallback;
    std::optional<float> v = ToFloat(_entry.at(key));
    if (!v) throw BadField{Format("{0} must be a number {1}", key, RangeText())};
    return *v;
  }
  int Integer(const char* key, int fallback, int min, int max) const {
    if (!Has(key)) return fallback;
    const Json& v = _entry.at(key);
    // The limits are compared as long long before the value narrows to int, so 4294967296 is
    // refused instead of turning into 0. A number written 2.0 is a floating-point value to the
    // JSON library and is refused too.
    if (!v.is_number_integer() || v.get<long long>() < min || v.get<long long>() > max) {
      throw BadField{Format("{0} must be a whole number from {1} to {2}", key, min, max)};
    }
    return v.get<int>();
  }
  bool Flag(const char* key, bool fallback) const {
    if (!Has(key)) return fallback;
    if (!_entry.at(key).is_boolean()) throw BadField{std::string(key) + " must be true or false"};
    return _entry.at(key).get<bool>();
  }
  std::string Text(const char* key, std::string fallback) const {
    if (!Has(key)) return fallback;
    if (!_entry.at(key).is_string()) throw BadField{std::string(key) + " must be a string"};
    return _entry.at(key).get<std::string>();
  }
  Vector3 Vector(const char* key, Vector3 fallback) const {
    if (!Has(key)) return fallback;
    return ToVector(_entry.at(key), key);
  }
  Vector3 Required(const char* key) const {
    if (!Has(key)) throw BadField{std::string(key) + " is missing"};
    return ToVector(_entry.at(key), key);
  }
  // Has no fallback: a missing array is as bad as one of the wrong type. The result refers into
  // the entry and is not a copy.
  const Json& Array(const char* key) const {
    if (!Has(key) || !_entry.at(key).is_array()) throw BadField{std::string(key) + " must be an array"};
    return _entry.at(key);
  }

  // Static so that ReadMesh can use it on the nested vertex lists, where the key serves only for
  // the message.
  static Vector3 ToVector(const Json& v, const std::string& key) {
    if (!v.is_array() || v.size() != 3) throw BadField{key + " must be 3 numbers"};
    Vector3 out;
    for (int i = 0; i < 3; ++i) {
      std::optional<float> n = ToFloat(v[static_cast<std::size_t>(i)]);
      if (!n) throw BadField{Format("{0} must be 3 numbers {1}", key, RangeText())};
      out[i] = *n;
    }
    return out;
  }

  // The number as a float, checked before it narrows: 1e39 is a double but no float.
  static std::optional<float> ToFloat(const Json& n) {
    if (!n.is_number()) return std::nullopt;
    double d = n.get<double>();
    if (!(std::abs(d) <= kLevelRange)) return std::nullopt;  // NaN too
    return static_cast<float>(d);
  }

 private:
  const Json& _entry;
};

// Flattens the nested lists into the mesh's index list, three per triangle: [[0, 2, 1], [0, 1, 3]]
// becomes 0, 2, 1, 0, 1, 3. One malformed vertex or triangle rejects the whole piece.
std::shared_ptr<const Mesh> ReadMesh(const Reader& r) {
  auto mesh = std::make_shared<Mesh>();
  for (const Json& v : r.Array("vertices")) mesh->vertices.push_back(Reader::ToVector(v, "vertices"));
  for (const Json& t : r.Array("triangles")) {
    if (!t.is_array() || t.size() != 3) throw BadField{"triangles must be lists of 3 vertex indices"};
    for (const Json& i : t) {
      if (!i.is_number_integer()) throw BadField{"triangles must be lists of 3 vertex indices"};
      mesh->triangles.push_back(i.get<int>());
    }
  }
  // Needs both lists complete, as indices are checked against the vertices. Only the triangle list
  // is replaced; the vertices stay where they are, so the remaining indices still fit.
  std::vector<int> usable = UsableTriangles(*mesh);
  if (usable.empty()) throw BadField{"the mesh has no usable triangle (indices out of range, or no area)"};
  mesh->triangles = std::move(usable);
  return mesh;
}

// Reads only the fields that belong to the chosen shape, so a stray "radius" on a box is ignored
// even if it is malformed. The shape's center is not read from the file and stays zero; position
// alone places the piece.
LevelPiece ReadPiece(const Reader& r) {
  LevelPiece piece;
  piece.name = r.Text("name", "");
  std::string shape = r.Text("shape", "");
  if (shape == "box") {
    piece.shape = ColliderShape{.kind = ColliderShape::Kind::Box, .size = r.Vector("size", Vector3(1.f))};
  } else if (shape == "sphere") {
    piece.shape = ColliderShape{.kind = ColliderShape::Kind::Sphere, .radius = r.Number("radius", 0.5f)};
  } else if (shape == "capsule") {
    // A height below 2 * radius, such as 0.8 with a radius of 0.5, is accepted; the capsule
    // collider then acts as a sphere.
    piece.shape = ColliderShape{.kind = ColliderShape::Kind::Capsule,
                                .radius = r.Number("radius", 0.5f),
                                .height = r.Number("height", 2.f),
                                .direction = r.Integer("direction", 1, 0, 2)};
  } else if (shape == "mesh") {
    piece.shape = ColliderShape{.kind = ColliderShape::Kind::Mesh, .mesh = ReadMesh(r)};
  } else {
    throw BadField{"shape must be box, sphere, capsule or mesh"};
  }
  piece.position = r.Vector("position", Vector3(0.f));
  piece.rotation = r.Vector("rotation", Vector3(0.f));
  piece.layer = r.Integer("layer", 0, 0, 31);
  piece.tag = r.Text("tag", "Untagged");
  piece.isTrigger = r.Flag("trigger", false);
  piece.navArea = r.Integer("navArea", 0, 0, 6);
  piece.navIgnore = r.Flag("navIgnore", false);
  // Catches what the typed reads let through: a size of [2, 0, 2] is three numbers in range, but 0
  // is no edge length.
  if (auto problem = ProblemOf(piece)) throw BadField{*problem};
  return piece;
}

// The two ends have no default, so a link without either of them is left out.
LevelLink ReadLink(const Reader& r) {
  LevelLink link;
  link.name = r.Text("name", "");
  link.start = r.Required("start");
  link.end = r.Required("end");
  link.bidirectional = r.Flag("bidirectional", true);
  link.area = r.Integer("area", 2, 0, 6);
  if (auto problem = ProblemOf(link)) throw BadField{*problem};
  return link;
}

// "piece 3 (Rock)", or "piece 3" for an entry without a name.
std::string EntryLabel(const char* kind, std::size_t index, const std::string& name) {
  // The index counts from 0, so "piece 3" is the fourth entry in the file.
  return name.empty() ? Format("{0} {1}", kind, index) : Format("{0} {1} ({2})", kind, index, name);
}

// Reads every entry of `array`, leaving out (with a line) those with a bad field.
template <class T, class Read>
std::vector<T> ReadEntries(const Json& array, std::string_view source, const char* kind, Read read) {
  std::vector<T> entries;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const Json& entry = array[i];
    // The label is made before the entry is read so that a failure can be reported with its name.
    // The contains test must come first, because indexing a const JSON object with an absent key
    // is undefined. A name that is not a string is left off the label and then refused by the read
    // itself.
    bool named = entry.is_object() && entry.contains("name") && entry["name"].is_string();
    std::string label = EntryLabel(kind, i, named ? entry["name"].get<std::string>() : "");
    if (!entry.is_object()) {
      Debug::LogError(Format("Level geometry {0}: {1} is not an object; left out", source, label));
      continue;
    }
    try {
      // An entry is added only once its read has returned, so none is kept half filled. Later
      // entries move up: if entry 1 is left out, the file's entry 2 becomes entries[1], while log
      // lines keep the file's index.
      entries.push_back(read(Reader(entry)));
    } catch (const BadField& bad) {
      Debug::LogError(Format("Level geometry {0}: {1}: {2}; left out", source, label, bad.what));
    }
  }
  return entries;
}

}  // namespace

bool InLevelRange(const Vector3& v) {
  return std::abs(v.x) <= kLevelRange && std::abs(v.y) <= kLevelRange && std::abs(v.z) <= kLevelRange;  // NaN is out
}

// Reports the first problem found, and tests only the dimensions that the shape's kind uses.
// Layer, navArea and direction are not looked at; for a parsed level ReadPiece has limited them.
std::optional<std::string> ProblemOf(const LevelPiece& piece) {
  if (!InLevelRange(piece.position)) return "position must be 3 numbers " + RangeText();
  if (!InLevelRange(piece.rotation)) return "rotation must be 3 numbers " + RangeText();
  const ColliderShape& s = piece.shape;
  if (!InLevelRange(s.center)) return "center must be 3 numbers " + RangeText();
  std::string most = Format("more than 0 and at most {0}", kLevelRange);
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      if (!(IsSize(s.size.x) && IsSize(s.size.y) && IsSize(s.size.z))) return "size must be 3 numbers " + most;
      break;
    case ColliderShape::Kind::Sphere:
    case ColliderShape::Kind::Capsule:
      if (!IsSize(s.radius)) return "radius must be " + most;
      if (s.kind == ColliderShape::Kind::Capsule && !IsSize(s.height)) return "height must be " + most;
      break;
    case ColliderShape::Kind::Mesh:
      // A mesh piece with no mesh set reports no problem.
      if (s.mesh) return VerticesProblem(*s.mesh);
      break;
  }
  return std::nullopt;
}

std::optional<std::string> ProblemOf(const LevelLink& link) {
  if (!InLevelRange(link.start)) return "start must be 3 numbers " + RangeText();
  if (!InLevelRange(link.end)) return "end must be 3 numbers " + RangeText();
  return std::nullopt;
}

// Goes through the pieces before the links and stops at the first problem.
std::optional<std::string> LevelGeometry::Problem() const {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (auto problem = ProblemOf(pieces[i])) return EntryLabel("piece", i, pieces[i].name) + ": " + *problem;
  }
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (auto problem = ProblemOf(links[i])) return EntryLabel("link", i, links[i].name) + ": " + *problem;
  }
  return std::nullopt;
}

std::uint64_t HashText(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  // The bytes must be unsigned: a negative char would be sign-extended and flip the hash's upper
  // bits as well, giving another result for text beyond ASCII.
  for (unsigned char c : text) {
    hash ^= c;
    // The product wraps modulo 2^64, which is well defined for unsigned integers and part of the
    // hash.
    hash *= 1099511628211ull;
  }
  return hash;
}

std::optional<LevelGeometry> LevelGeometry::Parse(std::string_view json, std::string_view source) {
  // A level's geometry may be far larger than a configuration document.
  constexpr std::size_t kMaxLevelBytes = std::size_t{64} << 20;
  std::string error;
  std::optional<Json> parsed = JsonUtility::Parse(json, source, &error, kMaxLevelBytes);
  // A document that parses but is, say, an array ends here too; the reason in brackets appears
  // only when there is an error text.
  if (!parsed || !parsed->is_object()) {
    Debug::LogError(Format("Level geometry {0} is not a JSON object: nothing loaded{1}", source,
                           error.empty() ? std::string() : " (" + error + ")"));
    return std::nullopt;
  }
  Json& root = *parsed;
  if (!root.contains("pieces") || !root["pieces"].is_array()) {
    Debug::LogError(Format("Level geometry {0} has no \"pieces\" array: nothing loaded", source));
    return std::nullopt;
  }
  LevelGeometry level;
  // Taken over the raw text, so a change of white space alone gives a new hash, and so does an
  // edit to an entry that is left out.
  level.sourceHash = HashText(json);
  // A level name of the wrong type is no error, unlike an entry's name: the source name stands in
  // for it.
  level.name =
      root.contains("name") && root["name"].is_string() ? root["name"].get<std::string>() : std::string(source);
  level.pieces = ReadEntries<LevelPiece>(root["pieces"], source, "piece", ReadPiece);
  // Links are optional, and a "links" value of the wrong type costs only the links; the pieces are
  // still returned.
  if (root.contains("links")) {
    if (root["links"].is_array()) {
      level.links = ReadEntries<LevelLink>(root["links"], source, "link", ReadLink);
    } else {
      Debug::LogError(Format("Level geometry {0}: \"links\" is not an array; no links loaded", source));
    }
  }
  return level;
}

std::optional<LevelGeometry> LevelGeometry::Load(std::string_view path) {
  std::filesystem::path file = Application::dataPath() / (std::string(path) + ".json");
  // Binary mode keeps line endings as they are on disk, so the hash does not depend on the
  // platform's newline translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Debug::LogError(Format("Level geometry {0} not found", file.string()));
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Log lines, and the name of an unnamed level, get the file name without its folders:
  // "levels/arena" gives "arena.json".
  return Parse(text.str(), file.filename().string());
}

// Copies only what the scene needs. navArea, navIgnore and a link's area and direction flag are
// not put on the objects, so code that wants them must read them from the level at the same index.
LevelObjects CreateLevelObjects(const LevelGeometry& level, Transform* parent) {
  LevelObjects made;
  made.root = parent != nullptr ? GameObject::Create(level.name, parent) : GameObject::Create(level.name);
  Transform* root = made.root->transform();
  for (const LevelPiece& piece : level.pieces) {
    GameObject* go = GameObject::Create(piece.name.empty() ? "Piece" : piece.name, root);
    // Relative to the level's root, so a parent that is moved or turned carries the whole level
    // along.
    go->transform()->SetLocalPosition(piece.position);
    go->transform()->SetLocalEulerAngles(piece.rotation);
    go->SetLayer(piece.layer);
    go->SetTag(piece.tag);
    // Each case of the switch must set this, as it is used right after; a new shape kind needs its
    // own case here.
    Collider* collider = nullptr;
    const ColliderShape& s = piece.shape;
    switch (s.kind) {
      case ColliderShape::Kind::Box: {
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(s.size);
        collider = box;
        break;
      }
      case ColliderShape::Kind::Sphere: {
        auto* sphere = go->AddComponent<SphereCollider>();
        sphere->SetRadius(s.radius);
        collider = sphere;
        break;
      }
      case ColliderShape::Kind::Capsule: {
        auto* capsule = go->AddComponent<CapsuleCollider>();
        capsule->SetRadius(s.radius);
        capsule->SetHeight(s.height);
        capsule->SetDirection(s.direction);
        collider = capsule;
        break;
      }
      case ColliderShape::Kind::Mesh: {
        auto* mesh = go->AddComponent<MeshCollider>();
        mesh->SetSharedMesh(s.mesh);
        collider = mesh;
        break;
      }
    }
    collider->SetIsTrigger(piece.isTrigger);
    made.pieces.push_back(go);
  }
  for (const LevelLink& link : level.links) {
    GameObject* go = GameObject::Create(link.name.empty() ? "Link" : link.name, root);
    // The ends are stored relative to the link object, which is given no position of its own here.
    GameObject::Create("Start", go->transform())->transform()->SetLocalPosition(link.start);
    GameObject::Create("End", go->transform())->transform()->SetLocalPosition(link.end);
    made.links.push_back(go);
  }
  return made;
}

}  // namespace engine
