/*
 * Keeps a progress value and draws it as the bar's width and a whole-number text. SetProgress
 * stores a changed value and calls Redraw, which skips any widget that is not set.
 */
#include "units/framework/SolidColorProgressBar.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

namespace UniUnit {
namespace {

// Nearest whole number, halves to even, held inside the int range.
int RoundToInt(float value) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The limits are tested before the
  // cast, since converting a double outside the int range is undefined.
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

}  // namespace

void SolidColorProgressBar::SetProgress(float value) {
  if (!std::isfinite(value)) {
    engine::Debug::LogError(engine::Format("SolidColorProgressBar: a progress of {0} is refused", value), this);
    return;
  }
  if (value == _progress) return;
  _progress = value;
  Redraw();
}

void SolidColorProgressBar::SetColor(const engine::Color& color) {
  if (engine::Image* image = progressBarColorImage.get()) image->SetColor(color);
}

void SolidColorProgressBar::Redraw() {
  if (engine::RectTransform* bar = ProgressBarImage.get()) {
    // With the default sizes a progress of 35 gives 140 x 35 / 100 = 49. Nothing caps it: 150
    // gives 210.
    const float width = MaxValue > 0.f ? MaxWidth * _progress / MaxValue : 0.f;
    bar->SetSizeDelta({width, bar->sizeDelta().y});
  }
  if (engine::Text* text = Text.get()) text->text = std::to_string(RoundToInt(_progress));
}

void SolidColorProgressBar::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(ProgressBarImage);
  map.Remap(progressBarColorImage);
  map.Remap(Text);
}

}  // namespace UniUnit
