#pragma once
// The test levels: small levels on the geometry "levels/testlevel" (the yard, then the depot
// behind a dividing wall; ramps up to a bridge over the wall, a one-way drop from the bridge, a
// crawl passage too low for any enemy) that a whole match plays through quickly, one per goal:
//   "TestLevel"     clearing: the yard, then the depot, fought to the last wave
//   "TestDelivery"  delivery: crates taken at the yard's loading area, handed in at its
//                   unloading area
//   "TestSamples"   samples: sleeping sample carriers in the yard; their samples, picked up
//                   when they die, held until the time runs out
//   "TestUnits"     clearing with component units: the pool pre-creates them parked, the
//                   yard's waves take them out and give them back
// Each level's waves and rules come from the scenario of its name. The dedicated server's scene
// "Server.<name>" and the client's "<name>" build the same objects in the same order, so both
// peers give the level's networked objects the same scene ids; the server's own parts come after
// them and carry no network identity.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "match/LevelProgressManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

class GoalLevels {
 public:
  GoalLevels() = delete;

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
  // A herd of a location: its units appear on a circle of `radius` round `position`; the
  // scenario names it and says what it holds.
  struct HerdPlan {
    const char* name;
    engine::Vector3 position;
    float radius;
  };
  // One location as the level lays it out.
  struct LocationPlan {
    const char* name;
    engine::Vector3 start;                                  // the location's start position
    std::array<engine::Vector3, kPlayerSpots> playerSpots;  // one per player, under the start
    std::vector<SpawnPoint> spawnPoints;
    std::vector<engine::Vector3> zombieWaypoints;
    std::vector<engine::Vector3> marauderWaypoints;
    std::vector<HerdPlan> herds;
  };
  // A supply area of the delivery goal, placed under the arrangement (whose mode its crates
  // show), outside every location, so that it stays open whichever location is fought.
  struct AreaPlan {
    enum class Kind { Loading, Unloading };
    Kind kind;
    const char* name;
    engine::Vector3 position;
  };
  // Crates an unloading area's stack shows at most.
  static constexpr int kStackCrates = 8;
  // One level: its scenes, arrangement, scenario and game mode, and what it holds.
  struct LevelPlan {
    const char* sceneName;        // the client's scene
    const char* serverSceneName;  // the dedicated server's
    const char* arrangement;
    const char* scenario;
    const char* gameMode;
    std::vector<LocationPlan> locations;  // in the order they are fought
    std::vector<AreaPlan> areas;
    bool portableItems;   // the item template is among the network's spawn templates
    bool componentUnits;  // the component units' templates are too
  };
  static const LevelPlan& TestLevel();
  static const LevelPlan& Delivery();
  static const LevelPlan& Samples();
  static const LevelPlan& Units();
  // Every level, the test level first.
  static std::vector<const LevelPlan*> Levels();
  // The geometry's two locations as the test level lays them out, for other levels on it.
  static LocationPlan YardLocation();
  static LocationPlan DepotLocation();

  // The test level's locations in the order they are fought.
  static const std::vector<LocationPlan>& Plan() { return TestLevel().locations; }

  // Builds the level in the scene being built (or the active one): its geometry and navigation
  // mesh, the game mode manager with the arrangement, the level progress and its locations (with
  // their herds), the supply areas, and the network manager with the players' match records
  // (and the portable item when the level has items). `server` adds the dedicated server's own
  // parts after those. A client's avatar builds `rigTemplate` for its owner (the plain
  // first-person rig when null).
  static LevelProgressManager* Build(const LevelPlan& plan, bool server, engine::GameObject* rigTemplate = nullptr);
  static LevelProgressManager* Build(bool server, engine::GameObject* rigTemplate = nullptr) {
    return Build(TestLevel(), server, rigTemplate);
  }
  // What a side adds to a level's built scene (the client's HUD and loadout, the tutorial's
  // parts): nothing networked, so the scene ids of both peers stay alike.
  using Dressing = std::function<void(const LevelPlan& plan, bool server, LevelProgressManager& level)>;
  // Registers the level's server scene (server) or its client scene, built and then dressed.
  static void Register(const LevelPlan& plan, bool server, Dressing dress = {});
  // Registers "Server.TestLevel" (server) or "TestLevel" (client).
  static void Register(bool server) { Register(TestLevel(), server); }
  // Registers every level's scene for that side, each dressed by `dress`.
  static void RegisterAll(bool server, const Dressing& dress = {});
};

// Server: makes the first location current once the match plays, so that its waves start.
class GoalLevelOpening : public engine::Component {
 public:
  engine::Ref<LevelProgressManager> Level;

 protected:
  void Update() override;

 private:
  bool _opened = false;
};
