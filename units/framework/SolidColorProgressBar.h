#pragma once
// A flat progress bar of a unit's world-space health bar: a rectangle whose width shows the value,
// an image that takes the bar's colour and a text with the value as a whole number.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace UniUnit {

class SolidColorProgressBar : public engine::Component {
 public:
  engine::Ref<engine::RectTransform> ProgressBarImage;  // the bar whose width shows the value
  engine::Ref<engine::Image> progressBarColorImage;     // takes the bar colour
  engine::Ref<engine::Text> Text;                       // the value as a whole number
  float MaxWidth = 140.f;                               // width at MaxValue
  float MaxValue = 100.f;                               // value of a full bar

  float Progress() const { return _progress; }
  // A new value redraws the bar; the same value does nothing. A value that is not finite is refused with an error line.
  void SetProgress(float value);
  void SetColor(const engine::Color& color);
  // Width = MaxWidth x Progress / MaxValue, height kept; a MaxValue of 0 or below gives an empty bar.
  // The text shows Progress rounded to the nearest whole number (halves to even).
  void Redraw();

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  float _progress = 100.f;
};

}  // namespace UniUnit
