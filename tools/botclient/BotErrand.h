#pragma once
// The bot's errand in a supply-delivery match: where it goes while no enemy is in sight. It
// goes where the direction arrow points (the arrow's visibility controller chooses: the loading
// area while the player carries nothing, the unloading area while it carries something) and
// stands well inside that area until the area acts; standing there, the rig's trigger
// controller asks for the area's action by itself, as a person's does. It also tells what it
// sees of its own carried items changing ("took a crate", "delivered a crate").
//
//   BotErrand errand;
//   if (auto way = errand.Next(*state)) walk toward way->to unless way->arrived;
//
// A delivery match is one whose rules' goal is DeliveredObjects, or one whose scene has an
// active arrow visibility controller. A scene without an arrow gets one of the bot's own, so
// that the choice is the arrow's in every case.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {
class GameObject;
}

class Arrow3DVisibilityController;
class FirstPersonState;

class BotErrand {
 public:
  // The bot stands this share of the area's radius from its middle at most: the trigger
  // controller and the server (which knows the rig's position a little late) both count it in.
  static constexpr float kStandShare = 0.4f;
  // Without a target the arrow is asked to search again this often, seconds: the areas of a
  // level may come after the arrow first looked.
  // Metres from a target that is no area.
  static constexpr float kNoAreaReach = 1.f;
  static constexpr double kSearchAgainSeconds = 1.0;

  enum class Kind { Loading, Unloading };
  struct Way {
    Kind kind = Kind::Loading;
    engine::Vector3 to{0.f};  // the area's middle
    bool arrived = false;     // the rig stands well inside it
  };

  // Where the bot is to go this frame for the rig of `state`; none outside a delivery match, or
  // while the arrow has no area to point at.
  std::optional<Way> Next(FirstPersonState& state);

  // Whether this match is one of delivery.
  static bool DeliveryMatch();
  // What the errand is about, for the bot's status line; empty outside a delivery match.
  std::string Status() const;

  // Where the errand's news goes (one line each, without a prefix); unset, nowhere.
  std::function<void(const std::string&)> Say;

 private:
  void FollowCarried(FirstPersonState& state, int carried);
  // The arrow of the scene's controller, or else of the bot's own.
  Arrow3DVisibilityController* Chooser();
  static void Search(Arrow3DVisibilityController& chooser, int carried);

  engine::Ref<engine::GameObject> _ownArrow;
  double _ownMadeAt = -1e9;
  int _carried = -1;
  std::optional<Way> _way;
  double _searchedAt = -1e9;
};
