/*
 * Moves, scales, scrolls and fades UI objects. The looping effects are routines that start tweens,
 * wait as long as those should last and then begin the next round; they hold their component
 * weakly and test it again after each wait. Where a component keeps the routine's handle, enabling
 * starts the loop and disabling stops it. A tween runs apart from the routine that started it, so
 * stopping the routine alone does not end it.
 */
#include "ui/UIEffects.h"

#include "foundations/AppUtilities.h"
#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"
#include "platform/render/Material.h"
#include "platform/tween/Tween.h"

namespace {

engine::Routine Pulse(engine::Ref<AnimateScale> self) {
  while (self) {
    engine::GameObject* go = self->gameObject();
    // Both tweens are started together and the second is held back by its delay. With time 1, the
    // scale reaches `to` at 0.5 s and is back at `from` at 1 s, as the wait ends.
    float half = self->time / 2.f;
    engine::Tweens::Scale(go, engine::Vector3(self->to), half).SetEase(self->easeType);
    engine::Tweens::Scale(go, engine::Vector3(self->from), half).SetEase(self->easeType).SetDelay(half);
    // Every wait lasts at least until the next frame, so a pulse of no length cannot spin.
    co_await engine::WaitForSeconds{self->time};
  }
}

engine::Routine Slide(engine::Ref<ArrowAnimation> self, engine::Ref<engine::RectTransform> rect) {
  while (self && rect) {
    // The direction is kept on the component, so an arrow that is disabled and enabled again goes
    // on with the opposite move.
    self->forward = !self->forward;
    float target = self->forward ? self->end : self->start;
    // `animationTime` covers the way there and back: 1 gives 0.5 s for each move.
    float half = self->animationTime / 2.f;
    engine::RectTransform* r = rect.get();
    // The lambdas hold the rectangle as a raw pointer, so the tween must end with it; EndWith ties
    // the two.
    engine::Tweens::Value(
        r->gameObject(), [r] { return r->anchoredPosition().x; },
        [r](float x) {
          r->SetAnchoredPosition({x, r->anchoredPosition().y});
        },
        target, half)
        .EndWith(r)
        .SetEase(self->easingType)
        .SetIgnoreTimeScale(true);
    // Real time, as the tween ignores the time scale; a scaled wait would fall out of step with
    // the moves when the game slows or pauses.
    co_await engine::WaitForSecondsRealtime{half};
  }
}

void SetOffset(const engine::Ref<engine::Image>& image, float offset) {
  engine::Image* target = image.get();
  if (target == nullptr || target->material() == nullptr) return;
  target->material()->SetTextureOffset(ImageOffsetAnimation::kMainTexture, {offset, 0.f});
}

engine::Routine Scroll(engine::Ref<ImageOffsetAnimation> self) {
  while (self) {
    engine::Ref<engine::Image> image = self->targetImage;
    // The two fades fill the first half of a pass: with `animationTime` 1 the image reaches
    // `maxAlpha` at 0.25 s, is back at `minAlpha` at 0.5 s and stays there until the next pass.
    float quarter = self->animationTime / 4.f;
    engine::Tweens::Value(self->gameObject(), self->startOffset, self->endOffset, self->animationTime,
                          [image](float offset) { SetOffset(image, offset); })
        .SetEase(self->easeType)
        .SetIgnoreTimeScale(true);
    if (engine::Image* target = image.get()) {
      float minAlpha = self->minAlpha;
      float maxAlpha = self->maxAlpha;
      // The fade back is started when the fade in ends, so that its start value is not written
      // over the fade in.
      AppUtilities::AnimateAlpha(target, minAlpha, maxAlpha, quarter, 0.f, engine::EaseType::linear, true,
                                 [image, minAlpha, maxAlpha, quarter] {
                                   if (engine::Image* img = image.get()) {
                                     AppUtilities::AnimateAlpha(img, maxAlpha, minAlpha, quarter, 0.f,
                                                                engine::EaseType::linear, true);
                                   }
                                 });
    }
    co_await engine::WaitForSeconds{self->animationTime};
    // The component may have gone during the wait, so it is tested before `loop` is read. Without
    // `loop` the effect ends after one pass.
    if (!self || !self->loop) co_return;
  }
}

engine::Routine Breathe(engine::Ref<ImageAlpha> self) {
  engine::Graphic* image = self->image.get();
  if (image == nullptr) co_return;
  AppUtilities::AnimateAlpha(image, 0.f, self->maxAlpha, ImageAlpha::kFadeIn, 0.f, engine::EaseType::linear, true);
  co_await engine::WaitForSecondsRealtime{ImageAlpha::kFadeIn};
  while (self && self->image) {
    image = self->image.get();
    float duration = engine::Random::Range(self->minTime, self->maxTime);
    // With the defaults the fade-in has ended at 1 and `forward` is false, so the first round aims
    // at 1 again and holds there; the second goes down to 0.5.
    float target = self->forward ? self->minAlpha : self->maxAlpha;
    self->forward = !self->forward;
    // Starting from the alpha the image has now avoids a jump if something else changed it
    // meanwhile.
    AppUtilities::AnimateAlpha(image, image->color().a, target, duration, 0.f, engine::EaseType::easeOutSine, true);
    co_await engine::WaitForSecondsRealtime{duration};
  }
}

}  // namespace

void AnimateScale::OnEnable() { _cor = StartRoutine(Pulse(engine::Ref<AnimateScale>(this))); }

void AnimateScale::OnDisable() {
  StopRoutine(_cor);
  _cor = {};
  // The delayed way back is already started as well, so the tweens are cancelled apart from the
  // routine.
  engine::Tweens::Cancel(gameObject());
}

void ArrowAnimation::Awake() { _rt = GetComponent<engine::RectTransform>(); }

void ArrowAnimation::OnEnable() {
  if (!_rt) {
    engine::Debug::LogWarning(engine::Format("ArrowAnimation on {0} has no rect transform", gameObject()->name()),
                              this);
    return;
  }
  _cor = StartRoutine(Slide(engine::Ref<ArrowAnimation>(this), _rt));
}

void ArrowAnimation::OnDisable() {
  // The move under way finishes: it belongs to the rectangle's object, not to this routine.
  StopRoutine(_cor);
  _cor = {};
}

void ImageOffsetAnimation::OnEnable() {
  engine::Image* image = targetImage.get();
  // Only a warning: the routine still starts, SetOffset skips an image without a material, and the
  // alpha fades still run.
  if (image != nullptr && image->material() == nullptr) {
    engine::Debug::LogWarning(
        engine::Format("ImageOffsetAnimation on {0}: the image has no material of its own to scroll",
                       gameObject()->name()),
        this);
  }
  _cor = StartRoutine(Scroll(engine::Ref<ImageOffsetAnimation>(this)));
}

void ImageOffsetAnimation::OnDisable() {
  StopRoutine(_cor);
  _cor = {};
  engine::Tweens::Cancel(gameObject());
}

void ImageAlpha::Start() {
  if (!image) {
    engine::Debug::LogWarning(engine::Format("ImageAlpha on {0} has no image to fade", gameObject()->name()), this);
    return;
  }
  // No handle is kept; the routine ends by itself once the component or its image is gone.
  StartRoutine(Breathe(engine::Ref<ImageAlpha>(this)));
}

void ImageRotator::Update() {
  engine::Transform* t = transform();
  // Multiplying on the right turns the object about its own z axis. The step is per frame, so the
  // pace follows the frame rate: speed 300 gives 3 degrees a frame, which is 180 degrees a second
  // at 60 frames.
  t->SetLocalRotation(t->localRotation() * engine::math::Euler(0.f, 0.f, speed / 100.f));
}

void ClickBounce::Animate() {
  AppUtilities::AnimateScale(gameObject(), 0.95f, 1.f, animationTime, 0.f, engine::EaseType::easeOutElastic, true);
}
