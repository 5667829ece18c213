#pragma once
// The language chooser of the settings window: a button showing the current language that, when
// pressed, opens a scrolling list of the offered languages while the window's other controls
// fade out. Picking a row closes the list, shows the choice on the button and raises
// onLanguageSelected with the row's system-language name. The panels open, close and fade
// through the tween shortcuts, without delay and on real time (so they move while the game is
// paused). Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "foundations/LanguageItemView.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

class LanguageItemsViewController : public engine::Component {
 public:
  // A panel resized to open and close.
  struct RectItem {
    engine::Ref<engine::RectTransform> rect;
    engine::Vector2 activeSize{0.f};
    engine::Vector2 inactiveSize{0.f};
    float animationTime = 0.5f;
    bool visible = false;

    void Show();
    void Hide();
    // Closed at once, without a tween.
    void HideForced();
  };
  // A control faded and scaled while the list is open.
  struct CgItem {
    engine::Ref<engine::CanvasGroup> cg;
    float activeAlpha = 1.f;
    float inactiveAlpha = 0.f;
    float activeScale = 1.f;
    float inactiveScale = 1.f;
    float animationTime = 0.5f;
    bool visible = false;

    void Show();
    void Hide();
  };

  std::function<void(const std::string&)> onLanguageSelected;
  engine::Ref<engine::GameObject> item;  // the row template (holds a LanguageItemView)
  engine::Ref<engine::GridLayoutGroup> gridLayout;
  engine::Ref<engine::RectTransform> scrollContent;
  engine::Ref<engine::ScrollRect> scrollRect;
  engine::Ref<ActiveLanguageItemView> activeItemView;
  RectItem scrollBar;
  RectItem substrate;
  CgItem autoshootCG;
  CgItem musicCG;
  CgItem soundCG;
  CgItem musicThumbnail;
  CgItem soundThumbnail;
  std::vector<engine::Ref<LanguageItemView>> itemList;

  // A row for the entry under gridLayout, named after its system name.
  void InitializeNewItem(const LanguageItem& langItem);
  void AddItemToList(LanguageItemView* itemView, const LanguageItem& langItem);
  void AddNewElement(const LanguageItem& langItem);
  // Sizes scrollContent's height to the rows of gridLayout; its width stays.
  void SetContentHeight();
  // Marks the row of that system name (the button copies it and the list closes) and unmarks
  // the others.
  void ActivateItem(const std::string& systemLanguageString);
  void UpdateViewList(LanguageItemView* clickedView);
  void SetActiveItemView(LanguageItemView* item);
  void SendEvent(const std::string& language);
  // The button's press: opens a closed list, closes an open one.
  void OnClick();
  void Show();
  void Hide();

  void OnEnable() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  // The rows whose onClick this controller set, to take it back when it goes.
  std::vector<engine::Ref<LanguageItemView>> _listening;
};
