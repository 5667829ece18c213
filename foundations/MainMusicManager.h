#pragma once
// The music of the whole run. At every single scene load it looks the scene up in its music
// list and sets up an ambient loop and two music kits, one for the enemy waves and one for the
// boss; then it follows the wave indicator's events to start, fade and stop them:
//
//   FirstWaveStarted, WaveStarted  -> StartWavesMusicShort
//   WaveEnded, LastWaveCompleted   -> StopAll
//   LastWaveStarted                -> StartBossMusicLong
//
// A kit is four sources (short intro, long intro, main loop, outro): an intro, then the loop
// delayed by the intro's length so that it follows without a gap; it stops by fading its
// volume (fade type Volume: the sources play on) or by cutting to the outro (IntroOutro).
// The fade steps at every physics step: each source's volume moves towards the kit's by
// (fixed step × k), k = 1 fading out and 2 fading in, so a fade-out leaves 5 % after about
// 3 s and a fade-in after about 1.5 s.
//
// One per run, kept across scene loads; a later one (a scene bringing its own) destroys its
// own object and neither plays nor listens. Main thread only.

#include <string_view>
#include <vector>

#include "foundations/MusicPack.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"

class MainMusicManager : public engine::Component {
 public:
  class AbstractMusicItem {
   public:
    virtual ~AbstractMusicItem() = default;

    engine::Ref<engine::AudioSource> au;

    void SetClip(engine::AudioClip* clip);
    bool HasClip() const { return au && au->clip() != nullptr; }
    // Both do nothing without a clip.
    void Play();
    void PlayDelayed(float delay);
    void Stop();
    bool IsPlaying() const { return au && au->isPlaying(); }
  };
  class SimpleMusicItem : public AbstractMusicItem {};

  class MusicKit {
   public:
    MusicKit();
    MusicKit(const MusicKit& other);
    MusicKit& operator=(const MusicKit& other);

    float volume = 0.f;  // the target volume of the kit's sources, 0 or 1
    SimpleMusicItem introShort;
    SimpleMusicItem introLong;
    SimpleMusicItem mainLoop;
    SimpleMusicItem outro;

    void Init(MusicFadeType fadeType);
    MusicFadeType fadeType() const { return _fadeType; }
    // The main loop or an intro plays (the outro does not count).
    bool IsPlaying() const;
    void StartShort();
    void StartLong();
    void PlayQueued(SimpleMusicItem& startMusicItem, SimpleMusicItem& endMusicItem);
    void StopIntroOutro();
    void Stop();
    void StopVolume() { volume = 0.f; }
    void StopAudioSources();
    // One fade step (see the top of this file).
    void Update();

   private:
    void Start(SimpleMusicItem& intro);
    void RebuildSources();

    std::vector<SimpleMusicItem*> _sources;  // introShort, introLong, mainLoop, outro
    MusicFadeType _fadeType = MusicFadeType::Volume;
  };

  MainMusicManager() = default;
  MainMusicManager(const MainMusicManager& other);

  static MainMusicManager* Instance() { return _instance.get(); }

  engine::Ref<MusicPackList> musicPackList;
  engine::Ref<engine::AudioSource> ambientMusic;
  MusicKit wavesKit;
  MusicKit bossKit;

  void StartWavesMusicShort() { StartMusic(wavesKit, true); }
  void StartWavesMusicLong() { StartMusic(wavesKit, false); }
  void StartBossMusicShort() { StartMusic(bossKit, true); }
  void StartBossMusicLong() { StartMusic(bossKit, false); }
  void StartMusic(MusicKit& musicKit, bool shortIntro);
  void StopAll();
  void StopAllAudioSources();
  bool UseCrossFadeBetweenWaves() const { return _crossfadeInWaves == MusicCrossFadeType::CrossFade; }
  void InitWavesMusic(std::string_view packName, MusicFadeType fadeType, MusicStartType startType);
  void InitBossMusic(std::string_view packName, MusicFadeType fadeType, MusicStartType startType);
  void InitMusicKit(MusicKit& musicKit, MusicPack* musicPack, MusicFadeType fadeType, MusicStartType startType);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode);
  void PlayAmbient(std::string_view packName);
  MusicPack* FindPack(std::string_view packName, bool ambient) const;
  engine::Routine IEMusicStart();

  static inline engine::Ref<MainMusicManager> _instance;
  MusicCrossFadeType _crossfadeInWaves = MusicCrossFadeType::CrossFade;
  bool _duplicate = false;
  std::vector<int> _waveHandlers;
  int _sceneLoadedHandler = 0;
  engine::RoutineHandle _musicStart;
};
