#pragma once
// A value between a minimum and a maximum, optionally whole numbers. The value is always held
// inside the range (reversed bounds count as the same range); changing the bounds clamps it again.

#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace engine {

class Slider : public Selectable {
 public:
  UIEvent<float> onValueChanged;

  float minValue() const { return _min; }
  float maxValue() const { return _max; }
  bool wholeNumbers() const { return _wholeNumbers; }
  void SetMinValue(float value);
  void SetMaxValue(float value);
  void SetWholeNumbers(bool value);

  float value() const { return _value; }
  // Clamped (and rounded for whole numbers); the listeners hear of a change. A NaN is refused
  // with an error line.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  // 0 at the minimum, 1 at the maximum; 0 when both are the same.
  float normalizedValue() const;
  void SetNormalizedValue(float value);

 private:
  void Set(float value, bool notify);

  float _min = 0.f;
  float _max = 1.f;
  bool _wholeNumbers = false;
  float _value = 0.f;
};

}  // namespace engine
