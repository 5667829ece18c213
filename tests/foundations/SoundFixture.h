#pragma once
// Sound test fixture: an engine on a manual clock, preferences in a folder of the test's own,
// the game's mixer shape made in code, and clips of given lengths.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"

namespace soundtest {

class SoundTest : public testsupport::EngineTest {
 protected:
  SoundTest() : _folder("sound") {
    engine::Application::SetPersistentDataPath(_folder.path());
    engine::PlayerPrefs::ReloadForTests();
    _mixer = std::make_shared<engine::AudioMixer>("MainMixer");
    auto* master = _mixer->AddGroup("Master");
    _mixer->AddGroup("Music", master);
    _mixer->AddGroup("SFX", master);
    _mixer->AddGroup("UI", master);
    for (const char* name : {"music_volume", "sound_volume", "global_music_volume", "sfx_volume", "ui_volume"}) {
      _mixer->AddParameter(name);
    }
  }
  ~SoundTest() override {
    engine::PlayerPrefs::ReloadForTests();
    engine::Application::SetPersistentDataPath({});
  }

  engine::AudioMixer* mixer() { return _mixer.get(); }
  float Decibels(const char* parameter) {
    float value = 1000.f;
    EXPECT_TRUE(_mixer->GetFloat(parameter, value)) << parameter;
    return value;
  }

  engine::AudioClip* Clip(float length, std::string name = "Clip") {
    _clips.push_back(std::make_shared<engine::AudioClip>(std::move(name), length));
    return _clips.back().get();
  }

  // An object that stays inactive until Activate, so that fields are set before Awake.
  static engine::GameObject* Inactive(std::string name) {
    auto* go = engine::GameObject::Create(std::move(name));
    go->SetActive(false);
    return go;
  }

  static engine::AudioSource* Source(std::string name = "Source") {
    auto* source = engine::GameObject::Create(std::move(name))->AddComponent<engine::AudioSource>();
    source->SetPlayOnAwake(false);
    return source;
  }

 private:
  testsupport::TempFolder _folder;
  std::shared_ptr<engine::AudioMixer> _mixer;
  std::vector<std::shared_ptr<engine::AudioClip>> _clips;
};

}  // namespace soundtest
