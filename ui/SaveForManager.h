#pragma once
// The save-for goal: how far the coin balance is from the cheapest weapon not yet owned, and
// how many battles that takes at the last match's coin reward. A reached goal offers to open
// the weapon shop. The window is placed in the home base's layout, not opened by code; it
// closes itself when it has nothing to show.
//
//   SaveForManager::Place(*hud->gameObject());  // "UI/SaveForWindow" in the home base

#include <string>
#include <vector>

#include "flow/LoadingSceneWidgets.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Outline.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"

namespace engine {
class Sprite;
}

// The kinds of goal.
enum class ShopItemType { Weapon = 0 };

// One goal line.
class SaveForItem : public engine::Component {
 public:
  struct Progress {
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Outline> outline;  // on the label
    engine::Ref<engine::GameObject> particle;
  };

  ShopItemType type = ShopItemType::Weapon;
  engine::Ref<engine::Image> targetIcon;
  engine::Ref<engine::Text> saveFor;
  Progress progress;
  engine::Ref<engine::Text> battlesLeft;
  engine::Ref<engine::Button> buyButton;

  void RemapReferences(const engine::ObjectRemap& map) override;
};

class SaveForManager : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/SaveForWindow";
  // Prices are looked at again this often until the catalogue's first weapon has one.
  static constexpr int kPriceWaitMilliseconds = 200;

  engine::Ref<LoadingSceneImageList> loadingSceneImageList;  // not used
  std::vector<ShopItemType> shopItemTypes;
  engine::Ref<SaveForItem> saveForTemplate;
  engine::Ref<engine::Button> closeButton;
  std::vector<engine::Ref<SaveForItem>> _saveForItems;  // not used: lines live under the template's parent

  static engine::GameObject* CreateTemplate();
  static void RegisterTemplate();
  // Makes the window of the template under the layout's object; its back action destroys it,
  // as the window manager's would. Null (logged) when the template is missing.
  static SaveForManager* Place(engine::GameObject& parent);

  // Completes once the prices are loaded: the catalogue's first weapon has one, or the price
  // table has any (at once without a catalogue).
  engine::Task<void> WaitForLoad();
  bool LoadShopItem(ShopItemType type);
  bool LoadWeaponData();
  bool CreateItem(ShopItemType type, int targetCoins, engine::Sprite* targetSprite,
                  const std::string& saveForLocalizationCode);
  void Close() { Back(); }

  // Whether the window has finished building its lines (and closed itself when there was none).
  bool loaded() const { return _loaded; }

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  static engine::Task<void> Load(engine::Ref<SaveForManager> self);
  void Buy(ShopItemType type);

  bool _loaded = false;
};
