#pragma once
// A level's static geometry as data: a JSON file under the assets folder that the physics layer
// turns into colliders and the navigation layer into a navigation mesh.
//
// "<dataPath>/levels/arena.json":
//   {
//     "name": "Arena",
//     "pieces": [
//       {"name": "Floor", "shape": "box", "position": [0, -0.5, 0], "rotation": [0, 0, 0],
//        "size": [40, 1, 30], "layer": 21, "navArea": 4},
//       {"name": "Zone", "shape": "box", "position": [4, 1, 0], "size": [2, 2, 2], "trigger": true, "tag": "Zone"},
//       {"name": "Post", "shape": "capsule", "position": [0, 1, 5], "radius": 0.3, "height": 2, "direction": 1},
//       {"name": "Ball", "shape": "sphere", "position": [3, 1, 3], "radius": 1},
//       {"name": "Rock", "shape": "mesh", "position": [0, 0, 9], "vertices": [[0,0,0], [1,0,0], [0,1,0]],
//        "triangles": [[0, 2, 1]]}
//     ],
//     "links": [{"name": "Gap", "start": [-10, 0, 8], "end": [-10, 0, 12], "bidirectional": true, "area": 2}]
//   }
//
// Piece fields: "shape" (box, sphere, capsule or mesh) is required; "position" (metres) and
// "rotation" (Euler angles in degrees, the engine's order) default to zero; "size" (box, metres,
// each > 0, default 1), "radius" (> 0, default 0.5), "height" (capsule, end to end, default 2),
// "direction" (capsule axis 0, 1 or 2, default 1), "vertices" and "triangles" (mesh); "layer"
// (0 to 31, default 0), "tag" (default "Untagged"), "trigger" (default false); "navArea" (0 to 6,
// default 0: the navigation area of the piece's walkable surface) and "navIgnore" (default
// false: the piece is left out of the navigation mesh). Triggers are never walked on.
// Link fields: "start", "end" (metres), "bidirectional" (default true), "area" (0 to 6,
// default 2: the link costs what its area costs).
//
// Every number of a piece or link (metres, or degrees for rotations) lies within kLevelRange
// (100000) either side of 0, checked before it narrows to a float: 1e39 is a double but no float.
//
// A file that is not a JSON object with a "pieces" array loads nothing; a piece or link with a
// bad field is left out. Both are logged with the file, the entry and the field.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/physics/Collider.h"

namespace engine {

class GameObject;
class Transform;

struct LevelPiece {
  std::string name;
  ColliderShape shape;    // mesh pieces carry their mesh here
  Vector3 position{0.f};  // metres
  Vector3 rotation{0.f};  // Euler angles, degrees
  int layer = 0;          // 0 to 31
  std::string tag = "Untagged";
  bool isTrigger = false;
  int navArea = 0;  // 0 to 6
  bool navIgnore = false;
};

struct LevelLink {
  std::string name;
  Vector3 start{0.f};  // metres
  Vector3 end{0.f};
  bool bidirectional = true;
  int area = 2;  // 0 to 6
};

// Metres (and degrees) of a level: a float keeps centimetres this far out, and a navigation
// grid over it stays within Recast's reach.
inline constexpr float kLevelRange = 100000.f;

// Finite and within kLevelRange on every axis.
bool InLevelRange(const Vector3& v);

// What is wrong with an entry as floats (a number not finite or beyond kLevelRange, a size not
// more than 0), or nothing.
std::optional<std::string> ProblemOf(const LevelPiece& piece);
std::optional<std::string> ProblemOf(const LevelLink& link);

struct LevelGeometry {
  std::string name;
  std::vector<LevelPiece> pieces;
  std::vector<LevelLink> links;
  // A hash of the file's text: tells whether something built from it is still current.
  std::uint64_t sourceHash = 0;

  // The first entry with a problem, named ("piece 2 (Rock): ..."), or nothing. A parsed level
  // has none (Parse leaves such entries out); one made in code may.
  std::optional<std::string> Problem() const;

  // `source` names the file in log lines.
  static std::optional<LevelGeometry> Parse(std::string_view json, std::string_view source);
  // "levels/arena" reads "<dataPath>/levels/arena.json".
  static std::optional<LevelGeometry> Load(std::string_view path);
};

// The objects made for a level: one child of `root` per piece and per link, in file order.
struct LevelObjects {
  GameObject* root = nullptr;
  std::vector<GameObject*> pieces;  // pieces[i] has piece i's collider
  std::vector<GameObject*> links;   // links[i] has two children, "Start" and "End"
};

// Makes the level's objects under a new object named after the level (under `parent`, or at a
// root of the scene being built).
LevelObjects CreateLevelObjects(const LevelGeometry& level, Transform* parent = nullptr);

// FNV-1a over the bytes, for sourceHash.
std::uint64_t HashText(std::string_view text);

}  // namespace engine
