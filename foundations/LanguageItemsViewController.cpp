/*
 * Builds a row for each language under the grid, opens and closes the list panels, and turns a row
 * press into a language choice. A press goes through the row's onClick to UpdateViewList, which
 * restyles the rows and lets SetActiveItemView update the button, close the list and raise
 * onLanguageSelected; ActivateItem does the same by name. The panels and the faded controls move
 * in opposite directions. Their visible flags record the last request, not the end of a tween.
 */
#include "foundations/LanguageItemsViewController.h"

#include <algorithm>

#include "foundations/AppUtilities.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Transform.h"

namespace {

using engine::EaseType;

void PlaySound(std::string_view key) {
  // Without the sound service (a scene without one) the chooser works silently.
  if (MainSoundManager* sounds = MainSoundManager::Instance()) sounds->PlayUISound(key);
}

}  // namespace

// ---- panels

void LanguageItemsViewController::RectItem::Show() {
  engine::RectTransform* r = rect.get();
  // Starts from the panel's present size rather than inactiveSize, so a press during a closing
  // tween carries on from where the panel stands.
  AppUtilities::AnimateRectSize(r, r != nullptr ? r->sizeDelta() : activeSize, activeSize, animationTime, 0.f,
                                EaseType::easeOutSine, true);
  // Set as the tween starts, so OnClick can already reverse an opening that is still moving.
  visible = true;
}

void LanguageItemsViewController::RectItem::Hide() {
  engine::RectTransform* r = rect.get();
  AppUtilities::AnimateRectSize(r, r != nullptr ? r->sizeDelta() : inactiveSize, inactiveSize, animationTime, 0.f,
                                EaseType::easeInSine, true);
  visible = false;
}

void LanguageItemsViewController::RectItem::HideForced() {
  if (engine::RectTransform* r = rect.get()) r->SetSizeDelta(inactiveSize);
  visible = false;
}

void LanguageItemsViewController::CgItem::Show() {
  engine::CanvasGroup* group = cg.get();
  if (group == nullptr) {
    engine::Debug::LogWarning("LanguageItemsViewController: a faded control has no canvas group");
  } else {
    AppUtilities::AnimateAlpha(group, group->alpha(), activeAlpha, animationTime, 0.f, EaseType::easeOutSine, true);
    // The x scale stands for the whole starting scale, which fits a control scaled evenly on its
    // axes.
    AppUtilities::AnimateScale(group->gameObject(), group->transform()->localScale().x, activeScale, animationTime, 0.f,
                               EaseType::easeInOutSine, true);
    group->SetInteractable(true);
  }
  // Follows the request even when there was no group to fade.
  visible = true;
}

void LanguageItemsViewController::CgItem::Hide() {
  engine::CanvasGroup* group = cg.get();
  if (group == nullptr) {
    engine::Debug::LogWarning("LanguageItemsViewController: a faded control has no canvas group");
  } else {
    AppUtilities::AnimateAlpha(group, group->alpha(), inactiveAlpha, animationTime, 0.f, EaseType::easeInSine, true);
    AppUtilities::AnimateScale(group->gameObject(), group->transform()->localScale().x, inactiveScale, animationTime,
                               0.f, EaseType::easeInOutSine, true);
    // Switched off at once, so the control takes no presses while it is still fading.
    group->SetInteractable(false);
  }
  visible = false;
}

// ---- rows

void LanguageItemsViewController::InitializeNewItem(const LanguageItem& langItem) {
  engine::GameObject* original = item.get();
  engine::GridLayoutGroup* grid = gridLayout.get();
  if (original == nullptr || grid == nullptr) {
    engine::Debug::LogError(
        engine::Format("LanguageItemsViewController: no row template or grid for language {0}", langItem.system), this);
    return;
  }
  engine::GameObject* row = engine::Instantiate(original, grid->transform());
  row->SetName(langItem.system);
  // Reset to 1 so that a scale carried over from the template or the new parent doesn't change the
  // row's size in the grid.
  row->transform()->SetLocalScale(engine::Vector3(1.f));
  LanguageItemView* view = row->GetComponent<LanguageItemView>();
  if (view == nullptr)
    engine::Debug::LogError(
        engine::Format("LanguageItemsViewController: the row template {0} has no LanguageItemView", original->name()),
        this);
  // A null view is passed on too: AddItemToList records it, and the loops over the rows skip it.
  AddItemToList(view, langItem);
  // Switched on last, so a row copied from an inactive template first shows with its flag and text
  // filled in.
  row->SetActive(true);
}

void LanguageItemsViewController::AddItemToList(LanguageItemView* itemView, const LanguageItem& langItem) {
  itemList.emplace_back(itemView);
  if (itemView == nullptr) return;
  // A handler that is already there is kept and not noted in _listening, so OnDestroy clears just
  // the handlers set here.
  if (!itemView->onClick) {
    itemView->onClick = [this](LanguageItemView* clicked) { UpdateViewList(clicked); };
    _listening.emplace_back(itemView);
  }
  itemView->Init(langItem);
}

void LanguageItemsViewController::AddNewElement(const LanguageItem& langItem) {
  InitializeNewItem(langItem);
  SetContentHeight();
}

// Counts every child of the grid as one row, so the grid is taken to have a single column. With a
// cell height of 80 and a spacing of 10, three rows give 3 * 80 + 2 * 10 = 260.
void LanguageItemsViewController::SetContentHeight() {
  engine::GridLayoutGroup* grid = gridLayout.get();
  engine::RectTransform* content = scrollContent.get();
  if (grid == nullptr || content == nullptr) return;
  int rows = grid->transform()->childCount();
  // No rows, no spacing: an empty list is 0 high, not minus one spacing.
  float height = rows == 0
                     ? 0.f
                     : static_cast<float>(rows) * grid->cellSize().y + static_cast<float>(rows - 1) * grid->spacing().y;
  content->SetSizeDelta({content->sizeDelta().x, height});
}

// A match runs the full selection, including closing the list and raising onLanguageSelected. When
// no row matches, the rows are all unmarked, the button keeps its look and no event is raised.
void LanguageItemsViewController::ActivateItem(const std::string& systemLanguageString) {
  // A copy: selecting raises handlers that may change the list.
  std::vector<engine::Ref<LanguageItemView>> rows = itemList;
  for (const auto& ref : rows) {
    LanguageItemView* row = ref.get();
    if (row == nullptr) continue;
    if (row->systemLanguageString == systemLanguageString) {
      row->SetActiveView();
      SetActiveItemView(row);
    } else {
      row->SetInactiveView();
    }
  }
}

// Compares pointers, not names, so of two rows with the same system name just the pressed one is
// marked. Pressing the row that is already selected runs the selection again.
void LanguageItemsViewController::UpdateViewList(LanguageItemView* clickedView) {
  std::vector<engine::Ref<LanguageItemView>> rows = itemList;
  for (const auto& ref : rows) {
    LanguageItemView* row = ref.get();
    if (row == nullptr) continue;
    if (row == clickedView) {
      row->SetActiveView();
      SetActiveItemView(row);
    } else {
      row->SetInactiveView();
    }
  }
}

void LanguageItemsViewController::SetActiveItemView(LanguageItemView* selected) {
  if (selected == nullptr) return;
  if (ActiveLanguageItemView* button = activeItemView.get()) {
    button->CopyParams(*selected);
    button->DeactivateMarker();
  }
  // Comes before the event, so a handler finds the list already marked as closed. It runs even if
  // the list was not open.
  Hide();
  SendEvent(selected->systemLanguageString);
}

void LanguageItemsViewController::SendEvent(const std::string& language) {
  // Called through a copy, so a handler may replace or clear onLanguageSelected while it runs.
  if (auto handler = onLanguageSelected) handler(language);
}

void LanguageItemsViewController::OnClick() {
  ActiveLanguageItemView* button = activeItemView.get();
  // This one flag stands for the whole list, because substrate is switched together with scrollBar
  // in Show, Hide and OnEnable.
  if (scrollBar.visible) {
    Hide();
    if (button != nullptr) button->DeactivateMarker();
  } else {
    Show();
    if (button != nullptr) button->ActivateMarker();
  }
}

void LanguageItemsViewController::Show() {
  scrollBar.Show();
  substrate.Show();
  // These controls work against the list: their Hide belongs to its opening and their Show to its
  // closing.
  for (CgItem* faded : {&autoshootCG, &musicCG, &soundCG, &musicThumbnail, &soundThumbnail}) faded->Hide();
  PlaySound("SettingsWindow_Language_ExpandList");
}

void LanguageItemsViewController::Hide() {
  scrollBar.Hide();
  substrate.Hide();
  for (CgItem* faded : {&autoshootCG, &musicCG, &soundCG, &musicThumbnail, &soundThumbnail}) faded->Show();
  PlaySound("SettingsWindow_Language_ContractList");
}

// ---- lifecycle

void LanguageItemsViewController::OnEnable() {
  // Starts closed without a tween or a sound; the faded controls are not touched here.
  scrollBar.HideForced();
  substrate.HideForced();
}

void LanguageItemsViewController::OnDestroy() {
  // A row can outlive this controller, and its handler captured `this`; clearing it keeps a later
  // press from calling into a destroyed object.
  for (const auto& ref : _listening) {
    if (LanguageItemView* row = ref.get()) row->onClick = nullptr;
  }
  _listening.clear();
}

void LanguageItemsViewController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(gridLayout);
  map.Remap(scrollContent);
  map.Remap(scrollRect);
  map.Remap(activeItemView);
  for (RectItem* panel : {&scrollBar, &substrate}) map.Remap(panel->rect);
  for (CgItem* faded : {&autoshootCG, &musicCG, &soundCG, &musicThumbnail, &soundThumbnail}) map.Remap(faded->cg);
  for (auto& row : itemList) map.Remap(row);
  // A copy's rows were never told about it.
  _listening.clear();
}
