#pragma once
// Self-running effects of window and HUD templates: each runs only while its component is
// enabled (ImageAlpha from its start) and stops when it is disabled.
//   AnimateScale          pulses its object's scale to `to` and back to `from` every `time` s
//   ArrowAnimation        slides its rectangle's anchored x between `start` and `end`
//   ImageOffsetAnimation  scrolls an image's texture across and blinks it every `animationTime` s
//   ImageAlpha            fades an image in, then breathes between `minAlpha` and `maxAlpha`
//   ImageRotator          spins its transform about its z axis by `speed` / 100 degrees a frame
//   ClickBounce           a bounce of its object's scale that a button's click starts

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Easing.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

class AnimateScale : public engine::Component {
 public:
  float from = 1.f;
  float to = 1.f;
  float time = 1.f;
  engine::EaseType easeType = engine::EaseType::linear;

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::RoutineHandle _cor;
};

class ArrowAnimation : public engine::Component {
 public:
  float start = 0.f;
  float end = 0.f;
  float animationTime = 1.f;
  engine::EaseType easingType = engine::EaseType::linear;
  // The direction of the move under way: true towards `end`. It flips before each move, so the
  // first one goes to `end`.
  bool forward = false;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(_rt); }

 private:
  engine::Ref<engine::RectTransform> _rt;
  engine::RoutineHandle _cor;
};

class ImageOffsetAnimation : public engine::Component {
 public:
  // The texture property whose horizontal offset scrolls.
  static constexpr const char* kMainTexture = "_MainTex";

  engine::Ref<engine::Image> targetImage;
  float animationTime = 1.f;
  float startOffset = 0.f;
  float endOffset = 1.f;
  float minAlpha = 0.f;
  float maxAlpha = 1.f;
  engine::EaseType easeType = engine::EaseType::linear;
  bool loop = true;

  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(targetImage); }

 private:
  engine::RoutineHandle _cor;
};

class ImageAlpha : public engine::Component {
 public:
  // Seconds of the first fade-in (from 0 to `maxAlpha`).
  static constexpr float kFadeIn = 3.f;

  engine::Ref<engine::Image> image;
  float minAlpha = 0.5f;
  float maxAlpha = 1.f;
  float minTime = 1.f;
  float maxTime = 3.f;
  // True: the next fade goes down to `minAlpha`. Flips after each fade, so the first goes up.
  bool forward = false;

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(image); }
};

class ImageRotator : public engine::Component {
 public:
  float speed = 0.f;

  void Update() override;
};

class ClickBounce : public engine::Component {
 public:
  float animationTime = 0.7f;

  // The scale becomes 0.95 at once and springs back to 1 over `animationTime` of real time.
  void Animate();
};
