#pragma once
// Sprites and atlases as data: a sprite is a rectangle of a texture image with a pivot; an
// atlas holds sprites by name.
//
// Both load through Resources from JSON text files of their own extensions (RegisterFileLoaders):
//
//   UI/Icons.atlas                         UI/Coin.sprite
//   {                                      {
//     "texture": "Icons.png",                "texture": "Coin.png",
//     "sprites": [                           "rect": [0, 0, 32, 32],
//       {"name": "coin",                     "pivot": [0.5, 0.5]
//        "rect": [0, 0, 32, 32],           }
//        "pivot": [0.5, 0.5]}
//     ]
//   }
//
// "rect" is x, y, width, height in pixels (x, y from the image's bottom left; width and height
// not negative); "pivot" is normalised to the rect, (0.5, 0.5) when absent; "texture" is the
// image's file name, text only. A lone sprite's name is its file name, an atlas sprite's its
// "name". A document that is not a JSON object of this shape is refused with an error line
// naming the file (Resources then reads the path as missing); within an atlas, an entry that is
// not a sprite, or repeats a name, is left out with an error line and the rest load.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Rect.h"

namespace engine {

class Sprite : public Object {
 public:
  Sprite() = default;
  Sprite(std::string name, std::string texture, Rect rect, Vector2 pivot = {0.5f, 0.5f})
      : Object(std::move(name)), _texture(std::move(texture)), _rect(rect), _pivot(pivot) {}

  const std::string& texture() const { return _texture; }
  const Rect& rect() const { return _rect; }
  const Vector2& pivot() const { return _pivot; }

 private:
  std::string _texture;
  Rect _rect;
  Vector2 _pivot{0.5f, 0.5f};
};

class SpriteAtlas : public Object {
 public:
  SpriteAtlas() = default;
  explicit SpriteAtlas(std::string name) : Object(std::move(name)) {}

  // The sprite of that name, or null.
  std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
  const std::vector<std::shared_ptr<Sprite>>& sprites() const { return _sprites; }
  int spriteCount() const { return static_cast<int>(_sprites.size()); }
  // False (and nothing added) when the atlas already has a sprite of that name.
  bool Add(std::shared_ptr<Sprite> sprite);

  // The loaders of ".atlas" and ".sprite" files. Resources::Clear drops them; register again
  // after it.
  static void RegisterFileLoaders();
  // The documents as the loaders read them; null (logged, with `source` named) when refused.
  static std::shared_ptr<SpriteAtlas> FromJson(std::string_view text, std::string_view name, std::string_view source);
  static std::shared_ptr<Sprite> SpriteFromJson(std::string_view text, std::string_view name, std::string_view source);

 private:
  std::vector<std::shared_ptr<Sprite>> _sprites;
};

}  // namespace engine
