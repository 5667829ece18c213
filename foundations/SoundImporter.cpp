/*
 * Sets up an audio source in two steps: Awake finds, stops and routes it, then Start looks up the
 * key and fills in the clip and flags. soundType is read in both, so it must be set before Awake.
 */
#include "foundations/SoundImporter.h"

#include "foundations/MainSoundManager.h"
#include "foundations/MediaManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

void SoundImporter::Awake() {
  _au = GetComponent<engine::AudioSource>();
  if (!_au) {
    engine::Debug::LogWarning(
        engine::Format("SoundImporter \"{0}\": no audio source on {1}", objectKey, gameObject()->name()));
    return;
  }
  // Comes before the service checks, so the source is stopped even when there is no mixer to route
  // it to.
  _au->Stop();
  MediaManager* media = MediaManager::Instance();
  if (media == nullptr || !media->AudioMixer) return;
  auto groups = media->AudioMixer->FindMatchingGroups(soundType == SoundType::UI ? "UI" : "SFX");
  if (!groups.empty()) _au->SetOutputAudioMixerGroup(groups.front());
}

void SoundImporter::Start() {
  MainSoundManager* sounds = MainSoundManager::Instance();
  if (!_au || sounds == nullptr) return;
  const SoundPackList::SoundItem* item = sounds->GetSoundItem(objectKey, soundType);
  if (item == nullptr) return;
  _au->SetClip(sounds->GetSound(item->soundPack, soundType));
  _au->SetPlayOnAwake(item->playOnAwake);
  _au->SetLoop(item->loop);
  // The pack may have yielded no clip, hence the second condition.
  if (item->playOnAwake && _au->clip() != nullptr) _au->Play();
}
