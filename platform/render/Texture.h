#pragma once
// A texture as data: its name and size in pixels. Nothing is drawn.

#include <string>

#include "platform/core/Object.h"

namespace engine {

class Texture : public Object {
 public:
  Texture() = default;
  explicit Texture(std::string name, int width = 0, int height = 0)
      : Object(std::move(name)), _width(width), _height(height) {}

  int width() const { return _width; }
  int height() const { return _height; }

 private:
  int _width = 0;
  int _height = 0;
};

}  // namespace engine
