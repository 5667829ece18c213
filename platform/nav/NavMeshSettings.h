#pragma once
// The project's navigation areas and agent types, named once here. An area mask is a bit set over
// areas (bit n stands for area n); each area has a cost that multiplies the length of a path
// through it.

#include <string_view>
#include <vector>

namespace engine {

namespace NavAreas {
inline constexpr int kWalkable = 0;     // ordinary ground
inline constexpr int kNotWalkable = 1;  // geometry that is never walked on
inline constexpr int kJump = 2;         // gaps crossed by jumping along an off-mesh link
inline constexpr int kWall = 3;         // surfaces only wall climbers walk
inline constexpr int kOpen = 4;         // ground wide enough for every kind of enemy
inline constexpr int kBig = 5;          // ground for big enemies only
inline constexpr int kRam = 6;          // lanes for ramming enemies
inline constexpr int kCount = 7;

inline constexpr int kAllAreas = -1;
constexpr int Mask(int area) { return 1 << area; }
// The enemies' masks: ordinary, fast and big ones; climbing, jumping and ramming add their areas.
inline constexpr int kOrdinaryEnemy = Mask(kWalkable) | Mask(kOpen);
inline constexpr int kFastEnemy = kOrdinaryEnemy | Mask(kJump);
inline constexpr int kBigEnemy = Mask(kOpen) | Mask(kBig);
static_assert(kOrdinaryEnemy == 17 && kFastEnemy == 21 && kBigEnemy == 48);

// "Walkable", "Not Walkable", "Jump", ...; "" for a number without an area.
std::string_view AreaName(int area);
// The area of that name, or -1.
int AreaFromName(std::string_view name);
// The cost an area starts with: 2 for jumps, 1 otherwise.
float DefaultAreaCost(int area);
}  // namespace NavAreas

namespace NavAgentTypes {
inline constexpr int kHumanoid = 0;
inline constexpr int kBig = -334000983;
}  // namespace NavAgentTypes

// How the navigation mesh of one agent type is built.
struct NavMeshBuildSettings {
  int agentTypeID = NavAgentTypes::kHumanoid;
  float agentRadius = 0.5f;     // metres, > 0: the mesh keeps this far from walls
  float agentHeight = 2.f;      // metres, > 0: lower ceilings are not walkable
  float agentClimb = 0.4f;      // metres, >= 0: highest ledge walked up
  float agentSlope = 45.f;      // degrees, 0 to 90: steepest walkable ground
  float voxelSize = 1.f / 6.f;  // metres, > 0: horizontal resolution
  float voxelHeight = 0.1f;     // metres, > 0: vertical resolution
  float minRegionArea = 2.f;    // square metres: smaller islands are dropped
};

// The agent types in build order: the humanoid first, then the big one.
const std::vector<NavMeshBuildSettings>& NavAgentTypeSettings();
// "Humanoid" or "Big"; "" for an unknown id.
std::string_view NavAgentTypeName(int agentTypeID);

}  // namespace engine
