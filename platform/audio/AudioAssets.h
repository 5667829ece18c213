#pragma once
// Registers the file loaders of the audio assets with engine::Resources: ".clip" (AudioClip.h)
// and ".mixer" (AudioMixer.h). Call it at start-up, and again after Resources::Clear.

namespace engine {

void RegisterAudioFileLoaders();

}  // namespace engine
