/*
 * Makes one weapon purchase through the game's own windows, as a stage machine polled once a
 * frame. Each Update call works on a single stage and stays in it while something it needs is
 * absent or a touch does not land, so the next call tries again. The Shop stage stores the
 * weapon's name and slot for the later stages. The grant comes from outside this polling: an event
 * handler raises a flag that the Answer stage reads. Only a shop that closes before the buy touch
 * leaves a failure text.
 */
#include "tools/botclient/BotShop.h"

#include <utility>

#include "flow/HubPlaces.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Text.h"
#include "player/WeaponSettings.h"
#include "seams/OneButtonDialog.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "ui/ClientWindows.h"
#include "ui/GameplayHUD.h"
#include "ui/HudWeaponSelector.h"
#include "ui/WeaponShop.h"

namespace botclient {

ShopVisit::ShopVisit(std::function<void(const std::string&)> say) : _say(std::move(say)) {
  // Raised by the shop only once the backend granted the purchase.
  _purchasedHandler = TutorialAPI::Instance()->Events.PurchasedWeapon.Add([this](int) { _granted = true; });
}

// The handler captures this object, so it has to leave the event before the object is gone.
ShopVisit::~ShopVisit() {
  if (TutorialAPI* api = TutorialAPI::Instance()) api->Events.PurchasedWeapon.Remove(_purchasedHandler);
}

// The shop's coins label and the HUD's button of the weapon's slot.
std::string ShopVisit::Screen(const WeaponShop& shop) const {
  std::string holds = "nothing";
  for (GUISelector* button : engine::FindObjectsOfType<GUISelector>(true)) {
    // With several matching buttons the last one found is reported; with none the text stays
    // "nothing".
    if (button->SlotID != _slot || !button->gameObject()->activeSelf() || button->SelectedWeapon() == nullptr) continue;
    holds = button->SelectedWeapon()->ShopSettings.itemName;
  }
  const std::string coins = shop._money ? shop._money->text : std::string("-");
  return "coins " + coins + ", slot " + std::to_string(_slot) + " holds " + holds;
}

bool TouchHubPlace(PlayerIndicatorsController::TriggerLocationType location) {
  HubPlaces* hub = HubPlaces::instance.get();
  if (hub == nullptr) return false;
  for (const HubPlaces::Place& place : hub->places) {
    // The first place that matches and has a button decides the result, even when its touch fails.
    if (place.location == location && place.button) return ClientWindows::Click(*place.button);
  }
  return false;
}

bool ShopVisit::Update() {
  switch (_stage) {
    case Stage::Zone: {
      GameGUIManager* hud = GameplayHUD::Find();
      PlayerDataController* store = PlayerDataController::Instanse();
      if (hud == nullptr || !hud->ButtonShop || store == nullptr) return false;
      PlayerIndicatorsController* model = PlayerIndicatorsController::Instance();
      if (model->CurrentTriggerLocation.Value() != PlayerIndicatorsController::TriggerLocationType::WeaponShop) {
        // The walk there takes a moment; one touch starts it.
        if (!_walking && TouchHubPlace(PlayerIndicatorsController::TriggerLocationType::WeaponShop)) {
          // Set only after a touch that landed: a missed one is repeated next frame, a started
          // walk is not.
          _walking = true;
          _say("shop: walks to the weapon shop");
        }
        return false;
      }
      if (store->WeaponsPrices.empty()) return false;  // the store is still being read
      if (!ClientWindows::Click(*hud->ButtonShop)) {
        // The touch is retried every frame, but this line is said once.
        if (_untouched.empty()) _say("shop: cannot touch SHOP yet");
        _untouched = "SHOP";
        return false;
      }
      _say("shop: touches SHOP");
      _stage = Stage::Shop;
      return false;
    }
    case Stage::Shop: {
      auto* shop = ClientWindows::Find<WeaponShop>();
      if (shop == nullptr || !shop->_selectedItem || !shop->_selectedItem->Weapon || !shop->_buyButtonText)
        return false;
      const WeaponSettings& weapon = *shop->_selectedItem->Weapon;
      _weapon = weapon.ShopSettings.itemName;
      // Must be set before Screen runs below, which looks up the HUD button by this slot.
      _slot = weapon.ShopSettings.SlotID;
      _say("shop: offers " + _weapon + " at \"" + shop->_buyButtonText->text + "\", " + Screen(*shop));
      _stage = Stage::Buy;
      return false;
    }
    case Stage::Buy: {
      auto* shop = ClientWindows::Find<WeaponShop>();
      if (shop == nullptr) {
        _failure = "the weapon shop closed before the purchase";
        _stage = Stage::Done;
        return true;
      }
      if (!shop->_buyButton || !ClientWindows::Click(*shop->_buyButton)) return false;
      _say("shop: buys " + _weapon);
      _stage = Stage::Answer;
      return false;
    }
    case Stage::Answer: {
      // A closed shop is no failure here, since the purchase is already under way; only the screen
      // text is lost.
      auto* shop = ClientWindows::Find<WeaponShop>();
      bool refused = false;
      for (engine::GameObject* window : ClientWindows::Open())
        refused = refused || window->GetComponent<OneButtonDialog>();
      if (!_granted && !refused) return false;
      const std::string screen = shop != nullptr ? Screen(*shop) : std::string("the shop closed");
      // If a grant and a message box are both there, the grant wins.
      _say(std::string(_granted ? "shop: bought " : "shop: refused ") + _weapon + ": " + screen);
      _stage = Stage::Done;
      return true;
    }
    case Stage::Done:
      return true;
  }
  return true;
}

}  // namespace botclient
