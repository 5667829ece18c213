/*
 * Keeps enabled graphics in a shared live registry that raycasts read, finds a graphic's rect and
 * canvas on demand, and holds the setters of images that check or look up their value.
 */
#include "platform/ui/Graphic.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace engine {

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const {
  for (Transform* t = transform(); t != nullptr; t = t->parent()) {
    if (auto* found = t->gameObject()->GetComponent<Canvas>()) return found;
  }
  return nullptr;
}

const std::vector<Graphic*>& Graphic::Live() { return LiveRegistry<Graphic>::All(); }

void Graphic::Awake() { RectTransform::Ensure(*gameObject()); }

void Graphic::OnEnable() { LiveRegistry<Graphic>::Join(this); }

void Graphic::OnDisable() { LiveRegistry<Graphic>::Leave(this); }

void Image::SetFillAmount(float amount) {
  // A NaN fails both comparisons of the clamp below and would be stored as it is.
  if (std::isnan(amount)) {
    Debug::LogError("Image: a NaN fill amount is refused", this);
    return;
  }
  _fillAmount = amount < 0.f ? 0.f : (amount > 1.f ? 1.f : amount);
}

void AtlasImage::SetSpriteAtlas(SpriteAtlas* atlas) {
  _atlas = atlas;
  Resolve();
}

void AtlasImage::SetSpriteName(std::string name) {
  _spriteName = std::move(name);
  Resolve();
}

// Runs after either setter, so atlas and name can be set in any order; until both are present the
// image shows no sprite and logs nothing.
void AtlasImage::Resolve() {
  if (_atlas == nullptr || _spriteName.empty()) {
    SetSprite(nullptr);
    return;
  }
  // The atlas keeps its sprites while it lives.
  Sprite* sprite = _atlas->GetSprite(_spriteName).get();
  if (sprite == nullptr) Debug::LogWarning(Format("AtlasImage: no sprite \"{0}\" in its atlas", _spriteName), this);
  // A failed lookup is passed on as null, so the previous sprite does not stay visible.
  SetSprite(sprite);
}

}  // namespace engine
