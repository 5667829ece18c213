/*
 * Connects the audio asset types to Resources by file extension; each loader reads the file's text
 * and hands it to the type's own FromJson.
 */
#include "platform/audio/AudioAssets.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Resources.h"

namespace engine {

namespace {

template <class Asset>
Resources::FileLoader LoaderOf() {
  return [](const std::filesystem::path& file) -> std::shared_ptr<Object> {
    std::optional<std::string> text = Files::ReadAllText(file);
    if (!text) {
      Debug::LogError(Format("Cannot read {0}", file.string()));
      return nullptr;
    }
    // The stem is passed as the document's name: "hit.clip" gives "hit".
    return Asset::FromJson(*text, file.stem().string());
  };
}

}  // namespace

void RegisterAudioFileLoaders() {
  Resources::RegisterFileLoader(".clip", LoaderOf<AudioClip>());
  Resources::RegisterFileLoader(".mixer", LoaderOf<AudioMixer>());
}

}  // namespace engine
