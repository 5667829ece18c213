#pragma once
// HTML colour texts to and from engine::Color.

#include <string>
#include <string_view>

#include "platform/core/Math.h"

namespace engine {

class ColorUtility {
 public:
  // Reads "#RGB", "#RRGGBB", "#RRGGBBAA" (hex digits in either case; a missing alpha is 1) or a
  // colour name the engine knows, in either case ("red", "darkblue", "grey", ...). Any other
  // text answers false and leaves `color` as it was.
  static bool TryParseHtmlString(std::string_view text, Color& color);
  // "RRGGBB" / "RRGGBBAA" in upper case, without '#': each channel clamped to [0, 1] and rounded
  // to a byte (NaN counts as 0).
  static std::string ToHtmlStringRGB(const Color& color);
  static std::string ToHtmlStringRGBA(const Color& color);
};

}  // namespace engine
