/*
 * Tracks what one source is playing as a small state machine plus a list of one-shots. The Play
 * calls pass CanStart, then Begin rewinds the clip and joins the world's active list. The world
 * calls Advance on each step and takes the source out once that returns false. Stop, which
 * disabling also uses, and destruction leave the list directly.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSettings.h"
#include "platform/audio/AudioWorld.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace engine {

AudioSource::AudioSource(const AudioSource& other) : Component(other), _settings(other._settings) {}

// The world's list holds plain pointers, so a source has to leave it before it dies.
AudioSource::~AudioSource() { Leave(); }

void AudioSource::SetClip(AudioClip* clip) {
  if (clip == _settings.clip.get()) return;
  if (_state != State::Stopped) {
    _state = State::Stopped;
    _time = 0.f;
    // One-shots carry their own remaining time, so they go on sounding, and need the list, after
    // the main clip is dropped.
    if (_oneShots.empty()) Leave();
  }
  _settings.clip = clip;
}

void AudioSource::SetVolume(float volume) {
  if (std::isnan(volume)) {
    Debug::LogWarning(Format("AudioSource on \"{0}\": volume NaN refused", gameObject() ? gameObject()->name() : ""));
    return;
  }
  _settings.volume = std::clamp(volume, 0.f, 1.f);
}

void AudioSource::SetTime(float seconds) {
  AudioClip* clip = _settings.clip.get();
  float length = clip != nullptr ? clip->length() : 0.f;
  // Without a clip the length is 0 and so is the position. The state stays as it is: a playing
  // clip moved to its very end stops at its next counted step unless it loops.
  _time = std::isfinite(seconds) ? std::clamp(seconds, 0.f, length) : 0.f;
}

bool AudioSource::CanStart(const char* call) const {
  const std::string& object = gameObject() != nullptr ? gameObject()->name() : name();
  if (!isActiveAndEnabled()) {
    Debug::LogWarning(Format("AudioSource on \"{0}\": {1} while disabled does nothing", object, call));
    return false;
  }
  if (_settings.clip.get() == nullptr) {
    Debug::LogWarning(Format("AudioSource on \"{0}\": {1} without a clip does nothing", object, call));
    return false;
  }
  return true;
}

void AudioSource::Begin(State state) {
  _state = state;
  _time = 0.f;
  _startFrame = Time::frameCount();
  Join();
}

void AudioSource::Play() {
  if (!CanStart("Play")) return;
  Begin(State::Playing);
}

void AudioSource::PlayDelayed(float delay) {
  if (!CanStart("PlayDelayed")) return;
  // A negative, infinite or NaN delay counts as none; the start still goes through the Delayed
  // state.
  _delayLeft = std::isfinite(delay) ? std::max(delay, 0.f) : 0.f;
  Begin(State::Delayed);
}

void AudioSource::PlayScheduled(double time) {
  if (!CanStart("PlayScheduled")) return;
  _scheduledAt = std::isfinite(time) ? time : AudioSettings::dspTime();
  Begin(State::Scheduled);
}

void AudioSource::PlayOneShot(AudioClip* clip, float /*volumeScale*/) {
  const std::string& object = gameObject() != nullptr ? gameObject()->name() : name();
  if (clip == nullptr) {
    Debug::LogWarning(Format("AudioSource on \"{0}\": PlayOneShot without a clip does nothing", object));
    return;
  }
  if (!isActiveAndEnabled()) {
    Debug::LogWarning(Format("AudioSource on \"{0}\": PlayOneShot while disabled does nothing", object));
    return;
  }
  // Only the length is copied, so the shot does not need the clip to stay alive.
  _oneShots.push_back(OneShot{clip->length(), Time::frameCount()});
  Join();
}

void AudioSource::Stop() {
  _state = State::Stopped;
  _time = 0.f;
  _oneShots.clear();
  Leave();
}

AudioSource* AudioSource::PlayClipAtPoint(AudioClip* clip, const Vector3& position, float volume) {
  if (clip == nullptr) {
    Debug::LogWarning("AudioSource.PlayClipAtPoint without a clip does nothing");
    return nullptr;
  }
  GameObject* go = GameObject::Create("One shot audio");
  go->transform()->SetPosition(position);
  auto* source = go->AddComponent<AudioSource>();
  // With this left on, enabling the source again would replay the clip.
  source->SetPlayOnAwake(false);
  source->SetClip(clip);
  source->SetVolume(volume);
  source->_destroyWhenDone = true;
  source->Play();
  return source;
}

void AudioSource::OnEnable() {
  // The clip is tested here so that enabling a source without one does not log CanStart's warning.
  if (_settings.playOnAwake && _settings.clip.get() != nullptr) Play();
}

void AudioSource::OnDisable() { Stop(); }

bool AudioSource::Advance(float realSeconds, float gameSeconds, double dspTime, bool listenerPaused, int freshFrame) {
  // Returning true keeps a paused source in the list with its state untouched.
  if (listenerPaused && !_settings.ignoreListenerPause) return true;
  float dt = _settings.followsTimeScale ? gameSeconds : realSeconds;

  if (!_oneShots.empty()) {
    for (OneShot& shot : _oneShots) {
      // Each shot has its own start frame, since it may be added while older ones are already
      // counting.
      if (shot.startFrame != freshFrame) shot.left -= dt;
    }
    std::erase_if(_oneShots, [](const OneShot& shot) { return shot.left <= 0.f; });
  }
  // Started in this frame before the step: it counts from the next one.
  if (_startFrame == freshFrame && _state != State::Stopped) return true;

  switch (_state) {
    case State::Stopped:
      return !_oneShots.empty();
    case State::Delayed:
      _delayLeft -= dt;
      if (_delayLeft > 0.f) return true;
      _state = State::Playing;
      // What the step overshot is already played: with 0.05 s left and a step of 0.06 s, the clip
      // starts 0.01 s in.
      _time = -_delayLeft;
      break;
    case State::Scheduled:
      // dspTime is the clock after this step. If the start was due at 10.00 and the clock reads
      // 10.01 after a 0.016 s step, the clip begins 0.01 s in.
      if (dspTime < _scheduledAt) return true;
      _state = State::Playing;
      // Late by at most this step: a start that fell due during a pause begins at its start.
      _time = static_cast<float>(std::min(dspTime - _scheduledAt, static_cast<double>(dt)));
      break;
    case State::Playing:
      _time += dt;
      break;
  }

  AudioClip* clip = _settings.clip.get();
  float length = clip != nullptr ? clip->length() : 0.f;
  if (_settings.loop && clip != nullptr) {
    // A 2 s loop at 2.1 s wraps to 0.1 s. A length of 0 is kept from fmod, which would give NaN;
    // such a loop stays at 0 and counts as playing until stopped.
    _time = length > 0.f ? std::fmod(_time, length) : 0.f;
  } else if (_time >= length) {
    _state = State::Stopped;
    _time = 0.f;
  }
  return _state != State::Stopped || !_oneShots.empty();
}

void AudioSource::Join() {
  // A restarted source is already listed, and adding it twice would make it advance twice per
  // step.
  if (_activeIndex >= 0) return;
  if (AudioWorld* world = AudioWorld::Instance()) world->Add(*this);
}

void AudioSource::Leave() {
  if (_activeIndex < 0) return;
  // Peek rather than Instance, so that a source being destroyed does not bring a new world to
  // life.
  if (AudioWorld* world = AudioWorld::Peek()) world->Remove(*this);
  _activeIndex = -1;
}

}  // namespace engine
