/*
 * Drives two kits of audio sources and one ambient source from scene loads and wave events. A
 * scene load stops all sources, then picks the entry for the scene and game mode and gives the
 * sources their clips. After that, wave events or a routine waiting for the lobby to close call
 * StartMusic and StopAll. For a fading kit these change just a target volume, which FixedUpdate
 * approaches step by step; an intro/outro kit has its sources started and cut directly.
 */
#include "foundations/MainMusicManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundations/AtackWavesEvents.h"
#include "foundations/LobbyState.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"

// --- items -------------------------------------------------------------------------------------

void MainMusicManager::AbstractMusicItem::SetClip(engine::AudioClip* clip) {
  if (au) au->SetClip(clip);
}

// The clip check lets a kit with missing pieces be driven like a full one: an item without a
// source or clip is passed over.
void MainMusicManager::AbstractMusicItem::Play() {
  if (HasClip()) au->Play();
}

void MainMusicManager::AbstractMusicItem::PlayDelayed(float delay) {
  if (HasClip()) au->PlayDelayed(delay);
}

void MainMusicManager::AbstractMusicItem::Stop() {
  if (au) au->Stop();
}

// --- kit ---------------------------------------------------------------------------------------

MainMusicManager::MusicKit::MusicKit() { RebuildSources(); }

// _sources points at the kit's own members, so it is rebuilt rather than copied; copied pointers
// would make this kit fade and stop the other kit's items.
MainMusicManager::MusicKit::MusicKit(const MusicKit& other)
    : volume(other.volume),
      introShort(other.introShort),
      introLong(other.introLong),
      mainLoop(other.mainLoop),
      outro(other.outro),
      _fadeType(other._fadeType) {
  RebuildSources();
}

// The items are assigned in place and the pointer list is rebuilt, never taken from the other kit.
MainMusicManager::MusicKit& MainMusicManager::MusicKit::operator=(const MusicKit& other) {
  volume = other.volume;
  introShort = other.introShort;
  introLong = other.introLong;
  mainLoop = other.mainLoop;
  outro = other.outro;
  _fadeType = other._fadeType;
  RebuildSources();
  return *this;
}

void MainMusicManager::MusicKit::RebuildSources() { _sources = {&introShort, &introLong, &mainLoop, &outro}; }

void MainMusicManager::MusicKit::Init(MusicFadeType fadeType) {
  _fadeType = fadeType;
  RebuildSources();
}

bool MainMusicManager::MusicKit::IsPlaying() const {
  return mainLoop.IsPlaying() || introLong.IsPlaying() || introShort.IsPlaying();
}

void MainMusicManager::MusicKit::StartShort() { Start(introShort); }

void MainMusicManager::MusicKit::StartLong() { Start(introLong); }

void MainMusicManager::MusicKit::Start(SimpleMusicItem& intro) {
  // Set before the early return below, because for a loop that still runs this new target is all
  // that brings the sound back, through Update.
  volume = 1.f;
  // A fading kit whose loop still runs only fades back in.
  if (_fadeType == MusicFadeType::Volume && mainLoop.IsPlaying()) return;
  PlayQueued(intro, mainLoop);
}

// Both calls are made at once and the wait is left to the audio source: with an intro of 4 s the
// loop is started with a delay of 4 s. Without an intro clip the loop starts immediately.
void MainMusicManager::MusicKit::PlayQueued(SimpleMusicItem& startMusicItem, SimpleMusicItem& endMusicItem) {
  if (!startMusicItem.HasClip()) {
    endMusicItem.Play();
    return;
  }
  startMusicItem.Play();
  endMusicItem.PlayDelayed(startMusicItem.au->clip()->length());
}

void MainMusicManager::MusicKit::StopIntroOutro() {
  // Must be read before the sources are stopped, or the outro would never play. The outro itself
  // does not count as playing, so a second stop during it ends it instead of starting it again.
  bool wasPlaying = IsPlaying();
  StopAudioSources();
  if (wasPlaying && outro.HasClip()) outro.Play();
}

void MainMusicManager::MusicKit::Stop() {
  if (_fadeType == MusicFadeType::IntroOutro) {
    StopIntroOutro();
  } else {
    StopVolume();
  }
}

// Cuts all four sources at once, with no fade and no outro, and leaves the target volume as it is.
void MainMusicManager::MusicKit::StopAudioSources() {
  for (SimpleMusicItem* item : _sources) {
    if (item->au) item->Stop();
  }
}

void MainMusicManager::MusicKit::Update() {
  // No positive float is smaller than denorm_min, so the test holds just for a target of exactly
  // 0, which fades at half the speed of a fade-in.
  float k = std::fabs(volume) < std::numeric_limits<float>::denorm_min() ? 1.f : 2.f;
  // Each step covers a share of the remaining distance. With a fixed step of 0.02 s, a fade-in has
  // factor 0.04 and goes 0, 0.04, 0.0784; a fade-out has factor 0.02 and goes 1, 0.98, 0.9604. The
  // clamp keeps a long step from overshooting the target.
  float factor = std::clamp(engine::Time::fixedDeltaTime() * k, 0.f, 1.f);
  for (SimpleMusicItem* item : _sources) {
    if (!item->au) continue;
    float current = item->au->volume();
    item->au->SetVolume(current + (volume - current) * factor);
  }
}

// --- manager -----------------------------------------------------------------------------------

MainMusicManager::MainMusicManager(const MainMusicManager& other)
    : engine::Component(other),
      musicPackList(other.musicPackList),
      ambientMusic(other.ambientMusic),
      wavesKit(other.wavesKit),
      bossKit(other.bossKit),
      _crossfadeInWaves(other._crossfadeInWaves) {}

// Passes the ambient source and the four sources of each kit through the map. The items are
// reached by name, so a source added to MusicKit has to be added here too. The music list is not
// remapped.
void MainMusicManager::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(ambientMusic);
  for (MusicKit* kit : {&wavesKit, &bossKit}) {
    for (SimpleMusicItem* item : {&kit->introShort, &kit->introLong, &kit->mainLoop, &kit->outro}) map.Remap(item->au);
  }
}

void MainMusicManager::Awake() {
  // The flag is kept because the other callbacks of a duplicate check it before they subscribe or
  // fade.
  _duplicate = !engine::ClaimForTheRun(_instance, *this);
  if (_duplicate) return;
  // For the whole run: the manager lives as long as the run, and takes its handlers with it.
  _waveHandlers = {
      AtackWavesIndicatorEvents::FirstWaveStarted.Add([this] { StartWavesMusicShort(); }),
      AtackWavesIndicatorEvents::WaveStarted.Add([this] { StartWavesMusicShort(); }),
      AtackWavesIndicatorEvents::WaveEnded.Add([this] { StopAll(); }),
      AtackWavesIndicatorEvents::LastWaveStarted.Add([this] { StartBossMusicLong(); }),
      AtackWavesIndicatorEvents::LastWaveCompleted.Add([this] { StopAll(); }),
  };
}

void MainMusicManager::OnEnable() {
  if (_duplicate) return;
  _sceneLoadedHandler = engine::SceneManager::sceneLoaded().Add(
      [this](engine::Scene& scene, engine::LoadSceneMode mode) { OnSceneLoaded(scene, mode); });
}

void MainMusicManager::OnDisable() {
  // Zero means not subscribed, which is how a duplicate arrives here.
  if (_sceneLoadedHandler != 0) engine::SceneManager::sceneLoaded().Remove(_sceneLoadedHandler);
  _sceneLoadedHandler = 0;
}

void MainMusicManager::OnDestroy() {
  // A duplicate has no handlers, so the size check skips it. The indexes follow the order of the
  // list in Awake; a change there needs the same change here, including the count.
  if (_waveHandlers.size() == 5) {
    AtackWavesIndicatorEvents::FirstWaveStarted.Remove(_waveHandlers[0]);
    AtackWavesIndicatorEvents::WaveStarted.Remove(_waveHandlers[1]);
    AtackWavesIndicatorEvents::WaveEnded.Remove(_waveHandlers[2]);
    AtackWavesIndicatorEvents::LastWaveStarted.Remove(_waveHandlers[3]);
    AtackWavesIndicatorEvents::LastWaveCompleted.Remove(_waveHandlers[4]);
  }
  _waveHandlers.clear();
}

void MainMusicManager::FixedUpdate() {
  if (_duplicate) return;
  bossKit.Update();
  wavesKit.Update();
}

void MainMusicManager::StartMusic(MusicKit& musicKit, bool shortIntro) {
  if (musicKit.IsPlaying() && _crossfadeInWaves == MusicCrossFadeType::Ignore) return;
  // Stopping both kits first gives the crossfade: with fade type Volume both targets drop to 0,
  // then the chosen kit's target returns to 1 before the next fade step, so only the other kit
  // fades out.
  StopAll();
  if (shortIntro) {
    musicKit.StartShort();
  } else {
    musicKit.StartLong();
  }
}

void MainMusicManager::StopAll() {
  wavesKit.Stop();
  bossKit.Stop();
}

void MainMusicManager::StopAllAudioSources() {
  wavesKit.StopAudioSources();
  bossKit.StopAudioSources();
  if (ambientMusic) ambientMusic->Stop();
}

// Null means silence to the callers, which then clear their clips. A name that finds nothing is
// logged unless it is empty.
MusicPack* MainMusicManager::FindPack(std::string_view packName, bool ambient) const {
  if (!musicPackList) return nullptr;
  MusicPack* pack = ambient ? musicPackList->GetAmbientPack(packName) : musicPackList->GetMusicPack(packName);
  if (pack == nullptr && !packName.empty()) {
    engine::Debug::LogWarning(engine::Format("[MAIN MUSIC MANAGER: no {0} pack \"{1}\"; it stays silent]",
                                             ambient ? "ambient" : "music", packName));
  }
  return pack;
}

void MainMusicManager::InitWavesMusic(std::string_view packName, MusicFadeType fadeType, MusicStartType startType) {
  InitMusicKit(wavesKit, FindPack(packName, false), fadeType, startType);
}

void MainMusicManager::InitBossMusic(std::string_view packName, MusicFadeType fadeType, MusicStartType startType) {
  InitMusicKit(bossKit, FindPack(packName, false), fadeType, startType);
}

// A missing pack clears all four clips, so nothing of an earlier pack can be started from this
// kit.
void MainMusicManager::InitMusicKit(MusicKit& musicKit, MusicPack* musicPack, MusicFadeType fadeType,
                                    MusicStartType /*startType*/) {
  musicKit.introShort.SetClip(musicPack != nullptr ? musicPack->shortIntro.get() : nullptr);
  musicKit.introLong.SetClip(musicPack != nullptr ? musicPack->longIntro.get() : nullptr);
  musicKit.mainLoop.SetClip(musicPack != nullptr ? musicPack->mainLoop.get() : nullptr);
  musicKit.outro.SetClip(musicPack != nullptr ? musicPack->outro.get() : nullptr);
  musicKit.Init(fadeType);
}

void MainMusicManager::PlayAmbient(std::string_view packName) {
  if (!ambientMusic) return;
  MusicPack* pack = FindPack(packName, true);
  // Ambient packs use just their main loop. The clip is replaced even when no pack is found, so
  // the previous ambience cannot start again.
  ambientMusic->SetClip(pack != nullptr ? pack->mainLoop.get() : nullptr);
  if (ambientMusic->clip() != nullptr) ambientMusic->Play();
}

void MainMusicManager::OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode) {
  StopAllAudioSources();
  // The sources are already silent here, so an intro/outro kit starts no outro; a fading kit gets
  // its target set to 0.
  StopAll();
  // A start still waiting for the previous scene's lobby is not this scene's music.
  if (_musicStart) StopRoutine(_musicStart);
  _musicStart = {};
  if (mode == engine::LoadSceneMode::Additive) return;

  const MusicPackList::SceneMusicItem* entry = musicPackList ? musicPackList->GetSceneMusic(scene.name()) : nullptr;
  if (entry == nullptr) return;

  // A "BASE" entry wins over the current game mode wherever it stands in the list, and starts
  // ambience alone.
  for (const auto& item : entry->gameModes) {
    if (item.gameMode == "BASE") {
      PlayAmbient(item.ambientPack);
      return;
    }
  }
  auto item = std::find_if(entry->gameModes.begin(), entry->gameModes.end(),
                           [](const auto& candidate) { return candidate.gameMode == LobbyState::CurrentGamemode; });
  if (item == entry->gameModes.end()) {
    engine::Debug::LogError(
        engine::Format("[MAIN MUSIC MANAGER: no music for current game mode \"{0}\"]", LobbyState::CurrentGamemode));
    return;
  }
  // StartMusic reads this on each later start, so it is set before the start routine below is
  // launched.
  _crossfadeInWaves = item->musicCrossFadeInWaves;
  InitWavesMusic(item->wavesMusicPack, entry->fadeType, item->musicStartType);
  InitBossMusic(item->bossMusicPack, entry->fadeType, item->musicStartType);
  // With another start type the kits are filled but wait for a wave event.
  if (item->musicStartType == MusicStartType::OnSceneStart) _musicStart = StartRoutine(IEMusicStart());
  PlayAmbient(item->ambientPack);
}

engine::Routine MainMusicManager::IEMusicStart() {
  co_await engine::WaitWhile{[] { return LobbyState::LobbyIsActive; }};
  _musicStart = {};
  // The mode is read after the lobby has closed, not when the routine began. The chosen kit begins
  // with its long intro.
  StartMusic(LobbyState::CurrentGamemode == "Boss" ? bossKit : wavesKit, false);
}
