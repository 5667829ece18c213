/*
 * Turns layer numbers into names and back through one table built at compile time and indexed by
 * layer number.
 */
#include "platform/physics/PhysicsLayers.h"

#include <array>

namespace engine::Layers {

namespace {
constexpr std::array<std::string_view, kCount> kNames = [] {
  std::array<std::string_view, kCount> names{};
  names[kDefault] = "Default";
  names[kTransparentFX] = "TransparentFX";
  names[kIgnoreRaycast] = "Ignore Raycast";
  names[kWater] = "Water";
  names[kUI] = "UI";
  names[kPlayer] = "Player";
  names[kZombies] = "Zombies";
  names[kUnitBody] = "UnitBody";
  names[kUnitEquipment] = "UniUnit_Equipment";
  names[kGround] = "Ground";
  names[kWalls] = "Walls";
  names[kObstacles] = "Obstacles";
  names[kProps] = "Props";
  names[kDoors] = "Doors";
  names[kCover] = "Cover";
  return names;
}();
}  // namespace

std::string_view LayerToName(int layer) {
  // Checked before the cast: a negative layer would become a huge index.
  if (layer < 0 || layer >= kCount) return {};
  return kNames[static_cast<std::size_t>(layer)];
}

int NameToLayer(std::string_view name) {
  // Layers without a name hold an empty string in the table, so an empty name would otherwise
  // match the first of them, layer 3.
  if (name.empty()) return -1;
  for (int layer = 0; layer < kCount; ++layer) {
    if (kNames[static_cast<std::size_t>(layer)] == name) return layer;
  }
  return -1;
}

}  // namespace engine::Layers
