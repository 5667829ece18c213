#include "foundations/InspectorAttributes.h"

engine::Color ColoredFieldAttribute::GetColor(ColorType colorType) {
  switch (colorType) {
    case ColorType::black:
      return {0.f, 0.f, 0.f, 1.f};
    case ColorType::blue:
      return {0.f, 0.f, 1.f, 1.f};
    case ColorType::clear:
      return {0.f, 0.f, 0.f, 0.f};
    case ColorType::cyan:
      return {0.f, 1.f, 1.f, 1.f};
    case ColorType::green:
      return {0.f, 1.f, 0.f, 1.f};
    case ColorType::grey:
      return {0.5f, 0.5f, 0.5f, 1.f};
    case ColorType::magenta:
      return {1.f, 0.f, 1.f, 1.f};
    case ColorType::red:
      return {1.f, 0.f, 0.f, 1.f};
    case ColorType::white:
      return {1.f, 1.f, 1.f, 1.f};
    case ColorType::yellow:
      // The standard yellow is slightly warm, not pure (1, 1, 0).
      return {1.f, 0.921568632f, 0.0156862754f, 1.f};
  }
  // A value stored as a number in a settings file may be none of the names.
  return {0.f, 0.f, 0.f, 1.f};
}
