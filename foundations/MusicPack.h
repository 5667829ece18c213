#pragma once
// The music lists: a pack holds the clips of one music kit (any of them may be absent), a pack
// list the packs and which of them each scene and game mode plays.

#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Object.h"

// How a kit stops.
enum class MusicFadeType {
  IntroOutro = 0,  // the sources are cut and the outro plays
  Volume = 1,      // the volume fades to 0 while the sources play on
};

enum class MusicStartType {
  OnWaveStart = 0,   // the music waits for the wave events
  OnSceneStart = 1,  // it starts when the scene is ready (and the lobby closed)
};

// What a wave start does while the kit plays.
enum class MusicCrossFadeType {
  CrossFade = 0,  // restarts (or fades back in) the kit
  Ignore = 1,     // changes nothing
};

class MusicPack : public engine::Object {
 public:
  using engine::Object::Object;

  engine::Ref<engine::AudioClip> shortIntro;
  engine::Ref<engine::AudioClip> longIntro;
  engine::Ref<engine::AudioClip> mainLoop;
  engine::Ref<engine::AudioClip> outro;
};

class MusicPackList : public engine::Object {
 public:
  struct GameModeMusicItem {
    std::string gameMode;  // a game mode's name, or "BASE" for the home base
    std::string ambientPack;
    std::string wavesMusicPack;
    std::string bossMusicPack;
    MusicStartType musicStartType = MusicStartType::OnWaveStart;
    MusicCrossFadeType musicCrossFadeInWaves = MusicCrossFadeType::CrossFade;
  };
  struct SceneMusicItem {
    std::string sceneName;
    MusicFadeType fadeType = MusicFadeType::IntroOutro;  // of both kits of the scene
    std::vector<GameModeMusicItem> gameModes;
  };

  using engine::Object::Object;

  std::vector<engine::Ref<MusicPack>> packs;         // for waves and boss
  std::vector<engine::Ref<MusicPack>> ambientPacks;  // their main loop is the ambient loop
  std::vector<SceneMusicItem> sceneMusicList;

  const SceneMusicItem* GetSceneMusic(std::string_view sceneName) const;
  MusicPack* GetMusicPack(std::string_view packName) const;
  MusicPack* GetAmbientPack(std::string_view packName) const;
};
