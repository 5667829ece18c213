/*
 * Reads title-data values by key through the installed backend client and falls back to a locally
 * cached copy or the caller's default when a read fails. A load first lets a "-server" process
 * install its credentials, then picks the server or the client call by whether a developer key is
 * present. A value that arrives is written to the preferences before it is returned, and that copy
 * serves a later failed load. Saving uses the server call and leaves the cached copy as it is.
 */
#include "backend/PlayfabConfigsController.h"

#include <filesystem>
#include <stdexcept>

#include "backend/BackendApi.h"
#include "foundations/CommandLineArgs.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/services/Backend.h"
#include "seams/AbstractUIManager.h"

namespace {

constexpr const char* kService = "PlayFab";

// Throws when no client is installed. Inside LoadConfig the catch turns that into the error dialog
// and the fallback value.
backend::BackendApi& Api() {
  backend::BackendApi* api = backend::BackendApi::Current();
  if (api == nullptr) throw std::logic_error("No backend client is installed");
  return *api;
}

}  // namespace

std::string PlayfabConfigsController::KeyFilePath() {
  return engine::Application::dataPath().string() + "/../Playfab.cfg";
}

// True also covers a process with nothing to do, so false means only a "-server" process without
// usable keys. No success is remembered: each call on a server reads the file again.
bool PlayfabConfigsController::InitEditorKeys() {
  CommandLineArgs* args = CommandLineArgs::Instanse();
  if (args == nullptr || !args->HasSwitch("-server")) return true;
  const std::string path = KeyFilePath();
  if (!std::filesystem::exists(path)) {
    engine::Debug::LogError(engine::Format("NotFileExists {0} in {1}", path, "PlayfabConfigsController"));
    return false;
  }
  std::string error;
  std::optional<engine::BackendServerKey> key = engine::BackendServerKey::ReadFile(path, &error);
  if (!key) {
    engine::Debug::LogError(error);
    return false;
  }
  Api().SetServerCredentials(key->titleId, key->developerSecretKey);
  engine::Debug::Log(engine::Format("PlayfabConfigsController: title id {0}", key->titleId));
  return true;
}

engine::Task<std::string> PlayfabConfigsController::LoadConfig(std::string key,
                                                               std::function<std::string()> defaultValue) {
  const std::string cacheName = CacheName(key);
  std::string failure;
  try {
    if (!InitEditorKeys()) throw std::runtime_error("the server key file can't be read");
    const bool server = Api().HasDeveloperKey();
    engine::Task<backend::PlayfabResult<std::map<std::string, std::string>>> read =
        server ? Api().ServerGetTitleData({key}) : Api().GetTitleData({key});
    backend::PlayfabResult<std::map<std::string, std::string>> answer = co_await read;
    if (answer.Error) {
      // A server's failure is an error; a client's is expected now and then.
      const std::string line = engine::Format("[{0}] {1}: {2}", kService, "Error", answer.Error->GenerateErrorReport());
      server ? engine::Debug::LogError(line) : engine::Debug::Log(line);
    }
    // A missing result ends the attempt; the throw joins the other failures in the catch below.
    if (!answer.Result) throw std::runtime_error(answer.Error ? answer.Error->GenerateErrorReport() : "no data");
    if (auto it = answer.Result->find(key); it != answer.Result->end()) {
      engine::PlayerPrefs::SetString(cacheName, it->second);
      if (!server) engine::Debug::LogFormat("config loaded {0} {1}", key, it->second);
      co_return it->second;
    }
    // A client without the key takes the default, whatever is cached; a server the cached value.
    if (!server) co_return defaultValue();
  } catch (const std::exception& e) {
    // A catch handler can't contain co_await, so the text is carried out and the dialog is shown
    // after the block.
    failure = e.what();
  }
  // Stays empty when a server's read succeeded without the key; that case goes on to the cache
  // with no dialog.
  if (!failure.empty()) {
    engine::Task<void> closed =
        AbstractUIManager::OneButtonDialog(DialogLocalization("PlayfabConfigError", "{error}", failure));
    co_await closed;
  }
  // The default is computed only when no earlier read left a value: with "5" cached, a failed
  // request yields "5".
  if (engine::PlayerPrefs::HasKey(cacheName)) co_return engine::PlayerPrefs::GetString(cacheName);
  co_return defaultValue();
}

engine::Task<void> PlayfabConfigsController::SaveConfigInEditor(std::string key, std::string value) {
  InitEditorKeys();
  engine::Debug::LogFormat("PlayfabConfigsController: save {0} {1}", key, value);
  engine::Task<backend::PlayfabResult<backend::Empty>> write = Api().ServerSetTitleData(key, value);
  backend::PlayfabResult<backend::Empty> answer = co_await write;
  if (answer.Error) {
    engine::Debug::Log(engine::Format("[{0}] {1}: {2}", kService, "Error", answer.Error->GenerateErrorReport()));
  }
}
