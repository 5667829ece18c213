/*
 * Turns the carried count, the action button and whatever lies near the player into take, drop and
 * area requests, and turns changes of the zone list into HUD, analytics and tutorial notices. Each
 * frame Update looks for an item first and passes the outcome on to UpdateAreas, so that one click
 * serves one purpose. The zone path is driven by the InLocations listener set in Awake and shares
 * no state with the frame path.
 */
#include "match/InTriggerController.h"

#include <algorithm>
#include <string>

#include "analytics/Metrica.h"
#include "match/PortableItem.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "platform/core/Debug.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "player/PlayerInputController.h"
#include "rules/MatchRules.h"
#include "seams/TutorialAPI.h"
#include "units/AbstractHitPoints.h"

namespace {

const char* LocationName(InTriggerController::Location location) {
  using L = InTriggerController::Location;
  switch (location) {
    case L::Battlefield:
      return "Battlefield";
    case L::EquipmentShop:
      return "EquipmentShop";
    case L::AmmoShop:
      return "AmmoShop";
    case L::Base:
      return "Base";
    case L::WeaponShop:
      return "WeaponShop";
    case L::SkinsShop:
      return "SkinsShop";
    case L::ShootingGallery:
      return "ShootingGallery";
    case L::MapsShop:
      return "MapsShop";
  }
  // Reached only by a value without a case above; the event still gets a readable name.
  return "Unknown";
}

}  // namespace

InTriggerController::Location InTriggerController::CurrentLocation(const std::vector<Location>& locations) {
  if (locations.empty()) return Location::Battlefield;
  // The order of the enum's values is the priority between overlapping zones, so reordering them
  // changes which location the HUD shows.
  return *std::max_element(locations.begin(), locations.end());
}

void InTriggerController::Awake() {
  InLocations.AddListenerAndRun(this,
                                [this](const std::vector<Location>& locations) { OnLocationsChanged(locations); });
  _hp = GetComponent<AbstractHitPoints>();
}

void InTriggerController::OnLocationsChanged(const std::vector<Location>& locations) {
  const Location location = CurrentLocation(locations);
  PlayerIndicatorsController::Instance()->CurrentTriggerLocation.SetValue(location);
  Metrica::ReportEvent(std::string("MoveLocation.") + LocationName(location));
  TutorialAPI::TutorialEvents& tutorial = TutorialAPI::Instance()->Events;
  switch (location) {
    case Location::WeaponShop:
      TutorialEvents.Invoke(StoreTriggerEvent::EnteredWeaponsStoreTrigger);
      tutorial.EnteredWeaponsStoreTrigger.Invoke();
      break;
    case Location::SkinsShop:
      TutorialEvents.Invoke(StoreTriggerEvent::EnteredSkinsStoreTrigger);
      tutorial.EnteredSkinsStoreTrigger.Invoke();
      break;
    case Location::MapsShop:
      TutorialEvents.Invoke(StoreTriggerEvent::EnteredMapStoreTrigger);
      tutorial.EnteredMapStoreTrigger.Invoke();
      break;
    // Every location but the three shops above counts as outside a store here, AmmoShop and
    // EquipmentShop included.
    default:
      TutorialEvents.Invoke(StoreTriggerEvent::ExitStoreTrigger);
      tutorial.ExitStoreTrigger.Invoke();
      break;
  }
}

void InTriggerController::Update() {
  const int carried = PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.Value();
  const int limit = MatchRules::Current().MaxTakenItems;
  // The click is an edge of the button: read once a frame, whoever uses it.
  PlayerInputController* input = PlayerInputController::Instance();
  const bool actionPressed = input != nullptr && input->ActionClick();

  PortableItem* item = nullptr;
  // An object without hit points counts as alive. With full hands no item is searched for, which
  // leaves the click to the areas and the drop.
  if (carried < limit && (!_hp || _hp->IsAlive())) {
    item = PortableItem::FindNearbyItem(*transform(), PortableItem::kTakeDistance);
  }
  if (item != nullptr) {
    TakeNearbyItem(item->netIdentity(), actionPressed);
    // False keeps loading and dropping off while an item is in reach; otherwise the click that
    // takes an item could also drop one. Unloading still goes on.
    UpdateAreas(false, carried, limit, actionPressed);
  } else {
    UpdateAreas(true, carried, limit, actionPressed);
  }
}

void InTriggerController::TakeNearbyItem(engine::NetworkIdentity* item, bool actionPressed) {
  if (!MatchRules::Current().AutoTakeItems) {
    PlayerIndicatorsController::Instance()->ActionButtonVisible.SetValue(
        PlayerIndicatorsController::ButtonPlayerAction::TakeObject);
    // Without AutoTakeItems the button hint shows on every frame in reach, but the request waits
    // for the click.
    if (!actionPressed) return;
  }
  if (SendTakePortableItem == nullptr) {
    engine::Debug::LogWarning("No network commands to take the item with: request dropped", this);
    return;
  }
  SendTakePortableItem(item);
}

void InTriggerController::UpdateAreas(bool interaction, int carried, int limit, bool actionPressed) {
  // With a limit of 3, carrying 0 shows loading areas only, 1 or 2 shows both kinds, and 3 shows
  // unloading areas only.
  const bool showUnloading = carried > 0;
  const bool showLoading = carried < limit;
  for (SupplyUnloadingArea* area : SupplyUnloadingArea::All()) area->SetVisible(showUnloading);
  for (SupplyLoadingArea* area : SupplyLoadingArea::All()) area->SetVisible(showLoading);

  bool inputTaken = false;
  if (interaction && showLoading) {
    if (SupplyLoadingArea* area = SupplyLoadingArea::FindNearbyArea(*transform())) {
      area->ActionFromClient();
      // Standing at a loading area uses up the input even without a click, so a press there does
      // not throw an item away.
      inputTaken = true;
    }
  }
  if (showUnloading) {
    if (SupplyUnloadingArea* area = SupplyUnloadingArea::FindNearbyArea(*transform())) area->ActionFromClient();
  }
  if (carried > 0 && interaction && !inputTaken && MatchRules::Current().PlayerCanThrowItem && actionPressed) {
    if (SendDropPortableItem == nullptr) {
      engine::Debug::LogWarning("No network commands to drop the item with: request dropped", this);
      return;
    }
    SendDropPortableItem();
  }
}
