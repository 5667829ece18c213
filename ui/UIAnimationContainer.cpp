/*
 * Runs the timed starts that containers and controllers share through one class template. Animate
 * hands the runner down: a controller passes itself to its container entries, and each wait that
 * ends passes the same runner on to that container's animation entries, so the waits of both
 * levels run on one component. Reset takes the same path down without waiting. Remapping a clone
 * also clears the run state copied with it.
 */
#include "ui/UIAnimationContainer.h"

#include <type_traits>

#include "platform/core/Debug.h"
#include "platform/core/Routine.h"

namespace {

// The wait holds its item weakly: a template may drop an animation or a container while a wait
// for it runs.
template <class T>
engine::Routine StartAfter(float startTime, engine::Ref<T> item, engine::Ref<engine::Component> runner) {
  co_await engine::WaitForSeconds{startTime};
  // Either object may have gone during the wait, so both are looked up only now.
  engine::Component* mb = runner.get();
  if (mb == nullptr) co_return;
  if (T* target = item.get()) {
    target->Animate(mb);
  } else if constexpr (std::is_same_v<T, UIAnimation>) {
    engine::Debug::LogWarning(engine::Format("{0} item is null", mb->gameObject()->name()), mb);
  }
}

// Entries copied with a template point at the clone's items and run nothing yet.
template <class T>
void RemapEntries(std::vector<TimedAnimationStart<T>>& entries, const engine::ObjectRemap& map) {
  for (TimedAnimationStart<T>& entry : entries) {
    map.Remap(entry.item);
    // Kept as copied, the runner and handle would let a Reset of the clone stop the template's own
    // wait.
    entry._mb.reset();
    entry._cor = {};
  }
}

}  // namespace

template <class T>
void TimedAnimationStart<T>::Animate(engine::Component* mb) {
  if (mb == nullptr) return;
  _mb = mb;
  _cor = mb->StartRoutine(StartAfter<T>(startTime, item, _mb));
}

template <class T>
void TimedAnimationStart<T>::Reset() {
  // For a container this also stops the waits of its entries, which are routines of their own and
  // would outlive this one.
  if (T* target = item.get()) target->Reset();
  if (engine::Component* mb = _mb.get(); mb != nullptr && _cor) mb->StopRoutine(_cor);
  _cor = {};
}

template struct TimedAnimationStart<UIAnimation>;
template struct TimedAnimationStart<UIAnimationContainer>;

void UIAnimationContainer::Animate(engine::Component* mb) {
  for (UIAnimationItem& entry : animationList) entry.Animate(mb);
}

void UIAnimationContainer::Reset() {
  for (UIAnimationItem& entry : animationList) entry.Reset();
}

void UIAnimationContainer::RemapReferences(const engine::ObjectRemap& map) { RemapEntries(animationList, map); }

void AnimationContainersController::Animate() {
  for (AnimationContainerElement& element : animationContainers) element.Animate(this);
}

void AnimationContainersController::Reset() {
  for (AnimationContainerElement& element : animationContainers) element.Reset();
}

void AnimationContainersController::RemapReferences(const engine::ObjectRemap& map) {
  RemapEntries(animationContainers, map);
}
