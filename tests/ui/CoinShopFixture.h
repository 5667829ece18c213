/*
 * Builds and tears down the world around a coin shop test, so that a test only describes its
 * stock, account and loadout and then acts. The constructor clears the store's static state,
 * installs the fake backend and registers windows and texts; the destructor removes the backend,
 * the store's static state and the resources. A test normally calls Catalogue and Account first,
 * then StartStore, which steps frames until login and prices are there and fills the store pointer
 * that Coins reads. Purchases and Events look back at what the backend and the analytics recorded.
 */
#pragma once
// The coin shops' test bench: the online store over the in-memory backend (a coin balance and a
// price list), a weapon catalogue with its loadout, the window manager with its templates, and
// the texts the shops show. Frames run on the manual clock.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/OnlinePlayfabController.h"
#include "economy/Inventory.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "player/WeaponSettings.h"
#include "seams/OneButtonDialog.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/backend/FakeBackend.h"
#include "tests/ui/PlatformScope.h"
#include "ui/ClientWindows.h"
#include "ui/UIManager.h"

namespace shoptest {

struct CatalogueWeapon {
  const char* id;
  int slot;
  int itemId;
};

class CoinShopTest : public testsupport::AnalyticsTest {
 protected:
  CoinShopTest() : api(std::make_shared<FakeBackend>()) {
    engine::Debug::SetConsoleOutput(false);
    OnlinePlayfabController::ResetForTests();
    OnlinePlayfabController::DeviceIdOverride = "device-1";
    // Answers with a finished task, so the client configuration needs no file. Its platform list
    // holds the same "Linux" that SetPlatform gives below; change the two together.
    OnlinePlayfabController::ClientConfigLoader = [] {
      return engine::FromResult(std::optional<backend::ClientConfig>(backend::ClientConfig{7, 3, {"Linux"}}));
    };
    backend::BackendApi::Install(api);
    engine::Application::SetPlatform("Linux");
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    UIManager::RegisterTemplates();
    Localization::Instanse()->Rewrite(
        "VendingMachines.Full|Full\n"
        "VendingMachines.BuyAll|Buy all {price}\n"
        "WeaponsShop.Buttons.Select|Select\n"
        "DialogWindows.NotEnoughMoney.Header|No coins\n"
        "DialogWindows.NotEnoughMoney.Message|It costs {price}, you have {money}\n"
        "DialogWindows.NotEnoughMoney.Button|OK\n"
        "DialogWindows.BuyWeaponsError.Header|Purchase failed\n"
        "DialogWindows.BuyWeaponsError.Message|Try again\n"
        "DialogWindows.BuyWeaponsError.Button|OK\n");
    // A returning player: an empty selection would start the tutorial.
    api->info.UserData["UserState"] = R"({"SelectedWeapons":["Pistol"]})";
  }
  ~CoinShopTest() override {
    backend::BackendApi::Install(nullptr);
    OnlinePlayfabController::ResetForTests();
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // The catalogue, in shop order.
  void Catalogue(const std::vector<CatalogueWeapon>& list) {
    auto shop = std::make_shared<ShopData>();
    for (const CatalogueWeapon& entry : list) {
      auto weapon = std::make_shared<WeaponSettings>(std::string(entry.id) + "Asset");
      weapon->ShopSettings.itemName = entry.id;
      weapon->ShopSettings.SlotID = entry.slot;
      weapon->ShopSettings.itemID = entry.itemId;
      weapon->ShopSettings.maxUnit = 4;
      weapon->ShopSettings.MaxAmmoInMag = 10;
      // The catalogue gets only a raw pointer, so this map is what keeps the weapon alive for the
      // test. Ids in one list must differ: a repeated id would replace the entry and release the
      // earlier weapon.
      weapons[entry.id] = weapon;
      shop->AllWeapons.emplace_back(weapon.get());
    }
    engine::Resources::Register(ShopData::kResourcePath, shop);
  }
  // Prices of the backend's store, and the coins and owned weapons of the account.
  void Account(int coins, std::vector<backend::StoreItem> prices, std::vector<std::string> owned = {}) {
    // Prices and coins are replaced on a second call, but owned weapons are appended. Login info
    // and inventory get the same values so that the two backend answers agree.
    api->store = std::move(prices);
    api->info.VirtualCurrency["SC"] = coins;
    api->inventory.VirtualCurrency["SC"] = coins;
    for (const std::string& id : owned) {
      api->info.Inventory.push_back({id, "Weapon", std::nullopt});
      api->inventory.Inventory.push_back({id, "Weapon", std::nullopt});
    }
  }
  OnlinePlayfabController* StartStore() {
    store = engine::GameObject::Create("[PlayfabController]")->AddComponent<OnlinePlayfabController>();
    // Login alone is not enough: the price table must also have entries, so an empty one counts as
    // not started.
    const bool ready = StepUntil(
        [this] { return store->AuthenticatedTask().IsCompleted() && !store->WeaponsPrices.empty(); }, 400, 0.1f);
    EXPECT_TRUE(ready) << "the store did not start";
    return store;
  }
  Inventory* MakeLoadout(std::vector<std::string> startWeapons) {
    auto* loadout = engine::GameObject::Create("Inventory")->AddComponent<Inventory>();
    // The weapons and the preferences switch have to be set before Init, which works from them.
    loadout->_activeWeapons = std::move(startWeapons);
    loadout->LoadingFromPlayerPrefs = false;
    loadout->Init();
    return loadout;
  }

  OneButtonDialog* Box() const { return engine::FindObjectOfType<OneButtonDialog>(); }
  // Presses the open box's button and lets it go.
  void CloseBox() {
    if (OneButtonDialog* box = Box()) box->ClickButton();
    StepFrames(3);
  }
  // Needs StartStore first, as the store pointer is null until then.
  int Coins() const { return store->StandardCoins.Value(); }
  std::vector<std::string> Purchases() const {
    std::vector<std::string> calls;
    for (const std::string& call : api->calls) {
      // A match at position 0 is a prefix test, and the prefix has 13 characters:
      // "PurchaseItem:Pistol" gives "Pistol".
      if (call.rfind("PurchaseItem:", 0) == 0) calls.push_back(call.substr(13));
    }
    return calls;
  }
  std::vector<engine::AnalyticsParameters> Events(const std::string& name) const {
    std::vector<engine::AnalyticsParameters> found;
    for (const auto& event : first->events()) {
      if (event.name == name) found.push_back(event.parameters);
    }
    return found;
  }

  std::shared_ptr<FakeBackend> api;
  // As a member it exists before the constructor's body runs and goes after the destructor's body,
  // so it spans both.
  uitest::PlatformScope _platform;
  OnlinePlayfabController* store = nullptr;
  std::map<std::string, std::shared_ptr<WeaponSettings>> weapons;
};

}  // namespace shoptest
