/*
 * Owns the tween store and passes calls on to it; once the component is enabled, a routine feeds
 * each frame's scaled and real time to the store's step.
 */
#include "platform/tween/TweenWorld.h"

#include "platform/core/Engine.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"
#include "platform/tween/detail/TweenStore.h"

namespace engine {

TweenWorld::TweenWorld() : _store(std::make_unique<tween_detail::TweenStore>()) {}

// Defined here because the header only forward-declares the store, and unique_ptr needs the
// complete type to delete it.
TweenWorld::~TweenWorld() = default;

TweenWorld* TweenWorld::Instance() {
  // Without an engine there is no scene to hold a world.
  return Engine::TryCurrent() != nullptr ? Singleton<TweenWorld>::Get({.persistent = true}) : nullptr;
}

TweenWorld* TweenWorld::Peek() { return Singleton<TweenWorld>::Peek(); }

void TweenWorld::UpdateTweens(float deltaTime, float unscaledDeltaTime) { _store->Step(deltaTime, unscaledDeltaTime); }

std::size_t TweenWorld::count() const { return _store->count(); }

void TweenWorld::OnEnable() {
  StartRoutine(EachFrame([this] { UpdateTweens(Time::deltaTime(), Time::unscaledDeltaTime()); }));
}

}  // namespace engine
