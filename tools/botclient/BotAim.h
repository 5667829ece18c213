#pragma once
// The bot's hands on the controls: each frame it picks the nearest enemy it can see (a unit
// state the client holds, alive, not of the players' side, with nothing of the level between
// the bot's eyes and the enemy's chest), turns the rig's look toward it through the scripted
// mouse channels the player input reads, and holds the trigger while the view is on it. With
// none in sight it walks toward the nearest enemy it knows of, along the level's navigation
// mesh, until one comes into sight (enemies that wander behind walls would otherwise keep a
// wave open for ever), and it backs off an enemy under its feet, out of the view's reach; with
// none at all it lets go of everything. In a supply-delivery match it runs the delivery errand
// (BotErrand) instead while no enemy is in sight. Its weapon's pack takes a magazine whenever it runs dry
// (a stand-in for the ammunition shop a headless bot cannot visit). Otherwise it drives only
// what a player's hands would: the rig turns through its own camera look and fires through its
// own weapon, so the server checks every hit as it checks a person's.
//
//   bot->AddComponent<BotAim>();  // beside the PlayerInputController, with UseMobileInput off
//
// The rig is the local player's (found by its FirstPersonState); until there is one, it waits.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "tools/botclient/BotErrand.h"

namespace engine {
class Transform;
}

class FirstPersonCameraLook;
class PlayerInputController;
class UnitState;

class BotAim final : public engine::Component {
 public:
  // Where the bot aims on an enemy: this high above its feet.
  static constexpr float kChestHeight = 1.2f;
  // The share of the remaining angle the bot turns in one frame: less than all of it, so the
  // look's smoothing does not carry it past the target.
  static constexpr float kTurnShare = 0.5f;
  // At most this many degrees a frame, as a quick hand turns.
  static constexpr float kMaxTurnDegrees = 25.f;
  // The trigger is held while the view points within this much of an enemy's half width...
  static constexpr float kHalfWidth = 0.3f;
  // ...but never closer than this many degrees (far enemies), nor wider than the maximum (near).
  static constexpr float kMinAimDegrees = 0.5f;
  static constexpr float kMaxAimDegrees = 6.f;

  // Line of sight from an eye to a point.
  using SightTest = std::function<bool(const engine::Vector3& eye, const engine::Vector3& point)>;

  // The index of the nearest of `points` from `eye` that `inSight` passes; none when none does.
  static std::optional<std::size_t> Nearest(const engine::Vector3& eye, const std::vector<engine::Vector3>& points,
                                            const SightTest& inSight);
  // No level geometry on the straight line from the eye to the point.
  static bool InSight(const engine::Vector3& eye, const engine::Vector3& point);

  // One frame of steering: the look channels ("Mouse X", "Mouse Y") that turn a view looking
  // along `forward` toward `toward` (a direction from the eye), and whether it is on target.
  // `degreesPerUnit` is how far one unit of the channel turns the view in a frame.
  struct Steer {
    engine::Vector2 look{0.f};
    bool onTarget = false;
  };
  static Steer SteerToward(const engine::Vector3& forward, const engine::Vector3& toward, float degreesPerUnit);

  // Walking: a corner nearer than this (flat metres) is reached and the next one is aimed at.
  static constexpr float kCornerReach = 0.6f;
  // The path is asked for again this often, seconds: the enemy walks on...
  static constexpr float kRepathSeconds = 1.f;
  // ...and at once when the destination jumps this far, metres (the errand's next area).
  static constexpr float kRepathDistance = 2.f;
  // Forward is held only while the view is within this many degrees of the way; wider, the bot
  // turns on the spot first.
  static constexpr float kWalkDegrees = 40.f;

  // An enemy in sight further below the view than the look's lowest pitch less this margin is
  // under the bot's feet: it backs off.
  static constexpr float kBackOffMarginDegrees = 5.f;
  static constexpr float kSidestepSeconds = 2.f;

  // The first corner of a path (from the feet on) that is farther than the reach from `feet`
  // on the ground plane; none when every corner is reached.
  static std::optional<engine::Vector3> NextCorner(const engine::Vector3& feet,
                                                   const std::vector<engine::Vector3>& corners);

  // The enemy aimed at in the last frame (null when none), and whether the trigger is held.
  // Either kind of enemy: the older kinds' state, or a component unit.
  engine::Component* target() const { return _target.get(); }
  bool firing() const { return _firing; }
  // Whether it walks: toward an enemy out of sight, or back from one under its feet.
  bool walking() const { return _walking; }
  // The living enemies it knew of in the last frame, and the nearest of them, in sight or not.
  int known() const { return _known; }
  engine::Component* nearestKnown() const { return _nearestKnown.get(); }
  // The delivery errand: its news goes through errand().Say.
  BotErrand& errand() { return _errand; }
  // Whether the last frame was spent on the errand (no enemy in sight, a delivery match).
  bool onErrand() const { return _onErrand; }
  // Where the rig stands and what the aim makes of the enemies, for a person to read:
  // "at (x, y, z), N enemies known, the nearest <name> with H health at (x, y, z), one in sight"
  // (or "walking to it", "no way to it"), then the errand's part ("carrying 1, going to the
  // unloading area"). Empty without a rig, or with neither an enemy nor an errand.
  std::string Status() const;

  void Update() override;
  void OnDisable() override;

 private:
  // How far one unit of the look channel turns the rig's view in a frame, firing or not.
  float DegreesPerUnit(bool firing) const;
  void Release();
  // One frame of walking toward `destination` (an enemy out of sight, an area); false when
  // there is no way.
  bool WalkToward(const engine::Vector3& feet, const engine::Vector3& destination, engine::Transform& camera);
  void StopWalking();

  engine::Ref<engine::Component> _target;
  engine::Ref<FirstPersonCameraLook> _look;
  engine::Ref<PlayerInputController> _input;
  bool _firing = false;
  bool _walking = false;
  int _known = 0;
  engine::Ref<engine::Component> _nearestKnown;
  int _nearestHealth = 0;
  engine::Vector3 _nearestAt{0.f};
  std::vector<engine::Vector3> _path;
  engine::Vector3 _pathTo{0.f};
  double _pathAt = -1e9;
  BotErrand _errand;
  bool _onErrand = false;
};
