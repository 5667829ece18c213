/*
 * Adds a sprite, a tint and two mirror flags to a renderer's materials, as plain state that the
 * setters replace and the getters return. The sprite is held by shared ownership, so several
 * renderers can show the same one.
 */
#pragma once
// Shows a sprite, tinted and optionally mirrored.

#include <memory>

#include "platform/core/Math.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sprite.h"

namespace engine {

class SpriteRenderer : public Renderer {
 public:
  // Null until a sprite is set. The pointer doesn't keep the sprite alive, so don't hold it across
  // SetSprite.
  Sprite* sprite() const { return _sprite.get(); }
  void SetSprite(std::shared_ptr<Sprite> sprite) { _sprite = std::move(sprite); }
  Color color() const { return _color; }
  void SetColor(const Color& color) { _color = color; }
  bool flipX() const { return _flipX; }
  void SetFlipX(bool flip) { _flipX = flip; }
  bool flipY() const { return _flipY; }
  void SetFlipY(bool flip) { _flipY = flip; }

 private:
  std::shared_ptr<Sprite> _sprite;
  Color _color{1.f, 1.f, 1.f, 1.f};
  bool _flipX = false;
  bool _flipY = false;
};

}  // namespace engine
