#pragma once
// Linked-unit skin files (".linkskin" under "Skins"): the model a client shows for a linked
// unit, loaded as an object template named after the file and carrying a LinkUnitSkin.
//
//   Material  the material every renderer of the model gets
//   Bones     the model's skeleton: a chain of bone names, hips first; the model's root
//             carries the animator the installer gives its controller
//   Parts     [{"Bone": ..., "Name": ...}]: the visible pieces, each a renderer under its bone
//   Hit       the hit colliders players shoot (see EnemyHitColliders); defaults when absent
//   Corpse    {"Bones": [...], "Limbs": [...]}: the ragdoll the parts move onto at death, a
//             chain like the model's with a body on its root and on each limb, each limb
//             hanging by a joint from the nearest body above it (two limbs or more: one may
//             be torn off)
//
// A file that is not an object or has no bones loads as nothing (logged); a part or limb that
// names no bone of its chain is left out (logged).

#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class CapsuleCollider;
class SphereCollider;
class Transform;
}  // namespace engine

class LinkUnitSkinFiles {
 public:
  // Registers the reader of ".linkskin" files (again after Resources::Clear).
  static void RegisterFileLoader();
};

// The hit colliders of an enemy body, read from a body's "Hit" member (skin files of both enemy
// kinds) and shared by the linked units' server colliders:
//
//   "Hit": {"Body": {"Radius": 0.3, "Height": 1.5, "Center": [0, 0.75, 0]},
//           "Head": {"Bone": "Head", "Radius": 0.2, "Center": [0, 1.7, 0]}}
//
// The body is an upright capsule on the body's root, tagged "Enemy"; the head a sphere on its
// bone (made under the root when the body has no such bone), tagged "EnemyHead"; both objects go
// on the enemies' layer, so the players' shots hit them and tell a headshot. Centres are in the
// body's frame. A member that is absent takes its default; one that is not a positive number (or
// three numbers for a centre) is logged and takes its default too.
class EnemyHitColliders {
 public:
  struct Made {
    engine::CapsuleCollider* body = nullptr;
    engine::SphereCollider* head = nullptr;
  };

  static constexpr const char* kBodyTag = "Enemy";
  static constexpr const char* kHeadTag = "EnemyHead";

  // Adds both colliders under `root`; `hit` is the "Hit" member or null; `source` names the file
  // in log lines.
  static Made Add(engine::Transform* root, const nlohmann::json* hit, const std::string& source);
};
