/*
 * Stands in for walking around the base: each button starts a short timed routine that rewrites
 * the player's list of zones and announces it. Build creates the buttons and the zone tracker, and
 * Start then connects the clicks and puts the player in the base. Listeners of the tracker see the
 * same kind of change whichever button caused it.
 */
#include "flow/HubPlaces.h"

#include "match/InTriggerController.h"
#include "platform/core/Debug.h"
#include "platform/ui/WindowParts.h"

HubPlaces* HubPlaces::Build(engine::GameObject& parent) {
  auto* hub = parent.AddComponent<HubPlaces>();
  instance = engine::Ref<HubPlaces>(hub);
  const struct {
    const char* name;
    const char* label;
    Location location;
    float x;
  } buttons[] = {{"WeaponShopPlace", kWeaponShop, Location::WeaponShop, 0.3f},
                 {"MapsShopPlace", kMapsShop, Location::MapsShop, 0.5f},
                 {"OutsidePlace", kOutside, Location::Base, 0.7f}};
  for (const auto& entry : buttons) {
    engine::Button* button = windowparts::LabelledButton(parent, entry.name, entry.label,
                                                         engine::Vector2(entry.x, 0.4f), engine::Vector2(0.f));
    hub->places.push_back({engine::Ref<engine::Button>(button), entry.location});
  }
  hub->player = engine::GameObject::Create("[HubPlayer]")->AddComponent<InTriggerController>();
  return hub;
}

void HubPlaces::MoveTo(Location location) {
  if (!player) {
    engine::Debug::LogWarning("HubPlaces: no player to move", this);
    return;
  }
  std::vector<Location>& zones = player->InLocations.MutableValue();
  // The base always stays in the list: the weapon shop gives {Base, WeaponShop}, the outside just
  // {Base}. Invoke comes last, so listeners get the finished list.
  zones = {Location::Base};
  if (location != Location::Base) zones.push_back(location);
  player->InLocations.Invoke();
}

// Each click starts its own walk and cancels none, so after two quick clicks the later one decides
// the place.
engine::Routine HubPlaces::WalkTo(Location location) {
  co_await engine::WaitForSeconds{kWalkSeconds};
  MoveTo(location);
}

void HubPlaces::Start() {
  engine::Ref<HubPlaces> self(this);
  for (const Place& place : places) {
    if (!place.button) continue;
    const Location location = place.location;
    place.button->onClick.AddListener([self, location] {
      if (self) self->StartRoutine(self->WalkTo(location));
    });
  }
  MoveTo(Location::Base);
}
