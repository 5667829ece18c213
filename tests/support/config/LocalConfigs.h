#pragma once
// The game's configuration read from local files, as the editor reads it: a folder of the test's
// own with "data" (the application's data path while the test runs) and "configs" (the
// platform's first document naming `version`, and optionally the languages), and the loader
// set to read it. The test waits for the loader to be ready where it needs that.

#include <filesystem>
#include <string>

#include "config/HTTPConfigsController.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "tests/support/TempFiles.h"

namespace testsupport {

class LocalConfigs {
 public:
  explicit LocalConfigs(const std::string& prefix, std::string version = "1", bool languages = false)
      : _folder(prefix), _version(std::move(version)), _previousDataPath(engine::Application::dataPath()) {
    std::filesystem::create_directories(root() / "data");
    engine::Application::SetDataPath(root() / "data");
    WriteFile(root() / "configs" / (HTTPConfigsController::Platform() + ".json"),
              R"({"NeedUpdate": false, "DLCVersion": ")" + _version + R"("})");
    if (languages) {
      WriteFile(versionFolder() / "Languages" / "Languages.json",
                R"([{"system": "English", "native": "English", "flag": "flag_en", "active": true}])");
      WriteFile(versionFolder() / "Languages" / "English.txt", "Greeting|Hello\n");
    }
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    loader->EditorLocalConfigs = true;
    HTTPConfigsController::Instanse();
  }
  ~LocalConfigs() { engine::Application::SetDataPath(_previousDataPath); }
  LocalConfigs(const LocalConfigs&) = delete;
  LocalConfigs& operator=(const LocalConfigs&) = delete;

  const std::filesystem::path& root() const { return _folder.path(); }
  // Where the documents of the configuration's version are read.
  std::filesystem::path versionFolder() const { return root() / "configs" / _version; }
  // A document of the version, by its path there ("units/Walker.json").
  void Serve(const std::filesystem::path& relative, const std::string& text) const {
    WriteFile(versionFolder() / relative, text);
  }

 private:
  TempFolder _folder;
  std::string _version;
  std::filesystem::path _previousDataPath;
};

}  // namespace testsupport
