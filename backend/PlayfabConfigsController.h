#pragma once
// Configuration values from the backend's title data, the last value read kept in the local
// preferences so that a failed request still yields one. A dedicated server (started with
// "-server") first takes the backend's server credentials from its key file.
//
//   std::string rules = co_await PlayfabConfigsController::LoadConfig("Rules", [] { return std::string("{}"); });

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Json.h"
#include "platform/core/Task.h"

class PlayfabConfigsController {
 public:
  PlayfabConfigsController() = delete;

  // The server key file: "/../Playfab.cfg" after the application's data folder.
  static std::string KeyFilePath();
  // On a server process, the developer key and title id from the key file; nothing otherwise.
  // False when the file is missing or unreadable (logged).
  static bool InitEditorKeys();

  static engine::Task<std::string> LoadConfig(std::string key, std::function<std::string()> defaultValue);
  template <class T>
  static engine::Task<T> LoadConfig(std::string key, std::function<T()> defaultValue);

  static engine::Task<void> SaveConfigInEditor(std::string key, std::string value);
  template <class T>
  static engine::Task<void> SaveConfigInEditor(std::string key, const T& value) {
    nlohmann::json document;
    to_json(document, value);
    return SaveConfigInEditor(std::move(key), document.dump());
  }

  static std::string CacheName(const std::string& key) { return "[PlayfabConfigsController]" + key; }
};

template <class T>
engine::Task<T> PlayfabConfigsController::LoadConfig(std::string key, std::function<T()> defaultValue) {
  auto defaultText = [defaultValue] {
    nlohmann::json document;
    to_json(document, defaultValue());
    return document.dump();
  };
  engine::Task<std::string> load = LoadConfig(key, defaultText);
  std::string text = co_await load;
  std::string error;
  std::optional<T> value = engine::JsonUtility::FromJson<T>(text, &error);
  if (!value) throw std::runtime_error("Title data " + key + ": " + error);
  co_return std::move(*value);
}
