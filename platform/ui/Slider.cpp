/*
 * Holds a number between two bounds given in either order. Each setter checks its input and ends
 * in Set(), which clamps, rounds if whole numbers are wanted, and notifies only on a real change.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"

namespace engine {

namespace {
bool Refused(float value, const Slider* slider) {
  if (!std::isfinite(value)) {
    Debug::LogError(Format("Slider: a non-finite bound or value ({0}) is refused", value), slider);
    return true;
  }
  return false;
}
}  // namespace

void Slider::SetMinValue(float value) {
  if (Refused(value, this)) return;
  _min = value;
  // Clamps the current value to the new range. The old value is not remembered: raising the
  // minimum to 5 turns 2 into 5, and lowering it again leaves 5.
  Set(_value, true);
}

void Slider::SetMaxValue(float value) {
  if (Refused(value, this)) return;
  _max = value;
  Set(_value, true);
}

void Slider::SetWholeNumbers(bool value) {
  _wholeNumbers = value;
  Set(_value, true);
}

void Slider::SetValue(float value) {
  // Only NaN is refused; an infinity passes and is clamped to a bound.
  if (std::isnan(value)) {
    Debug::LogError("Slider: a NaN value is refused", this);
    return;
  }
  Set(value, true);
}

void Slider::SetValueWithoutNotify(float value) {
  if (std::isnan(value)) {
    Debug::LogError("Slider: a NaN value is refused", this);
    return;
  }
  Set(value, false);
}

float Slider::normalizedValue() const {
  if (_min == _max) return 0.f;
  // Also holds for reversed bounds: minimum 10, maximum 0 and value 7.5 give -2.5 / -10 = 0.25.
  return (_value - _min) / (_max - _min);
}

void Slider::SetNormalizedValue(float value) {
  if (std::isnan(value)) {
    Debug::LogError("Slider: a NaN value is refused", this);
    return;
  }
  SetValue(_min + (_max - _min) * std::clamp(value, 0.f, 1.f));
}

void Slider::Set(float value, bool notify) {
  float low = std::min(_min, _max);
  float high = std::max(_min, _max);
  float next = std::clamp(value, low, high);
  if (_wholeNumbers) next = std::clamp(std::round(next), std::ceil(low), std::floor(high));
  if (next == _value) return;
  _value = next;
  if (notify) onValueChanged.Invoke(next);
}

}  // namespace engine
