#pragma once
// The test level: a small level of two locations (the yard, then the depot behind a dividing
// wall) that a whole match plays through quickly. Its geometry is "levels/testlevel" (ramps up
// to a bridge over the wall, a one-way drop from the bridge, a crawl passage too low for any
// enemy), its waves come from the scenario "TestLevel". The dedicated server's scene
// "Server.TestLevel" and the client's "TestLevel" build the same objects in the same order, so
// both peers give the level's networked objects the same scene ids; the server's own parts come
// after them and carry no network identity.

#include <array>
#include <string>
#include <vector>

#include "match/LevelProgressManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

class TestLevelScene {
 public:
  TestLevelScene() = delete;

  static constexpr const char* kSceneName = "TestLevel";
  static constexpr const char* kServerSceneName = "Server.TestLevel";
  static constexpr const char* kGeometry = "levels/testlevel";
  static constexpr const char* kArrangement = "TestLevel";
  static constexpr const char* kScenario = "TestLevel";
  static constexpr int kPlayerSpots = 4;

  // One spawn point of a location: where it stands and the enemy kinds (meta type names) it takes.
  struct SpawnPoint {
    const char* name;
    engine::Vector3 position;
    std::vector<std::string> kinds;
  };
  // One location as the level lays it out.
  struct LocationPlan {
    const char* name;
    engine::Vector3 start;                                  // the location's start position
    std::array<engine::Vector3, kPlayerSpots> playerSpots;  // one per player, under the start
    std::vector<SpawnPoint> spawnPoints;
    std::vector<engine::Vector3> zombieWaypoints;
    std::vector<engine::Vector3> marauderWaypoints;
  };
  // The locations in the order they are fought.
  static const std::vector<LocationPlan>& Plan();

  // Builds the level in the scene being built (or the active one): its geometry and navigation
  // mesh, the game mode manager with the arrangement, the level progress and its locations, and
  // the network manager with the players' match records. `server` adds the dedicated server's
  // own parts after those. A client's avatar builds `rigTemplate` for its owner (the plain
  // first-person rig when null).
  static LevelProgressManager* Build(bool server, engine::GameObject* rigTemplate = nullptr);
  // Registers "Server.TestLevel" (server) or "TestLevel" (client).
  static void Register(bool server);
};

// Server: makes the first location current once the match plays, so that its waves start.
class TestLevelOpening : public engine::Component {
 public:
  engine::Ref<LevelProgressManager> Level;

 protected:
  void Update() override;

 private:
  bool _opened = false;
};
