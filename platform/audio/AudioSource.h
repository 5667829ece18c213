#pragma once
// A source that plays one clip at a time (and any number of one-shots over it). Headless: it
// keeps the playback state that the game reads (isPlaying, time) and advances it with the
// audio world's step (AudioWorld.h). Main thread only.
//
// Time: like the engine's audio, a source plays in real time (unscaled: the time scale neither
// slows nor stops it) unless SetFollowsTimeScale(true), which makes it advance with game time.
// Every source waits while AudioListener::pause is set, unless SetIgnoreListenerPause(true).
//
// isPlaying is true from Play, PlayDelayed or PlayScheduled (also while the start waits) until
// Stop, or until the clip's length has played when it does not loop. One-shots are voices of
// their own: they neither set nor clear isPlaying; Stop and disabling end them too.
// An idle source is not in the world's list and costs nothing per frame.

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

class AudioWorld;

class AudioSource final : public Component {
 public:
  AudioSource() = default;
  AudioSource(const AudioSource& other);  // the settings only: a copy is idle
  ~AudioSource() override;

  AudioClip* clip() const { return _settings.clip.get(); }
  void SetClip(AudioClip* clip);  // stops the source first when it changes
  float volume() const { return _settings.volume; }
  void SetVolume(float volume);  // kept within 0..1; NaN is refused (logged)
  bool loop() const { return _settings.loop; }
  void SetLoop(bool loop) { _settings.loop = loop; }
  bool playOnAwake() const { return _settings.playOnAwake; }
  // On: the source plays its clip each time it is enabled.
  void SetPlayOnAwake(bool on) { _settings.playOnAwake = on; }
  AudioMixerGroup* outputAudioMixerGroup() const { return _settings.output.get(); }
  void SetOutputAudioMixerGroup(AudioMixerGroup* group) { _settings.output = group; }
  bool followsTimeScale() const { return _settings.followsTimeScale; }
  void SetFollowsTimeScale(bool on) { _settings.followsTimeScale = on; }
  bool ignoreListenerPause() const { return _settings.ignoreListenerPause; }
  void SetIgnoreListenerPause(bool on) { _settings.ignoreListenerPause = on; }

  bool isPlaying() const { return _state != State::Stopped; }
  // Seconds into the clip (0 while the start waits and when stopped).
  float time() const { return _time; }
  // Moves the playback position, kept within the clip.
  void SetTime(float seconds);
  // One-shots still sounding.
  int oneShotCount() const { return static_cast<int>(_oneShots.size()); }

  // Plays the clip from its start (again, when it is playing). Without a clip, or while the
  // source is disabled, nothing happens but a log line.
  void Play();
  // Starts after `delay` seconds of the source's time.
  void PlayDelayed(float delay);
  // Starts when AudioSettings::dspTime() reaches `time`; a time already past starts at once,
  // as far into the clip as the audio clock has gone past it.
  void PlayScheduled(double time);
  // Mixes `clip` over whatever plays, once (at volume × `volumeScale`: nothing is rendered
  // here, so only how long it sounds is kept).
  void PlayOneShot(AudioClip* clip, float volumeScale = 1.f);
  void Stop();

  // A temporary object "One shot audio" at `position` that plays `clip` once and is
  // destroyed when it ends. Null (logged) without a clip.
  static AudioSource* PlayClipAtPoint(AudioClip* clip, const Vector3& position, float volume = 1.f);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AudioWorld;
  enum class State : unsigned char { Stopped, Delayed, Scheduled, Playing };

  struct Settings {
    Ref<AudioClip> clip;
    float volume = 1.f;
    bool loop = false;
    bool playOnAwake = true;
    Ref<AudioMixerGroup> output;
    bool followsTimeScale = false;
    bool ignoreListenerPause = false;
  };
  struct OneShot {
    float left;  // seconds still to sound
    int startFrame;
  };

  bool CanStart(const char* call) const;
  void Begin(State state);
  // One audio step: `realSeconds` and `gameSeconds` passed, the audio clock reads `dspTime`;
  // what started in frame `freshFrame` waits for the next step (-1: nothing waits). False once
  // the source has nothing left to play.
  bool Advance(float realSeconds, float gameSeconds, double dspTime, bool listenerPaused, int freshFrame);
  void Join();
  void Leave();

  Settings _settings;
  State _state = State::Stopped;
  float _time = 0.f;
  float _delayLeft = 0.f;
  double _scheduledAt = 0.0;
  int _startFrame = -1;  // a source that starts in a frame begins counting after that frame's step
  std::vector<OneShot> _oneShots;
  int _activeIndex = -1;  // in the world's list of sources with something to play
  bool _destroyWhenDone = false;
};

}  // namespace engine
