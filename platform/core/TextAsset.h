#pragma once
// A text file from the assets, as Resources loads ".txt" and ".json" files.

#include <string>

#include "platform/core/Object.h"

namespace engine {

class TextAsset : public Object {
 public:
  TextAsset() = default;
  explicit TextAsset(std::string text, std::string name = {}) : Object(std::move(name)), _text(std::move(text)) {}

  const std::string& text() const { return _text; }

 private:
  std::string _text;
};

}  // namespace engine
