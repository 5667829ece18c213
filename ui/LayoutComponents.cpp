/*
 * Fits canvases and rectangles by recomputing from current values instead of waiting for a resize
 * event, so a changed screen size shows at the next Update. The two screen fitters share one
 * method: the screen's aspect ratio over a reference ratio gives _relation, and the side of 1 it
 * falls on chooses the result. ImageFill writes its size just when its fill changes, while
 * SyncRectWithTarget copies in LateUpdate, after the Update calls that may have moved its target.
 */
#include "ui/LayoutComponents.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Transform.h"

namespace {

// The rectangle on the component's own object; a missing one is logged once per component.
engine::RectTransform* OwnRect(engine::Component& component) {
  return component.gameObject()->GetComponent<engine::RectTransform>();
}

void WarnNoRect(engine::Component& component, const char* kind) {
  engine::Debug::LogWarning(
      engine::Format("{0} on {1} has no rect transform to size", kind, component.gameObject()->name()), &component);
}

}  // namespace

// ---- CanvasSizeController

void CanvasSizeController::OnEnable() {
  // A scaler wired in the layout wins over the one on this object.
  if (!_canvasScaler) _canvasScaler = GetComponent<engine::CanvasScaler>();
  Fit();
}

void CanvasSizeController::Update() { Fit(); }

void CanvasSizeController::Fit() {
  engine::CanvasScaler* scaler = _canvasScaler.get();
  if (scaler == nullptr) {
    // Fit runs each frame, so the flag keeps a missing scaler from filling the log.
    if (!_warned) {
      engine::Debug::LogWarning(
          engine::Format("CanvasSizeController on {0} has no canvas scaler to adjust", gameObject()->name()), this);
    }
    _warned = true;
    return;
  }
  engine::Vector2 screen = engine::Canvas::screenSize();
  _screenWidth = screen.x;
  _screenHeight = screen.y;
  _aspectRatio = _screenWidth / _screenHeight;
  // A 2560x1080 screen gives 2.37 / 1.778 = 1.333, so the reference becomes 2560x1080 and the
  // height is matched. A 1024x768 screen gives 0.75: the width stays at 1920 and is matched
  // instead.
  _relation = _aspectRatio / _defaultAspectRatio;
  _matchWidth = _relation < 1.f;
  _x = std::max(_relation, 1.f) * _defaultReferenceResolution.x;
  _y = _defaultReferenceResolution.y;
  scaler->SetReferenceResolution({_x, _y});
  scaler->SetMatchWidthOrHeight(_matchWidth ? 0.f : 1.f);
}

// ---- UIRectScaleFitter

void UIRectScaleFitter::OnEnable() {
  _rectTransform = OwnRect(*this);
  if (!_rectTransform) WarnNoRect(*this, "UIRectScaleFitter");
  Fit();
}

void UIRectScaleFitter::Update() { Fit(); }

void UIRectScaleFitter::Fit() {
  engine::RectTransform* rect = _rectTransform.get();
  if (rect == nullptr) return;
  engine::Vector2 screen = engine::Canvas::screenSize();
  _screenWidth = screen.x;
  _screenHeight = screen.y;
  _aspectRatio = _screenWidth / _screenHeight;
  _relation = _aspectRatio / _defaultAspectRatio;
  // With the threshold of 1.4, a 4:3 screen gives 1.333 / 1.4 = 0.95 and takes scaleSize; a 16:9
  // screen gives 1.27 and takes standardSize, as does a ratio of exactly 1.
  rect->transform()->SetLocalScale(_relation < 1.f ? scaleSize : standardSize);
}

// ---- ImageFill

void ImageFill::Update() {
  // A NaN is never equal to itself: compare it as a value, or it would be applied every frame.
  bool same = fillAmount == _prevFillAmount || (std::isnan(fillAmount) && std::isnan(_prevFillAmount));
  if (same && _appliedOnce) return;
  _appliedOnce = true;
  // Stored before the NaN test, so one bad value logs one error and not one per frame.
  _prevFillAmount = fillAmount;
  if (std::isnan(fillAmount)) {
    engine::Debug::LogError(
        engine::Format("ImageFill on {0} got a fill that is not a number; the size stays", gameObject()->name()), this);
    return;
  }
  Apply(fillAmount);
}

void ImageFill::Apply(float value) {
  if (!_rt) {
    _rt = OwnRect(*this);
    if (!_rt) {
      WarnNoRect(*this, "ImageFill");
      return;
    }
  }
  float v = std::clamp(value, 0.f, 1.f);
  // minSize is taken off the full extent and is not a floor: with a maximum of 200, a minimum of
  // 20 and a fill of 0.5 the width is 90, and a fill of 0 gives 0. An axis whose flag is off keeps
  // its whole extent.
  float width = std::max(maxSize.x - minSize.x, 0.f);
  float height = std::max(maxSize.y - minSize.y, 0.f);
  _rt->SetSizeDelta({horizontal ? width * v : width, vertical ? height * v : height});
}

// ---- SyncRectWithTarget

void SyncRectWithTarget::Awake() { _rect = OwnRect(*this); }

void SyncRectWithTarget::LateUpdate() {
  engine::RectTransform* own = _rect.get();
  engine::RectTransform* target = targetRect.get();
  // The copied values are relative to each rectangle's parent, so the two coincide on screen just
  // when their parents do.
  if (own == nullptr || target == nullptr || own == target) return;
  own->SetAnchoredPosition(target->anchoredPosition());
  own->SetSizeDelta(target->sizeDelta());
  own->SetAnchorMax(target->anchorMax());
  own->SetAnchorMin(target->anchorMin());
  own->SetPivot(target->pivot());
  own->transform()->SetLocalScale(target->transform()->localScale());
}
