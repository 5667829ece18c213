#pragma once
// The project's physics layers and the layer masks the game casts with, named once here.
// A collider sits on its game object's layer (0 to 31); a mask is a bit set over layers
// (bit n stands for layer n).

#include <initializer_list>
#include <string_view>

namespace engine {

namespace Layers {
inline constexpr int kDefault = 0;
inline constexpr int kTransparentFX = 1;
inline constexpr int kIgnoreRaycast = 2;  // skipped by the default ray-cast mask
inline constexpr int kWater = 4;
inline constexpr int kUI = 5;
inline constexpr int kPlayer = 12;         // the local player's body: enemies shoot it, its own shots pass
inline constexpr int kZombies = 13;        // enemy bodies: first-person melee reaches only these
inline constexpr int kUnitBody = 16;       // the pooled pusher capsules of units
inline constexpr int kUnitEquipment = 17;  // what units carry: never blocks their sight or players' shots
// Level geometry: with the default layer these block sight and carry items lying on the ground.
inline constexpr int kGround = 21;
inline constexpr int kWalls = 22;
inline constexpr int kObstacles = 23;
inline constexpr int kProps = 24;
inline constexpr int kDoors = 25;
inline constexpr int kCover = 26;

inline constexpr int kCount = 32;

// The layer's name ("Zombies", "UniUnit_Equipment"), or "" for a layer without one.
std::string_view LayerToName(int layer);
// The layer of that name, or -1.
int NameToLayer(std::string_view name);
}  // namespace Layers

namespace LayerMasks {
constexpr int Of(int layer) { return static_cast<int>(1u << static_cast<unsigned>(layer)); }
constexpr int Of(std::initializer_list<int> layers) {
  unsigned mask = 0;
  for (int layer : layers) mask |= 1u << static_cast<unsigned>(layer);
  return static_cast<int>(mask);
}
constexpr int AllBut(std::initializer_list<int> layers) { return ~Of(layers); }

inline constexpr int kAllLayers = ~0;
inline constexpr int kDefaultRaycastLayers = AllBut({Layers::kIgnoreRaycast});
// What blocks an enemy's sight, carries a dropped item and answers a melee blow that hit nobody.
inline constexpr int kLevelGeometry = Of({Layers::kDefault, Layers::kGround, Layers::kWalls, Layers::kObstacles,
                                          Layers::kProps, Layers::kDoors, Layers::kCover});
// An enemy's rifle shot: level geometry, players and enemies.
inline constexpr int kEnemyShot = kLevelGeometry | Of({Layers::kPlayer, Layers::kZombies});
// Every shot of the first-person weapons and of the other players' views.
inline constexpr int kPlayerShot = AllBut({Layers::kPlayer, Layers::kUnitBody, Layers::kUnitEquipment});
// The first-person melee overlap.
inline constexpr int kMeleeTargets = Of(Layers::kZombies);
// A unit's eyes see through what units carry.
inline constexpr int kUnitSight = AllBut({Layers::kUnitEquipment});
// A unit's own attacks never reach the enemies' layer.
inline constexpr int kUnitAttack = AllBut({Layers::kZombies});

static_assert(kLevelGeometry == 132120577);
static_assert(kPlayerShot == -200705);
static_assert(kMeleeTargets == 8192);
}  // namespace LayerMasks

}  // namespace engine
