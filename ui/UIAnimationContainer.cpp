#include "ui/UIAnimationContainer.h"

#include "platform/core/Debug.h"
#include "platform/core/Routine.h"

namespace {

// The waits hold their targets weakly: a template may drop an animation or a container while a
// wait for it runs.
engine::Routine StartItem(float startTime, engine::Ref<UIAnimation> item, engine::Ref<engine::Component> runner) {
  co_await engine::WaitForSeconds{startTime};
  engine::Component* mb = runner.get();
  if (mb == nullptr) co_return;
  if (UIAnimation* animation = item.get()) {
    animation->Animate(mb);
  } else {
    engine::Debug::LogWarning(engine::Format("{0} item is null", mb->gameObject()->name()), mb);
  }
}

engine::Routine StartContainer(float startTime, engine::Ref<UIAnimationContainer> container,
                               engine::Ref<engine::Component> runner) {
  co_await engine::WaitForSeconds{startTime};
  engine::Component* mb = runner.get();
  if (mb == nullptr) co_return;
  if (UIAnimationContainer* c = container.get()) c->Animate(mb);
}

void StopWait(engine::Ref<engine::Component>& runner, engine::RoutineHandle& cor) {
  if (engine::Component* mb = runner.get(); mb != nullptr && cor) mb->StopRoutine(cor);
  cor = {};
}

}  // namespace

void UIAnimationContainer::UIAnimationItem::Animate(engine::Component* mb) {
  if (mb == nullptr) return;
  _mb = mb;
  _cor = mb->StartRoutine(StartItem(startTime, item, _mb));
}

void UIAnimationContainer::UIAnimationItem::Reset() {
  if (UIAnimation* animation = item.get()) animation->Reset();
  StopWait(_mb, _cor);
}

void UIAnimationContainer::Animate(engine::Component* mb) {
  for (UIAnimationItem& entry : animationList) entry.Animate(mb);
}

void UIAnimationContainer::Reset() {
  for (UIAnimationItem& entry : animationList) entry.Reset();
}

void UIAnimationContainer::RemapReferences(const engine::ObjectRemap& map) {
  for (UIAnimationItem& entry : animationList) {
    map.Remap(entry.item);
    entry._mb.reset();
    entry._cor = {};
  }
}

void AnimationContainerElement::Animate(engine::Component* mb) {
  if (mb == nullptr) return;
  _mb = mb;
  _cor = mb->StartRoutine(StartContainer(startTime, item, _mb));
}

void AnimationContainerElement::Reset() {
  if (UIAnimationContainer* container = item.get()) container->Reset();
  StopWait(_mb, _cor);
}

void AbstractAnimationController::Animate() {
  for (AnimationContainerElement& element : animationContainers) element.Animate(this);
}

void AbstractAnimationController::Reset() {
  for (AnimationContainerElement& element : animationContainers) element.Reset();
}

void AbstractAnimationController::RemapReferences(const engine::ObjectRemap& map) {
  for (AnimationContainerElement& element : animationContainers) {
    map.Remap(element.item);
    element._mb.reset();
    element._cor = {};
  }
}
