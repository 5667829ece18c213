/*
 * Awake claims the static main reference and starts a load for each other component of the object
 * except the transform. Each load asks the remote loader for the text stored under the component's
 * type name and writes it over that component's fields. The loads overlap; a counter raised before
 * each one starts and lowered when it is finished is what AllConfigLoaded tests. The editor store
 * at the end works on local files alone: it reads the content version from the first file, then
 * builds the path of the requested document from it.
 */
#include "config/ConfigController.h"

#include <stdexcept>
#include <typeinfo>

#include "config/ConfigKeys.h"
#include "config/HTTPConfigsController.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/Files.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/TypeName.h"
#include "seams/AbstractUIManager.h"

using engine::Debug;
using engine::Format;
using engine::Task;

bool ConfigController::AllConfigLoaded() {
  ConfigController* main = _main.get();
  return main != nullptr && main->_notCompleted == 0;
}

std::string ConfigController::KeyOf(const engine::Component& component) const {
  return Format("{0}{1}.json", DebugVersion ? "Debug/" : "",
                engine::ShortName(engine::DemangledName(typeid(component))));
}

void ConfigController::Awake() {
  if (_main && _main.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  _main = this;
  LoadAll();
}

Task<void> ConfigController::LoadAll() {
  engine::Ref<ConfigController> self(this);
  std::vector<Task<void>> loads;
  for (const auto& component : gameObject()->components()) {
    if (component.get() == this || dynamic_cast<engine::Transform*>(component.get()) != nullptr) continue;
    // Counted before the call, because the load runs at once up to its first suspension and may
    // lower the counter before the call returns.
    ++_notCompleted;
    loads.push_back(LoadConfig(component.get()));
  }
  engine::DontDestroyOnLoad(gameObject());
  // The loads are already under way; awaiting them in order only collects their ends.
  for (Task<void>& load : loads) {
    co_await load;
    if (!self) co_return;
  }
}

Task<void> ConfigController::LoadConfig(engine::Component* component) {
  engine::Ref<ConfigController> self(this);
  engine::Ref<engine::Component> target(component);
  // Key and type name are taken before the first co_await, since the component may be destroyed
  // while its document is on the way.
  std::string key = KeyOf(*component);
  std::string typeName = engine::ShortName(engine::DemangledName(typeid(*component))).data();
  Task<std::optional<std::string>> load = HTTPConfigsController::LoadConfig(key);
  std::optional<std::string> text = co_await load;
  if (!self) co_return;
  // The retried load gives none only for a refused key, in local-files mode or when the loader is
  // gone, so this dialog is no sign of a slow network.
  if (!text) {
    Task<void> pressed =
        AbstractUIManager::OneButtonDialog(DialogLocalization("DownloadConfigError", "{name}", typeName));
    co_await pressed;
    if (!self) co_return;
  } else if (!target) {
    Debug::LogWarning(Format("{0} went away before its configuration arrived", typeName), this);
  } else if (auto* configurable = dynamic_cast<engine::JsonOverwritable*>(target.get())) {
    std::string error;
    if (!engine::JsonUtility::FromJsonOverwrite(*text, *configurable, &error)) {
      // The component keeps its values; it still counts as loaded so the start-up can go on.
      Debug::LogError(Format("Configuration {0} is not valid for {1}: {2}", key, typeName, error), target.get());
    }
  } else {
    Debug::LogWarning(Format("{0} has no configurable fields; {1} is not applied", typeName, key), target.get());
  }
  // Reached after a missing or invalid document too, so one bad document cannot keep
  // AllConfigLoaded false for good.
  --_notCompleted;
}

std::string EditorConfigsControleer::EditorFirstConfigFile() {
  return Format("{0}/../configs/Editor.json", engine::Application::dataPath().string());
}

std::string EditorConfigsControleer::GetPathFromKey(const std::string& key) {
  // Checked before any path is built, so a key such as "../x" throws without touching a file.
  if (!ConfigKeys::IsSafeKey(key)) throw std::invalid_argument("configuration key refused: " + key);
  std::optional<std::string> text = engine::Files::ReadAllText(EditorFirstConfigFile());
  if (!text) throw std::runtime_error("can't read " + EditorFirstConfigFile());
  std::string error;
  auto first = HTTPConfigsController::FirstConfig::Parse(*text, &error);
  if (!first) throw std::runtime_error(EditorFirstConfigFile() + ": " + error);
  // With DLCVersion "7", the key "Debug/MapsConfig.json" becomes "<data
  // path>/../configs/7/Debug/MapsConfig.json".
  return Format("{0}/../configs/{1}/{2}", engine::Application::dataPath().string(), first->DLCVersion, key);
}

std::string EditorConfigsControleer::GetString(const std::string& key) {
  std::string path = GetPathFromKey(key);
  std::optional<std::string> text = engine::Files::ReadAllText(path);
  if (!text) throw std::runtime_error("can't read " + path);
  return *text;
}

void EditorConfigsControleer::SaveString(const std::string& key, const std::string& value) {
  std::string path = GetPathFromKey(key);
  if (!engine::Files::WriteFileAtomic(path, value)) throw std::runtime_error("can't write " + path);
}
