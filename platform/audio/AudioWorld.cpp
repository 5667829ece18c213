/*
 * Runs the audio clock and steps the sources that have something to play. The list holds plain
 * pointers in no fixed order, and each source stores its own index in it, which Add and Remove
 * must keep in step. The routine started in OnEnable calls Advance, which moves the clock before
 * any source sees it.
 */
#include "platform/audio/AudioWorld.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"

namespace engine {

AudioWorld::AudioWorld() {
  _active.reserve(256);
  // A world made in mid-frame takes that frame as already stepped, so its clock reads 0 at first
  // and not the frame's delta.
  if (Engine::TryCurrent() != nullptr) _lastStepFrame = Time::frameCount();
}

AudioWorld::~AudioWorld() { OnDestroy(); }

AudioWorld* AudioWorld::Instance() {
  return Engine::TryCurrent() != nullptr ? Singleton<AudioWorld>::Get({.persistent = true}) : nullptr;
}

AudioWorld* AudioWorld::Peek() { return Singleton<AudioWorld>::Peek(); }

double AudioWorld::dspTime() const {
  // Between this frame's start and its audio step the clock already reads this frame's time.
  if (Engine::TryCurrent() != nullptr && Time::frameCount() != _lastStepFrame) {
    return _dspTime + Time::unscaledDeltaTime();
  }
  return _dspTime;
}

void AudioWorld::Advance(float realSeconds, float gameSeconds) {
  int frame = Time::frameCount();
  bool firstStepOfFrame = frame != _lastStepFrame;
  _lastStepFrame = frame;
  _dspTime += realSeconds;
  for (std::size_t i = 0; i < _active.size();) {
    AudioSource& source = *_active[i];
    if (source.Advance(realSeconds, gameSeconds, _dspTime, _paused, firstStepOfFrame ? frame : -1)) {
      ++i;
      continue;
    }
    Remove(source);  // the last one moves to i, which is visited next
    if (source._destroyWhenDone && source.gameObject() != nullptr) Destroy(source.gameObject());
  }
}

void AudioWorld::Add(AudioSource& source) {
  source._activeIndex = static_cast<int>(_active.size());
  _active.push_back(&source);
}

// Fills the gap with the last entry: taking B out of A, B, C leaves A, C with C's index now 1. The
// source's own index is cleared last, because when it is itself the last entry the lines before
// write it back.
void AudioWorld::Remove(AudioSource& source) {
  int index = source._activeIndex;
  if (index < 0 || index >= static_cast<int>(_active.size()) || _active[index] != &source) return;
  _active[index] = _active.back();
  _active[index]->_activeIndex = index;
  _active.pop_back();
  source._activeIndex = -1;
}

void AudioWorld::OnEnable() {
  StartRoutine(EachFrame([this] { Advance(Time::unscaledDeltaTime(), Time::deltaTime()); }));
}

void AudioWorld::OnDestroy() {
  // Sources may outlive the world; an index left over would make Join believe they are still
  // listed.
  for (AudioSource* source : _active) source->_activeIndex = -1;
  _active.clear();
}

}  // namespace engine
