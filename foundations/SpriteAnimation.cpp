#include "foundations/SpriteAnimation.h"

#include <charconv>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Random.h"

void SpriteAnimation::OnEnable() {
  // A rate of 0 would wait for ever and a negative one would flip every frame: neither animates.
  if (!std::isfinite(frameRate) || frameRate <= 0.f) {
    engine::Debug::LogError(
        engine::Format("{0}: frame rate {1} is not a rate; the animation stays still", name(), frameRate), this);
    return;
  }
  if (!atlas || !targetImage) {
    engine::Debug::LogError(engine::Format("{0}: the animation needs an atlas and a target image", name()), this);
    return;
  }
  _missingReported = false;
  _routine = StartRoutine(Animate());
}

void SpriteAnimation::OnDisable() {
  if (_routine) StopRoutine(_routine);
  _routine = {};
}

engine::Routine SpriteAnimation::Animate() {
  _curIndex = engine::Random::Range(startIndex, endIndex);
  while (true) {
    // Past endIndex round to startIndex (compared before the step, so endIndex may be INT_MAX).
    _curIndex = _curIndex >= endIndex ? startIndex : _curIndex + 1;
    ShowFrame();
    co_await engine::WaitForSeconds{1.f / frameRate};
  }
}

void SpriteAnimation::ShowFrame() {
  engine::Image* image = targetImage.get();
  engine::SpriteAtlas* source = atlas.get();
  if (image == nullptr || source == nullptr) return;  // gone since the start: nothing to show on
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), _curIndex);
  _spriteName.assign(spriteNamePredict);
  _spriteName.append(digits, end);
  _spriteName.append(spriteNameTail);
  std::shared_ptr<engine::Sprite> sprite = source->GetSprite(_spriteName);
  image->SetSprite(sprite.get());  // the atlas keeps its sprites alive
  if (sprite == nullptr && !_missingReported) {
    _missingReported = true;
    engine::Debug::LogWarning(engine::Format("{0}: atlas {1} has no sprite {2}", name(), source->name(), _spriteName),
                              this);
  }
}

void SpriteAnimation::RemapReferences(const engine::ObjectRemap& map) { map.Remap(targetImage); }
