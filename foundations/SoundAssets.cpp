/*
 * Turns JSON documents into sound and music assets. Registration ties each of the four extensions
 * to a loader built by LoaderOf, which does the work the kinds share: guarding against cycles,
 * reading, parsing, and turning a ShapeError into a log line and a null result. The reader it
 * wraps only pulls out fields through the typed helpers. Paths inside a document go back through
 * engine::Resources, so a list that loads its packs can enter a second loader while its own is
 * still running; the set of files in progress is shared by them all for that reason.
 */
#include "foundations/SoundAssets.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "foundations/MusicPack.h"
#include "foundations/SoundPack.h"
#include "platform/audio/AudioAssets.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"

namespace {

using nlohmann::json;

// A document of the wrong shape: the message names the field.
struct ShapeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Files being read right now: a list naming itself (or a file of the same path) would
// otherwise load itself without end.
std::set<std::string>& InProgress() {
  static std::set<std::string> files;
  return files;
}

// Marks a file as being read for as long as the object lives. The path is normalised as text, so
// "a/./b" and "a/b" count as one file. Only the Reading that inserted the key erases it; otherwise
// a refused inner read would clear the mark of the outer one still at work.
class Reading {
 public:
  explicit Reading(const std::filesystem::path& file) : _key(file.lexically_normal().string()) {
    _fresh = InProgress().insert(_key).second;
  }
  ~Reading() {
    if (_fresh) InProgress().erase(_key);
  }
  bool fresh() const { return _fresh; }

 private:
  std::string _key;
  bool _fresh;
};

// The pointer leads into the document and is good only while that lives. A key holding JSON null
// counts as present, so the typed helpers below reject it instead of using their default.
const json* Field(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An absent key reads as an empty text, which callers treat as "not given".
std::string Text(const json& object, const char* key) {
  const json* value = Field(object, key);
  if (value == nullptr) return {};
  if (!value->is_string()) throw ShapeError(engine::Format("\"{0}\" is not a text", key));
  return value->get<std::string>();
}

bool Flag(const json& object, const char* key) {
  const json* value = Field(object, key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) throw ShapeError(engine::Format("\"{0}\" is not true or false", key));
  return value->get<bool>();
}

const json& List(const json& object, const char* key) {
  static const json empty = json::array();
  const json* value = Field(object, key);
  if (value == nullptr) return empty;
  if (!value->is_array()) throw ShapeError(engine::Format("\"{0}\" is not a list", key));
  return *value;
}

// An absent or empty name picks the first member listed, so the order at the call sites sets the
// default: a scene without "fadeType" gets IntroOutro. A name that matches none, including one in
// other letter case, fails the whole document.
template <class Enum>
Enum Member(const json& object, const char* key, std::initializer_list<std::pair<const char*, Enum>> members) {
  std::string name = Text(object, key);
  if (name.empty()) return members.begin()->second;
  for (const auto& [memberName, value] : members) {
    if (name == memberName) return value;
  }
  throw ShapeError(engine::Format("\"{0}\" has no member \"{1}\"", key, name));
}

// A path that is not a text is a fault of the document and throws; a path that loads nothing only
// costs that one entry. Callers must therefore expect null after the warning is logged.
template <class Asset>
Asset* LoadNamed(const json& path, const std::string& document, const char* kind) {
  if (!path.is_string()) throw ShapeError(engine::Format("a {0} path is not a text", kind));
  std::string name = path.get<std::string>();
  Asset* asset = engine::Resources::Load<Asset>(name);
  if (asset == nullptr) {
    engine::Debug::LogWarning(engine::Format("{0}: no {1} \"{2}\"; left out", document, kind, name));
  }
  return asset;
}

// An absent key or an empty text means that the clip is not wanted and gives no warning, unlike a
// path that finds nothing.
engine::Ref<engine::AudioClip> OptionalClip(const json& object, const char* key, const std::string& document) {
  const json* path = Field(object, key);
  if (path == nullptr || (path->is_string() && path->get<std::string>().empty())) return {};
  return LoadNamed<engine::AudioClip>(*path, document, "clip");
}

std::shared_ptr<engine::Object> ReadSoundPack(const json& document, const std::string& name) {
  auto pack = std::make_shared<SoundPack>(name);
  for (const json& path : List(document, "sounds")) {
    // Clips that failed to load are skipped rather than stored as null, since a random pick from
    // the pack could land on them.
    if (auto* clip = LoadNamed<engine::AudioClip>(path, name, "clip")) pack->sounds.emplace_back(clip);
  }
  return pack;
}

std::shared_ptr<engine::Object> ReadSoundPackList(const json& document, const std::string& name) {
  auto list = std::make_shared<SoundPackList>(name);
  for (const json& path : List(document, "packs")) {
    if (auto* pack = LoadNamed<SoundPack>(path, name, "sound pack")) list->packs.emplace_back(pack);
  }
  for (const json& entry : List(document, "soundItemList")) {
    if (!entry.is_object()) throw ShapeError("a sound item is not an object");
    // Braces fill SoundItem in the order its fields are declared, so reordering playOnAwake and
    // loop there would swap them here without an error.
    list->soundItemList.push_back(
        {Text(entry, "objectKey"), Text(entry, "soundPack"), Flag(entry, "playOnAwake"), Flag(entry, "loop")});
  }
  return list;
}

std::shared_ptr<engine::Object> ReadMusicPack(const json& document, const std::string& name) {
  auto pack = std::make_shared<MusicPack>(name);
  pack->shortIntro = OptionalClip(document, "shortIntro", name);
  pack->longIntro = OptionalClip(document, "longIntro", name);
  pack->mainLoop = OptionalClip(document, "mainLoop", name);
  pack->outro = OptionalClip(document, "outro", name);
  return pack;
}

std::shared_ptr<engine::Object> ReadMusicPackList(const json& document, const std::string& name) {
  auto list = std::make_shared<MusicPackList>(name);
  // Both keys hold music pack paths and differ only in the vector they fill. A missing key leaves
  // its vector empty.
  for (auto [key, packs] : {std::pair{"packs", &list->packs}, std::pair{"ambientPacks", &list->ambientPacks}}) {
    for (const json& path : List(document, key)) {
      if (auto* pack = LoadNamed<MusicPack>(path, name, "music pack")) packs->emplace_back(pack);
    }
  }
  for (const json& entry : List(document, "sceneMusicList")) {
    if (!entry.is_object()) throw ShapeError("a scene music item is not an object");
    MusicPackList::SceneMusicItem scene;
    scene.sceneName = Text(entry, "sceneName");
    scene.fadeType = Member<MusicFadeType>(
        entry, "fadeType", {{"IntroOutro", MusicFadeType::IntroOutro}, {"Volume", MusicFadeType::Volume}});
    for (const json& mode : List(entry, "gameModes")) {
      if (!mode.is_object()) throw ShapeError("a game mode music item is not an object");
      // Filled by position as well: the three pack names are all texts, so their order must follow
      // the struct's. Without the keys, the music starts OnWaveStart and uses CrossFade.
      scene.gameModes.push_back(
          {Text(mode, "gameMode"), Text(mode, "ambientPack"), Text(mode, "wavesMusicPack"), Text(mode, "bossMusicPack"),
           Member<MusicStartType>(
               mode, "musicStartType",
               {{"OnWaveStart", MusicStartType::OnWaveStart}, {"OnSceneStart", MusicStartType::OnSceneStart}}),
           Member<MusicCrossFadeType>(
               mode, "musicCrossFadeInWaves",
               {{"CrossFade", MusicCrossFadeType::CrossFade}, {"Ignore", MusicCrossFadeType::Ignore}})});
    }
    list->sceneMusicList.push_back(std::move(scene));
  }
  return list;
}

using Reader = std::shared_ptr<engine::Object> (*)(const json&, const std::string&);

// The returned function keeps its own copy of the reader pointer, so it can be stored and called
// long after registration.
engine::Resources::FileLoader LoaderOf(Reader read) {
  return [read](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
    std::string name = file.stem().string();
    // Must stay a named local declared before the read: it holds the mark through all nested loads
    // and drops it on any way out, a throw included. If a file names itself, the inner call gets
    // null here and the outer one goes on.
    Reading reading(file);
    if (!reading.fresh()) {
      engine::Debug::LogError(engine::Format("{0}: refers to itself", file.string()));
      return nullptr;
    }
    std::optional<std::string> text = engine::Files::ReadAllText(file);
    std::string error;
    std::optional<json> document;
    if (text) document = engine::JsonUtility::Parse(*text, file.string(), &error);
    if (!document || !document->is_object()) {
      // Three failures share this branch: no text means the file could not be read, a document
      // that is present parsed but is, say, a list at the top, and otherwise the parser's own
      // message is logged.
      engine::Debug::LogError(!text      ? engine::Format("Cannot read {0}", file.string())
                              : document ? engine::Format("{0}: not a JSON object", file.string())
                                         : error);
      return nullptr;
    }
    try {
      return read(*document, name);
    } catch (const ShapeError& shape) {
      // The throw has already released the half-filled asset, so a bad field yields no asset at
      // all, not a partial one.
      engine::Debug::LogError(engine::Format("{0}: {1}", file.string(), shape.what()));
      return nullptr;
    }
  };
}

}  // namespace

void RegisterSoundAssetLoaders() {
  engine::RegisterAudioFileLoaders();
  engine::Resources::RegisterFileLoader(".soundpack", LoaderOf(ReadSoundPack));
  engine::Resources::RegisterFileLoader(".soundlist", LoaderOf(ReadSoundPackList));
  engine::Resources::RegisterFileLoader(".musicpack", LoaderOf(ReadMusicPack));
  engine::Resources::RegisterFileLoader(".musiclist", LoaderOf(ReadMusicPackList));
}
