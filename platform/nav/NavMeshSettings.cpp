/*
 * Answers lookups of navigation area names, starting costs and agent build settings from constant
 * tables.
 */
#include "platform/nav/NavMeshSettings.h"

#include <array>

namespace engine {

namespace {
// Indexed by area number, so the order must follow the NavAreas constants: "Jump" is entry 2
// because kJump is 2.
constexpr std::array<std::string_view, NavAreas::kCount> kAreaNames = {"Walkable", "Not Walkable", "Jump", "Wall",
                                                                       "Open",     "Big",          "Ram"};
}  // namespace

std::string_view NavAreas::AreaName(int area) {
  return area >= 0 && area < kCount ? kAreaNames[static_cast<std::size_t>(area)] : std::string_view{};
}

int NavAreas::AreaFromName(std::string_view name) {
  for (int area = 0; area < kCount; ++area) {
    // An empty name never matches, even if kCount grows and an entry without a name is left empty
    // in the table.
    if (!name.empty() && kAreaNames[static_cast<std::size_t>(area)] == name) return area;
  }
  return -1;
}

float NavAreas::DefaultAreaCost(int area) { return area == kJump ? 2.f : 1.f; }

const std::vector<NavMeshBuildSettings>& NavAgentTypeSettings() {
  // Built on the first call and kept from then on, so the returned reference stays valid. The big
  // agent sets no slope and keeps the default 45 degrees.
  static const std::vector<NavMeshBuildSettings> settings = {
      NavMeshBuildSettings{},
      NavMeshBuildSettings{.agentTypeID = NavAgentTypes::kBig,
                           .agentRadius = 1.2f,
                           .agentHeight = 3.f,
                           .agentClimb = 0.6f,
                           .voxelSize = 0.3f,
                           .voxelHeight = 0.15f,
                           .minRegionArea = 4.f},
  };
  return settings;
}

std::string_view NavAgentTypeName(int agentTypeID) {
  if (agentTypeID == NavAgentTypes::kHumanoid) return "Humanoid";
  if (agentTypeID == NavAgentTypes::kBig) return "Big";
  return {};
}

}  // namespace engine
