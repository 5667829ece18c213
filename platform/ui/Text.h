#pragma once
// A text label: the text exactly as written (rich-text tags such as "<b>" are kept in it and left
// to whoever draws it), its size and its alignment in the rect. The text is a plain field: any
// string is a valid label, and the game writes it directly.

#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/TextAnchor.h"

namespace engine {

class Text : public Graphic {
 public:
  std::string text;

  int fontSize() const { return _fontSize; }
  // At least 1; smaller sizes are held at 1.
  void SetFontSize(int size) { _fontSize = size < 1 ? 1 : size; }
  TextAnchor alignment() const { return _alignment; }
  void SetAlignment(TextAnchor alignment) { _alignment = alignment; }
  bool supportRichText() const { return _richText; }
  void SetSupportRichText(bool value) { _richText = value; }

 private:
  int _fontSize = 14;
  TextAnchor _alignment = TextAnchor::UpperLeft;
  bool _richText = true;
};

}  // namespace engine
