/*
 * Stores one value and applies it to the listed elements on each Update, so SetValue by itself
 * moves nothing. Elements with an empty reference are skipped.
 */
#include "foundations/FadeEffect.h"

#include <cmath>

#include "platform/core/Debug.h"

void FadeEffect::SetValue(float value) {
  // A NaN kept here would spread into every alpha and position on the next frame.
  if (!std::isfinite(value)) {
    engine::Debug::LogError(engine::Format("{0}: fade value {1} is not a number; it stays {2}", name(), value, _value),
                            this);
    return;
  }
  _value = value;
}

void FadeEffect::Update() {
  for (const FadeItem& item : fadingElements) {
    if (engine::CanvasGroup* group = item.cg.get())
      group->SetAlpha(item.minAlpha + _value * (item.maxAlpha - item.minAlpha));
  }
  for (const MoveItem& item : movingElements) {
    if (engine::RectTransform* rect = item.rt.get()) {
      // With fadePos 100 and defaultPos 0 on one axis, a value of 0.25 gives 75, and an overshoot
      // to 1.1 gives -10.
      rect->SetAnchoredPosition(item.fadePos + _value * (item.defaultPos - item.fadePos));
    }
  }
}

void FadeEffect::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(scrollRectSnap);
  for (FadeItem& item : fadingElements) map.Remap(item.cg);
  for (MoveItem& item : movingElements) map.Remap(item.rt);
}
