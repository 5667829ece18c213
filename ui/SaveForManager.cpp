/*
 * Shows the player a savings goal: the cheapest weapon not yet owned, the coins held against its
 * price, and the battles left at the last match's reward, or a buy button once the balance covers
 * it. The window is built once as a registered template and copied under a parent on demand.
 * Starting the copy hides its sample line and runs a coroutine that waits for sign-in and prices,
 * then clones the sample for each goal it can show. With no goal to show, the window closes
 * itself. The coroutines hold a reference to the window and test it after each wait, because the
 * window may be gone by then.
 */
#include "ui/SaveForManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "backend/OnlinePlayfabController.h"
#include "economy/CoinShop.h"
#include "economy/Inventory.h"
#include "flow/LoadingSceneWidgets.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/ui/WindowParts.h"
#include "player/WeaponSettings.h"
#include "seams/PlayerDataController.h"
#include "ui/ShopWindowParts.h"
#include "ui/UIManager.h"

namespace {

using engine::Vector2;

// Prices and balances are ints on the goal's line; a price past that is no goal.
constexpr long long kMaxCoins = INT_MAX;

// Battles of `lastReward` coins until `coins` reach `targetCoins`, at least one.
int BattlesLeft(int targetCoins, int coins, int lastReward) {
  // The subtraction is done in double, so a large target with a negative balance cannot overflow
  // an int. The caller has already refused a reward of zero or less. Example: target 1000, coins
  // 350, reward 200 gives 650 / 200 = 3.25, rounded up to 4.
  const double battles = std::ceil((static_cast<double>(targetCoins) - coins) / lastReward);
  // A goal already reached gives zero or less, which the lower bound turns into 1. The upper bound
  // keeps the cast within int.
  return static_cast<int>(std::clamp(battles, 1.0, static_cast<double>(kMaxCoins)));
}

}  // namespace

// A copied line must write to its own labels and button, not to those of the line it was copied
// from, so a new reference field has to be added here too.
void SaveForItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(targetIcon);
  map.Remap(saveFor);
  map.Remap(progress.label);
  map.Remap(progress.outline);
  map.Remap(progress.particle);
  map.Remap(battlesLeft);
  map.Remap(buyButton);
}

engine::GameObject* SaveForManager::CreateTemplate() {
  auto* window = shopwindows::NewWindow<SaveForManager>("SaveForWindow");
  engine::GameObject* root = window->gameObject();
  window->shopItemTypes = {ShopItemType::Weapon};
  window->closeButton = windowparts::LabelledButton(*root, "Close", "CLOSE", Vector2(0.9f, 0.9f), Vector2(0.f));

  engine::GameObject* line = windowparts::Child(*root, "SaveForItem");
  windowparts::Place(*line, Vector2(0.5f), Vector2(0.f), Vector2(900.f, 300.f));
  auto* item = line->AddComponent<SaveForItem>();
  engine::GameObject* icon = windowparts::Child(*line, "TargetIcon");
  windowparts::Place(*icon, Vector2(0.15f, 0.5f), Vector2(0.f), Vector2(200.f));
  item->targetIcon = icon->AddComponent<engine::Image>();
  item->targetIcon->SetRaycastTarget(false);
  item->saveFor = windowparts::Label(*line, "SaveFor");
  windowparts::Place(*item->saveFor->gameObject(), Vector2(0.6f, 0.85f), Vector2(0.f), Vector2(500.f, 50.f));
  item->progress.label = windowparts::Label(*line, "Progress");
  windowparts::Place(*item->progress.label->gameObject(), Vector2(0.6f, 0.6f), Vector2(0.f), Vector2(500.f, 50.f));
  item->progress.outline = item->progress.label->gameObject()->AddComponent<engine::Outline>();
  // The particles are a child of the label's object, so they can be switched off while the label
  // stays visible.
  item->progress.particle = windowparts::Child(*item->progress.label->gameObject(), "Particles");
  item->battlesLeft = windowparts::Label(*line, "BattlesLeft");
  windowparts::Place(*item->battlesLeft->gameObject(), Vector2(0.6f, 0.35f), Vector2(0.f), Vector2(500.f, 50.f));
  item->buyButton = windowparts::LabelledButton(*line, "Buy", "BUY", Vector2(0.6f, 0.1f), Vector2(0.f));
  window->saveForTemplate = item;
  return root;
}

void SaveForManager::RegisterTemplate() { engine::Resources::RegisterObject(kTemplatePath, CreateTemplate()); }

// Returns null, with an error logged, when the template is not registered or carries no window
// component.
SaveForManager* SaveForManager::Place(engine::GameObject& parent) {
  auto* original = engine::Resources::Load<engine::GameObject>(kTemplatePath);
  if (original == nullptr) {
    engine::Debug::LogError(engine::Format("SaveForManager: no window template \"{0}\"", kTemplatePath));
    return nullptr;
  }
  engine::GameObject* object = engine::Instantiate(original, parent.transform());
  auto* window = object->GetComponent<SaveForManager>();
  if (window == nullptr) {
    engine::Debug::LogError(engine::Format("SaveForManager: \"{0}\" has no save-for window", kTemplatePath));
    engine::Destroy(object);
    return nullptr;
  }
  // The handler holds a reference rather than a raw pointer, so a back click after the object has
  // gone does nothing.
  engine::Ref<engine::GameObject> placed(object);
  window->OnBackClick = [placed] {
    if (placed) engine::Destroy(placed.get());
  };
  return window;
}

void SaveForManager::Start() {
  shopwindows::BackOnClick(closeButton, this);
  // The sample line stays in the window as the source of the clones; left active, it would appear
  // as an extra, unfilled line.
  if (saveForTemplate) saveForTemplate->gameObject()->SetActive(false);
  engine::Task<void> load = Load(engine::Ref<SaveForManager>(this));
}

engine::Task<void> SaveForManager::Load(engine::Ref<SaveForManager> self) {
  // Every line needs the last match's reward: without one the window would only stand in the
  // way of the home base (and its tutorial) while it waits.
  if (const int lastReward = OnlinePlayfabController::LastReward(); lastReward <= 0) {
    engine::Debug::Log("Last reward = " + std::to_string(lastReward));
    self->_loaded = true;
    self->Close();
    co_return;
  }
  if (PlayerDataController* player = PlayerDataController::Instanse()) {
    engine::Task<void> authenticated = player->AuthenticatedTask();
    co_await authenticated;
  }
  // The window may have been destroyed during the wait; nothing of it may be touched before this
  // test.
  if (!self) co_return;
  engine::Task<void> prices = self->WaitForLoad();
  co_await prices;
  if (!self) co_return;
  bool built = false;
  // The call stands before `|| built` on purpose: the other way round, the first line built would
  // short-circuit the rest and later types would never be loaded.
  for (ShopItemType type : self->shopItemTypes) built = self->LoadShopItem(type) || built;
  self->_loaded = true;
  if (!built) self->Close();
}

// Polls until prices are there or the window has gone. It also returns at once when there is no
// loadout or no weapon, since waiting has nothing to watch; the loading step then finds no goal.
engine::Task<void> SaveForManager::WaitForLoad() {
  engine::Ref<SaveForManager> self(this);
  while (self) {
    Inventory* loadout = Inventory::Instanse();
    if (loadout == nullptr || !loadout->ShopData || loadout->ShopData->AllWeapons.empty()) co_return;
    // A price other than zero on the first weapon is taken as the sign that prices have arrived.
    if (loadout->GetPrice(loadout->ShopData->AllWeapons.front().get()) != 0) co_return;
    // A first weapon nobody sells (a start weapon) never gets a price: a loaded table will do.
    PlayerDataController* player = PlayerDataController::Instanse();
    if (player != nullptr && !player->WeaponsPrices.empty()) co_return;
    engine::Task<void> pause = engine::Delay(kPriceWaitMilliseconds);
    co_await pause;
  }
}

bool SaveForManager::LoadShopItem(ShopItemType type) {
  switch (type) {
    case ShopItemType::Weapon:
      return LoadWeaponData();
  }
  return false;
}

bool SaveForManager::LoadWeaponData() {
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) {
    engine::Debug::LogWarning("SaveForManager: no weapon loadout in the scene", this);
    return false;
  }
  WeaponSettings* target = coinshop::CheapestWeaponNotOwned(*loadout);
  if (target == nullptr) return false;
  const unsigned price = loadout->GetPrice(target);
  // Refusing here keeps the cast below within int: 2147483646 is still accepted, 2147483647 is
  // not.
  if (price >= kMaxCoins) return false;  // the cheapest is out of reach, so is every other
  return CreateItem(ShopItemType::Weapon, static_cast<int>(price), target->ShopSettings.imageSprite.get(),
                    "SaveForWindow.SaveForWeapon");
}

bool SaveForManager::CreateItem(ShopItemType type, int targetCoins, engine::Sprite* targetSprite,
                                const std::string& saveForLocalizationCode) {
  // Read again because waits lie between the first check and this one, and the value is a divisor
  // below.
  const int lastReward = OnlinePlayfabController::LastReward();
  engine::Debug::Log("Last reward = " + std::to_string(lastReward));
  if (lastReward <= 0) return false;
  const int coins = coinshop::Balance();
  engine::Debug::Log("current coins=" + std::to_string(coins) + ", target coins=" + std::to_string(targetCoins));
  const int battles = BattlesLeft(targetCoins, coins, lastReward);
  if (!saveForTemplate) {
    engine::Debug::LogError("SaveForManager: no line template", this);
    return false;
  }

  engine::Transform* place = saveForTemplate->transform();
  // The clone takes the sample's position, rotation and parent, so the layout of the sample
  // decides where the line appears.
  SaveForItem* item = engine::Instantiate(saveForTemplate.get(), place->position(), place->rotation(), place->parent());
  if (item == nullptr) return false;
  if (targetSprite != nullptr && item->targetIcon) item->targetIcon->SetSprite(targetSprite);
  item->type = type;
  Localization* texts = Localization::Instanse();
  if (item->saveFor) item->saveFor->text = Localization::ToUpper(texts->Item(saveForLocalizationCode));

  // A balance equal to the price counts as saved. With 300 coins, a price of 500 and a last reward
  // of 80, the line shows 300 against 500 and 3 battles; with 500 coins it shows the saved text
  // and the buy button.
  const bool saving = coins < targetCoins;
  if (item->progress.label) {
    item->progress.label->text = saving ? engine::Format("{0} \xC2\xA3  / {1} \xC2\xA3", coins, targetCoins)
                                        : texts->Item("SaveForWindow.Saved");
  }
  if (item->progress.outline) item->progress.outline->SetEnabled(!saving);
  if (item->progress.particle) item->progress.particle->SetActive(!saving);
  if (item->battlesLeft) {
    // The text is blanked once the goal is reached, as the battle count is at least 1 even then.
    item->battlesLeft->text = saving ? texts->Item("SaveForWindow.BattlesLeft", "{x}", std::to_string(battles)) : "";
  }
  shopwindows::SetShown(item->buyButton, !saving);
  if (!saving && item->buyButton) {
    engine::Ref<SaveForManager> self(this);
    item->buyButton->onClick.AddListener([self, type] {
      if (self) self->Buy(type);
    });
  }
  // The clone is copied from a hidden sample and so starts hidden; it is shown only after its
  // texts and button are set.
  item->gameObject()->SetActive(true);
  return true;
}

// After closing, only the `type` argument and static calls are used, so nothing here depends on
// the window still existing.
void SaveForManager::Buy(ShopItemType type) {
  MainSoundManager::PlayUI("ButtonClick_Big");
  Close();
  switch (type) {
    case ShopItemType::Weapon: {
      // The shop opens on the cheapest weapon not owned: the goal's.
      engine::Task<void> shop = UIManager::WeaponShop();
      (void)shop;
      break;
    }
  }
}

void SaveForManager::RemapReferences(const engine::ObjectRemap& map) {
  AbstractDialog::RemapReferences(map);
  // The copy must refer to its own sample line, because it hides that line on start and clones
  // from it.
  map.Remap(saveForTemplate);
  map.Remap(closeButton);
}
