/*
 * Points the data path at the test fixtures and registers the audio loaders before each test, then
 * clears Resources and resets the path after it. Clips made by Clip are owned by the fixture, so
 * the raw pointers it hands out stay valid for the whole test body.
 */
#pragma once
// Audio test fixture: an engine on a manual clock whose Resources read the audio fixtures, and
// sources made on new objects.

#include <memory>
#include <string>

#include "platform/audio/AudioAssets.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "tests/support/EngineFixture.h"

namespace audiotest {

class AudioTest : public testsupport::EngineTest {
 protected:
  AudioTest() {
    engine::Application::SetDataPath(TARNBY_TEST_FIXTURES);
    engine::Resources::Clear();
    engine::RegisterAudioFileLoaders();
  }
  ~AudioTest() override {
    engine::Resources::Clear();
    engine::Application::SetDataPath({});
  }

  engine::AudioClip* Clip(float length, std::string name = "Clip") {
    _clips.push_back(std::make_shared<engine::AudioClip>(std::move(name), length));
    return _clips.back().get();
  }

  // Play on awake is turned off so that a sound starts when the test says so. The clip may be
  // null, for tests of a source without one.
  static engine::AudioSource* Source(engine::AudioClip* clip = nullptr, std::string name = "Source") {
    auto* source = engine::GameObject::Create(std::move(name))->AddComponent<engine::AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetClip(clip);
    return source;
  }

 private:
  std::vector<std::shared_ptr<engine::AudioClip>> _clips;
};

}  // namespace audiotest
