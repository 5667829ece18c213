/*
 * Fits a hole over a highlighted UI element and fades the shade around it. SetMask copies the
 * element's rect to the mask and picks the look for the shape, while Activate and Deactivate
 * switch the shade's input at once and set the alpha it heads for. Update then moves the tint
 * towards that alpha frame by frame, or towards 0 while the shade flag is off. The raycast filter
 * at the end works on its own, from the rect it is given.
 */
#include "tutorial/HighlightMask.h"

#include <algorithm>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "ui/LayoutComponents.h"

namespace tutorial {

namespace {

// Where a hole goes when there is nothing to highlight: out of sight, with no size.
constexpr engine::Vector2 kNoHolePosition{-1920.f, -1080.f};
constexpr float kShadeSpeed = 10.f;

// Multiplies the local scales of the scale fitters found up the element's parents, inactive ones
// included. Without a fitter the result stays 1; two that scale by 0.5 and 0.8 give 0.4.
engine::Vector3 ScaleFittersScale(const engine::RectTransform& element) {
  engine::Vector3 scale{1.f};
  for (UIRectScaleFitter* fitter : element.gameObject()->GetComponentsInParent<UIRectScaleFitter>(true))
    scale *= fitter->transform()->localScale();
  return scale;
}

}  // namespace

void MoveRectTo(engine::RectTransform& rect, const engine::Vector3& world) {
  engine::Transform* parent = rect.transform()->parent();
  engine::Vector3 local = parent != nullptr ? parent->InverseTransformPoint(world) : world;
  // The refresh brings the local position up to date before it is read, as the move is a
  // difference added to the anchored position. With the rect at local (100, 40), anchored at (10,
  // 5) and wanted at local (130, 20), the anchored position becomes (40, -15). Depth has no part
  // in it and is written last, beside the x and y read back after the move.
  rect.Refresh();
  engine::Vector3 now = rect.transform()->localPosition();
  rect.SetAnchoredPosition(rect.anchoredPosition() + engine::Vector2{local.x - now.x, local.y - now.y});
  engine::Vector3 placed = rect.transform()->localPosition();
  rect.transform()->SetLocalPosition({placed.x, placed.y, local.z});
}

void UIMaskSystem::Awake() {
  _rectTransform = engine::Ref<engine::RectTransform>(GetComponent<engine::RectTransform>());
  // The hole starts on this component's own rect. Deactivate has to follow, because SetMask may
  // show the corner marks.
  SetMask(_rectTransform.get(), MaskType::Quad);
  Deactivate();
  UnblockScreen();
}

// Counts the matches instead of taking the first, so a duplicate entry is reported just like a
// missing one.
const UIMaskSystem::MaskItem* UIMaskSystem::FindItem(MaskType type) const {
  const MaskItem* found = nullptr;
  int count = 0;
  for (const MaskItem& item : masks) {
    if (item.type != type) continue;
    found = &item;
    ++count;
  }
  if (count == 1) return found;
  // The scene gives one entry per shape; without exactly one the hole keeps its last look.
  engine::Debug::LogError("UIMaskSystem: " + std::to_string(count) + " mask entries for shape " +
                              std::to_string(static_cast<int>(type)) + ", expected one",
                          this);
  return nullptr;
}

engine::Graphic* UIMaskSystem::HoleGraphic() const {
  return mask ? mask->gameObject()->GetComponent<engine::Graphic>() : nullptr;
}

engine::Graphic* UIMaskSystem::ShadeGraphic() const {
  return tint ? tint->gameObject()->GetComponent<engine::Graphic>() : nullptr;
}

void UIMaskSystem::SetMask(engine::RectTransform* element, MaskType type) {
  if (!mask) return;
  if (element == nullptr) {
    mask->SetPivot({0.f, 0.f});
    mask->SetSizeDelta({0.f, 0.f});
    mask->SetAnchoredPosition(kNoHolePosition);
    _targetAlpha = _shade ? 1.f : 0.f;
    ShowCorners(false);
    return;
  }
  // The copied offsets place the mask relative to its own parent, which need not be the element's,
  // so the world position is matched separately afterwards.
  mask->SetPivot(element->pivot());
  mask->SetAnchorMax(element->anchorMax());
  mask->SetAnchorMin(element->anchorMin());
  mask->SetOffsetMin(element->offsetMin());
  mask->SetOffsetMax(element->offsetMax());
  // Every canvas here draws over the screen: the element's world position is its screen point,
  // once its layout (and its parents') is up to date.
  element->Refresh();
  MoveRectTo(*mask, element->transform()->position());
  mask->SetSizeDelta(element->sizeDelta());
  mask->transform()->SetLocalScale(ScaleFittersScale(*element));
  if (const MaskItem* item = FindItem(type)) {
    if (auto* image = mask->gameObject()->GetComponent<engine::Image>()) image->SetSprite(item->sprite.get());
    ShowCorners(item->showTargetCorners);
  }
}

void UIMaskSystem::Activate() {
  _targetAlpha = 1.f;
  if (tint) {
    tint->SetInteractable(true);
    tint->SetBlocksRaycasts(true);
  }
}

void UIMaskSystem::Deactivate() {
  // Touches pass the shade from this call on, although it is still fading out.
  _targetAlpha = 0.f;
  if (tint) {
    tint->SetInteractable(false);
    tint->SetBlocksRaycasts(false);
  }
  ShowCorners(false);
}

// None switches both graphics off for rays, TargetObject leaves only the shade's on, and All also
// turns on the hole's own graphic, so that it catches touches itself. An unknown value changes
// neither.
void UIMaskSystem::SetTouchArea(ScreenTouchArea area) {
  bool hole = false;
  bool shadeTakes = false;
  switch (area) {
    case ScreenTouchArea::None:
      break;
    case ScreenTouchArea::TargetObject:
      shadeTakes = true;
      break;
    case ScreenTouchArea::All:
      hole = true;
      shadeTakes = true;
      break;
    default:
      return;
  }
  if (engine::Graphic* graphic = HoleGraphic()) graphic->SetRaycastTarget(hole);
  if (engine::Graphic* graphic = ShadeGraphic()) graphic->SetRaycastTarget(shadeTakes);
}

void UIMaskSystem::ShowCorners(bool show) {
  if (targetCornersRoot) targetCornersRoot->SetActive(show);
}

void UIMaskSystem::BlockScreen() {
  if (screenBlocker) screenBlocker->gameObject()->SetActive(true);
}

void UIMaskSystem::UnblockScreen() {
  if (screenBlocker) screenBlocker->gameObject()->SetActive(false);
}

void UIMaskSystem::SetFocus(engine::RectTransform* element, MaskType type, bool shade) {
  // With `shade` false the tint still takes input after Activate; only its alpha is drawn to 0, in
  // Update.
  _shade = shade;
  SetMask(element, type);
  Activate();
}

void UIMaskSystem::ResetFocus() {
  Deactivate();
  ShowCorners(false);
}

void UIMaskSystem::Update() {
  if (!tint) return;
  // Real time: the shade fades also while the tutorial pause holds game time.
  float target = _shade ? _targetAlpha : 0.f;
  // Covers a share of the remaining distance: a frame of 0.02 s gives 0.2, so from 0 towards 1 the
  // alpha goes to 0.2, then 0.36. The clamp makes a frame of 0.1 s or longer land on the target
  // instead of overshooting it.
  float factor = std::clamp(engine::Time::unscaledDeltaTime() * kShadeSpeed, 0.f, 1.f);
  tint->SetAlpha(tint->alpha() + (target - tint->alpha()) * factor);
}

bool CustomRaycastMask::IsRaycastLocationValid(const engine::Vector2& screenPoint) const {
  // Without a rect there is no hole, and the shade is hit everywhere.
  if (!maskRect) return true;
  return !engine::RectTransformUtility::RectangleContainsScreenPoint(*maskRect, screenPoint);
}

}  // namespace tutorial
