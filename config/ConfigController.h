#pragma once
// Fills the other components of its object from remote documents named after their types
// ("MapsConfig.json", or "Debug/MapsConfig.json" in debug mode): each document overwrites the
// fields it names and leaves the rest as the scene set them. One holder is the main one for the
// whole run; a later one removes its own object.

#include <stdexcept>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Json.h"
#include "platform/core/Task.h"

class ConfigController : public engine::Component {
 public:
  bool DebugVersion = false;  // documents from "Debug/"; the maps catalogue needs no content

  bool IsDebug() const { return DebugVersion; }
  // True when a main holder exists and has no document pending.
  static bool AllConfigLoaded();
  static ConfigController* Main() { return _main.get(); }
  int pending() const { return _notCompleted; }

  engine::Task<void> LoadConfig(engine::Component* component);
  // The document key of a component: "{0}{1}.json" with the debug prefix and its type name.
  std::string KeyOf(const engine::Component& component) const;

  void Awake() override;

 private:
  engine::Task<void> LoadAll();

  int _notCompleted = 0;
  static inline engine::Ref<ConfigController> _main;
};

// The editor's store of documents in the local configuration folder; file errors reach the
// caller as exceptions.
class EditorConfigsControleer {
 public:
  static std::string EditorFirstConfigFile();  // "Editor.json" in the local configuration folder
  static std::string GetPathFromKey(const std::string& key);
  static std::string GetString(const std::string& key);
  static void SaveString(const std::string& key, const std::string& value);
  template <class T>
  static T GetObject(const std::string& key) {
    std::string error;
    auto record = engine::JsonUtility::FromJson<T>(GetString(key), &error);
    if (!record) throw std::runtime_error(key + ": " + error);
    return *record;
  }
  template <class T>
  static void SaveObject(const std::string& key, const T& value) {
    SaveString(key, engine::JsonUtility::ToJson(value, true));
  }
};
