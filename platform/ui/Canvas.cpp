/*
 * Sizes root canvases to the screen and works out their scale. The screen size is one value shared
 * by all canvases; changing it, or a setting of a canvas or its scaler, applies the layout of the
 * rect transform on that object again. The scale comes from an enabled scaler on the root canvas,
 * else from the canvas's own factor, and DriveRoot turns it into a rect size and a transform.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Transform.h"
#include "platform/ui/RectTransform.h"

namespace engine {

namespace {

// Returned by reference so that SetScreenSize can assign through it; the size is 1920x1080 until
// then.
Vector2& Screen() {
  static Vector2 size{1920.f, 1080.f};
  return size;
}

// Zero is refused as well as negative, infinite and NaN values, since factors and resolutions are
// used as divisors.
bool Positive(float value) { return std::isfinite(value) && value > 0.f; }

}  // namespace

Vector2 Canvas::screenSize() { return Screen(); }

void Canvas::SetScreenSize(const Vector2& size) {
  if (!Positive(size.x) || !Positive(size.y)) {
    Debug::LogError(
        Format("Canvas: screen size {0}x{1} refused, it stays {2}x{3}", size.x, size.y, Screen().x, Screen().y));
    return;
  }
  Screen() = size;
  LayoutAll();
}

float Canvas::scaleFactor() const {
  // Recurses once at most: the canvas returned has no canvas above it. A factor set on a nested
  // canvas is stored but not reported while it stays nested.
  if (!isRootCanvas()) return rootCanvas()->scaleFactor();
  auto* scaler = GetComponent<CanvasScaler>();
  if (scaler != nullptr && scaler->enabled()) return scaler->ScaleFactorFor(Screen());
  return _scaleFactor;
}

void Canvas::SetScaleFactor(float factor) {
  if (!Positive(factor)) {
    Debug::LogError(Format("Canvas: scale factor {0} refused", factor), this);
    return;
  }
  _scaleFactor = factor;
  if (auto* rect = GetComponent<RectTransform>()) rect->ApplyLayout();
}

bool Canvas::isRootCanvas() const {
  for (Transform* t = transform()->parent(); t != nullptr; t = t->parent()) {
    // A disabled canvas above counts too, as only its presence is checked.
    if (t->gameObject()->GetComponent<Canvas>() != nullptr) return false;
  }
  return true;
}

Canvas* Canvas::rootCanvas() const {
  const Canvas* root = this;
  for (Transform* t = transform()->parent(); t != nullptr; t = t->parent()) {
    // No early exit: each canvas found replaces the last, so the outermost one wins.
    if (auto* canvas = t->gameObject()->GetComponent<Canvas>()) root = canvas;
  }
  return const_cast<Canvas*>(root);
}

int Canvas::effectiveSortingOrder() const {
  if (_overrideSorting || isRootCanvas()) return _sortingOrder;
  for (Transform* t = transform()->parent(); t != nullptr; t = t->parent()) {
    // The nearest canvas above answers, and may pass the question further up. A nested canvas with
    // order 9 and no override under a root with order 5 gives 5.
    if (auto* canvas = t->gameObject()->GetComponent<Canvas>()) return canvas->effectiveSortingOrder();
  }
  return _sortingOrder;
}

void Canvas::Awake() { RectTransform::Ensure(*gameObject()); }

void Canvas::OnEnable() {
  LiveRegistry<Canvas>::Join(this);
  if (auto* rect = GetComponent<RectTransform>()) rect->ApplyLayout();
}

void Canvas::OnDisable() { LiveRegistry<Canvas>::Leave(this); }

void Canvas::DriveRoot() const {
  float factor = scaleFactor();
  Vector2 screen = Screen();
  if (auto* rect = GetComponent<RectTransform>()) {
    rect->_anchorMin = rect->_anchorMax = Vector2(0.f);
    rect->_pivot = Vector2(0.5f);
    rect->_anchoredPosition = screen * 0.5f;
    // With a 1920x1080 screen and a factor of 2 the rect is 960x540 units, which the local scale
    // of 2 below brings back to 1920x1080 pixels, centred at (960, 540).
    rect->_sizeDelta = screen / factor;
  }
  Transform* t = transform();
  t->SetPosition({screen.x * 0.5f, screen.y * 0.5f, 0.f});
  t->SetRotation(math::Identity());
  t->SetLocalScale(Vector3(factor));
}

void Canvas::LayoutAll() {
  // Canvases join the registry in OnEnable and leave in OnDisable, so disabled ones are not laid
  // out here.
  for (Canvas* canvas : LiveRegistry<Canvas>::Snapshot()) {
    if (!canvas->isRootCanvas()) continue;
    if (auto* rect = canvas->GetComponent<RectTransform>()) rect->ApplyLayout();
  }
}

void CanvasScaler::SetUiScaleMode(ScaleMode mode) {
  _mode = mode;
  Relayout();
}

void CanvasScaler::SetScaleFactor(float factor) {
  if (!Positive(factor)) {
    Debug::LogError(Format("CanvasScaler: scale factor {0} refused", factor), this);
    return;
  }
  _scaleFactor = factor;
  Relayout();
}

void CanvasScaler::SetReferenceResolution(const Vector2& resolution) {
  if (!Positive(resolution.x) || !Positive(resolution.y)) {
    Debug::LogError(Format("CanvasScaler: reference resolution {0}x{1} refused", resolution.x, resolution.y), this);
    return;
  }
  _referenceResolution = resolution;
  Relayout();
}

void CanvasScaler::SetScreenMatchMode(ScreenMatchMode mode) {
  _matchMode = mode;
  Relayout();
}

void CanvasScaler::SetMatchWidthOrHeight(float match) {
  // Unlike the other setters this one replaces a non-finite value with 0; clamp would let NaN
  // through.
  _match = std::isfinite(match) ? std::clamp(match, 0.f, 1.f) : 0.f;
  Relayout();
}

float CanvasScaler::ScaleFactorFor(const Vector2& screen) const {
  if (_mode == ScaleMode::ConstantPixelSize) return _scaleFactor;
  // A 1600x600 screen against 800x600 gives ratios 2 and 1: Expand returns 1, Shrink 2, and a
  // match of 0.5 about 1.41 (2 to the power 0.5).
  Vector2 ratio = screen / _referenceResolution;
  switch (_matchMode) {
    case ScreenMatchMode::Expand:
      return std::min(ratio.x, ratio.y);
    case ScreenMatchMode::Shrink:
      return std::max(ratio.x, ratio.y);
    case ScreenMatchMode::MatchWidthOrHeight:
      break;
  }
  // Blended in log space so that a half match of a screen twice as wide and half as high is 1.
  float logWidth = std::log2(ratio.x);
  float logHeight = std::log2(ratio.y);
  return std::exp2(logWidth + (logHeight - logWidth) * _match);
}

void CanvasScaler::Relayout() {
  // The setters may run before the component is on an object; the value is then only stored.
  if (gameObject() == nullptr) return;
  if (auto* rect = GetComponent<RectTransform>()) rect->ApplyLayout();
}

}  // namespace engine
