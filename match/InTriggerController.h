#pragma once
// The local player's side of items and areas, on the player's object (the one whose collider
// enters trigger volumes). Each frame it decides whether the player takes an item lying nearby,
// which areas are shown, which area actions to request and whether the action button drops an
// item. It also keeps the zones the player stands in: the largest of them is the HUD's current
// location, reported to analytics and the tutorial.

#include <vector>

#include "foundations/EventValue.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

class AbstractHitPoints;

namespace engine {
class NetworkIdentity;
}

class InTriggerController : public engine::Component {
 public:
  using Location = PlayerIndicatorsController::TriggerLocationType;

  // What the tutorial hears when the current location changes.
  enum class StoreTriggerEvent {
    EnteredWeaponsStoreTrigger,
    EnteredSkinsStoreTrigger,
    EnteredMapStoreTrigger,
    ExitStoreTrigger
  };
  static inline engine::Event<StoreTriggerEvent> TutorialEvents;

  // The client's item requests, as the game's network commands send them. Unset (match play
  // alone, tests): the request is dropped with a warning.
  static inline void (*SendTakePortableItem)(engine::NetworkIdentity* item) = nullptr;
  static inline void (*SendDropPortableItem)() = nullptr;

  // The zones the player stands in, one entry per entered zone. Change it through
  // MutableValue() and then Invoke().
  EventValue<std::vector<Location>> InLocations;

  // The largest entry, Battlefield when there is none.
  static Location CurrentLocation(const std::vector<Location>& locations);

  void Awake() override;
  void Update() override;

 private:
  void OnLocationsChanged(const std::vector<Location>& locations);
  void TakeNearbyItem(engine::NetworkIdentity* item, bool actionPressed);
  void UpdateAreas(bool interaction, int carried, int limit, bool actionPressed);

  engine::Ref<AbstractHitPoints> _hp;
};
