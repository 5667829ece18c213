#pragma once
// A UI image: the sprite it shows, how (simple, sliced, tiled or filled), and the filled part of
// a filled image. The sprite is an asset of the render layer, held by pointer.

#include <string>

#include "platform/ui/Graphic.h"

namespace engine {

class Sprite;
class SpriteAtlas;

class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

  Sprite* sprite() const { return _sprite; }
  void SetSprite(Sprite* sprite) { _sprite = sprite; }
  Type type() const { return _type; }
  void SetType(Type type) { _type = type; }
  float fillAmount() const { return _fillAmount; }
  // Clamped to 0..1; a NaN is refused with an error line and the amount stays.
  void SetFillAmount(float amount);
  FillMethod fillMethod() const { return _fillMethod; }
  void SetFillMethod(FillMethod method) { _fillMethod = method; }
  int fillOrigin() const { return _fillOrigin; }
  void SetFillOrigin(int origin) { _fillOrigin = origin; }
  bool fillClockwise() const { return _fillClockwise; }
  void SetFillClockwise(bool value) { _fillClockwise = value; }
  bool preserveAspect() const { return _preserveAspect; }
  void SetPreserveAspect(bool value) { _preserveAspect = value; }

 private:
  Sprite* _sprite = nullptr;
  Type _type = Type::Simple;
  float _fillAmount = 1.f;
  FillMethod _fillMethod = FillMethod::Radial360;
  int _fillOrigin = 0;
  bool _fillClockwise = true;
  bool _preserveAspect = false;
};

// An image that shows the sprite of an atlas chosen by name. The lookup is the atlas's own; it is
// handed in as a function so that this layer needs nothing of the atlas but its name.
class AtlasImage : public Image {
 public:
  SpriteAtlas* spriteAtlas() const { return _atlas; }
  void SetSpriteAtlas(SpriteAtlas* atlas);
  const std::string& spriteName() const { return _spriteName; }
  // Shows the atlas's sprite of that name; an unknown name shows no sprite, with a warning.
  void SetSpriteName(std::string name);

 private:
  void Resolve();

  SpriteAtlas* _atlas = nullptr;
  std::string _spriteName;
};

}  // namespace engine
