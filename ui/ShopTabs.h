#pragma once
// The tab strip of the shop screens and the small weapon showcase. The strip highlights one tab
// at a time and raises onUpdateView after each change; the screens that own it read the current
// tab's nameId. The showcase lists every catalogue weapon as a button that puts it into the
// loadout directly, owned or not, and frames the ones in the loadout.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

struct WeaponSettings;

class AbstractTabView : public engine::Component {
 public:
  std::function<void(AbstractTabView*)> onClick;
  std::string nameId;  // read by the screens that own the tabs
  bool _active = true;

  virtual void SetActiveView() = 0;
  virtual void SetInactiveView() = 0;

  void Activate(bool active) {
    if (active) {
      SetActiveView();
    } else {
      SetInactiveView();
    }
    _active = active;
  }
  void SendClick() {
    if (onClick) onClick(this);
  }
};

// The weapon shop's tab look: the atlas sprite and the caption colour per state.
class WeaponShopTabView : public AbstractTabView {
 public:
  engine::Ref<engine::AtlasImage> buttonImage;
  std::string activeIconName;
  std::string inactiveIconName;
  engine::Ref<engine::Text> buttonText;
  engine::Color activeColor{1.f, 1.f, 1.f, 1.f};
  engine::Color inactiveColor{0.5f, 0.5f, 0.5f, 1.f};

  void SetActiveView() override { Show(activeIconName, activeColor); }
  void SetInactiveView() override { Show(inactiveIconName, inactiveColor); }
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void Show(const std::string& icon, const engine::Color& color);
};

class ShopTabsViewController : public engine::Component {
 public:
  static constexpr float kSelectDelaySeconds = 0.5f;  // game time between the sound and the click
  static constexpr const char* kSelectSound = "ShopTabs_Select";
  // The tab shown first; other screens set it before they open a shop.
  static inline int defaultActiveViewId = 1;

  engine::Event<> onUpdateView;
  std::vector<engine::Ref<AbstractTabView>> shopTabList;
  engine::Ref<AbstractTabView> defaultActiveView;  // set in layouts; not read
  engine::Ref<AbstractTabView> CurrentView;

  // Plays the select sound, then clicks tab `id` after kSelectDelaySeconds; an index out of the
  // list selects none.
  void SelectTab(int id);
  // Highlights the clicked tab, dims the others and raises onUpdateView.
  void UpdateViewList(AbstractTabView* clickedView);
  void SendUpdateView() { onUpdateView.Invoke(); }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  AbstractTabView* TabAt(int index) const;
  int DefaultIndex() const;
  engine::Routine ClickLater(int id);

  std::vector<engine::Ref<AbstractTabView>> _ownClickActions;  // the tabs whose action is ours
};

class SelectWeaponButton : public engine::Component {
 public:
  engine::Ref<engine::Image> Icon;
  engine::Ref<engine::Button> _button;
  engine::Ref<engine::GameObject> SelectedFrame;
  engine::Ref<engine::Text> WeaponName;

  WeaponSettings* SelectedWeapon() const { return _selectedWeapon.get(); }
  // Another weapon refreshes the icon and the name; none clears both.
  void SetSelectedWeapon(WeaponSettings* weapon);
  // The frame shows while the loadout holds this weapon in its slot.
  void RefreshFrame();
  // Puts the weapon into the loadout, owned or not.
  void Click();
  // After an edit of the settings: the icon again, and a line when it has none.
  void OnValidate();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void RefreshView();

  engine::Ref<WeaponSettings> _selectedWeapon;
};

class WeaponSelectorShowcase : public engine::Component {
 public:
  engine::Ref<engine::RectTransform> Panel;
  engine::Ref<SelectWeaponButton> Template;

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
