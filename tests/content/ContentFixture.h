#pragma once
// A content manager against local mirrors: bundle files served from a folder of the test, a
// persistent data folder of its own, recorded analytics, and a stopwatch the test moves by
// hand for the minimum-rate rule.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "config/HTTPConfigsController.h"
#include "content/DLCManager.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/io/Md5.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "seams/PlayerDataController.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tools/mirror/MirrorServer.h"

namespace contenttest {

namespace fs = std::filesystem;

// A player data store whose login completes when the test says so.
class PendingLogin : public PlayerDataController {
 public:
  engine::Task<void> AuthenticatedTask() override { return _login.Task(); }
  std::string ID() const override { return "tester"; }
  bool Authenticated() const override { return _login.Task().IsCompleted(); }
  bool UserStateIsLoaded() const override { return Authenticated(); }
  void AddExperience(int) override {}
  void LogIn() { _login.TrySetResult(); }

 private:
  engine::TaskCompletionSource<void> _login;
};

class ContentTest : public testsupport::EngineTest {
 protected:
  ContentTest() {
    fs::create_directories(_root / "data");
    _previousData = engine::Application::persistentDataPath();
    engine::Application::SetPersistentDataPath(_root / "data");
    analytics = std::make_shared<engine::RecordingAnalyticsService>();
    engine::AnalyticsServices::Install(analytics, analytics);
    PlayerStatistics::ResetForTests();
  }
  ~ContentTest() override {
    // Reports queued from other threads go out now, not into the next test.
    Metrica::ReportEvent("Test.End");
    engine::AnalyticsServices::Install(nullptr, nullptr);
    for (auto& m : mirrors) m->Stop();
    engine::Application::SetPersistentDataPath(_previousData);
  }

  static void Write(const fs::path& file, const std::string& bytes) { testsupport::WriteFile(file, bytes); }
  static std::string Read(const fs::path& file) { return testsupport::ReadFile(file); }
  static std::string Md5Of(const std::string& bytes) {
    fs::path scratch = fs::temp_directory_path() / ("tarnby-md5-" + std::to_string(getpid()));
    Write(scratch, bytes);
    std::string hash = engine::Md5File(scratch).value_or("");
    fs::remove(scratch);
    return hash;
  }
  // Some bytes that differ per name, so that no two bundles share a hash.
  static std::string Bytes(const std::string& name, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 31 + name.size() * 7 + name[i % name.size()]) & 0xFF);
    return bytes;
  }

  // A mirror serving the folder "<root>/mirror<i>"; its files are at baseUrl() + relative path.
  tools::MirrorServer& AddMirror(long long bytesPerSecond = 0) {
    fs::path folder = _root / ("mirror" + std::to_string(mirrors.size()));
    fs::create_directories(folder);
    mirrors.push_back(
        std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = folder, .bytesPerSecond = bytesPerSecond}));
    EXPECT_TRUE(mirrors.back()->Start());
    return *mirrors.back();
  }
  fs::path MirrorFolder(std::size_t index) const { return _root / ("mirror" + std::to_string(index)); }
  // Puts a bundle file on a mirror; returns its address there.
  std::string Serve(std::size_t mirror, const std::string& name, const std::string& bytes) {
    Write(MirrorFolder(mirror) / "bundles" / name, bytes);
    return mirrors[mirror]->baseUrl() + "bundles/" + name;
  }

  // A document of content version "7" on a mirror, as the configuration loader asks for it.
  void WriteConfig(std::size_t mirror, const std::string& key, const std::string& text) {
    Write(MirrorFolder(mirror) / "tarnby" / "1.0.0" / "7" / key, text);
  }
  // The configuration loader on every mirror so far, its first configuration step started.
  HTTPConfigsController* StartConfigs() {
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    loader->ConfigsUrls.clear();
    for (std::size_t i = 0; i < mirrors.size(); ++i) {
      Write(MirrorFolder(i) / "tarnby" / "1.0.0" / "Android.json", R"({"DLCVersion": "7"})");
      loader->ConfigsUrls.push_back(mirrors[i]->baseUrl());
    }
    return HTTPConfigsController::Instanse();
  }

  fs::path ContentFolder() const { return _root / "data" / "DLC"; }
  fs::path BundleFile(const std::string& name) const { return ContentFolder() / name; }
  // Every file of the content folder, staging files included.
  std::vector<std::string> ContentFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(ContentFolder(), error))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A manager on a new object, initialised with the list; waits until its files are hashed.
  DLCManager* Manager(DLCManager::DLCConfig config) {
    if (!_manager) {
      _manager = engine::GameObject::Create("DLCManager")->AddComponent<DLCManager>();
      _manager->Stopwatch = [this] { return stopwatch; };
    }
    engine::Task<void> init = _manager->Init(std::move(config));
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return init.IsCompleted(); }, 0.f));
    EXPECT_TRUE(_manager->Initialized());
    return _manager;
  }
  static DLCManager::DLCListItem Item(const std::string& name, std::vector<std::string> urls, const std::string& hash) {
    return DLCManager::DLCListItem{.Name = name, .URL = std::move(urls), .Hash = hash};
  }

  // Steps with the engine's clock still until `done` (the workers and mirrors run meanwhile).
  template <class Pred>
  bool WaitFor(Pred done) {
    return StepUntilWorkersFinish(done, 0.f);
  }

  // Events raised on other threads are sent with the next main-thread report.
  std::vector<std::string> EventNames() {
    Metrica::ReportEvent("Test.Flush");
    return analytics->names();
  }
  int CountEvents(const std::string& name) {
    auto names = EventNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }
  // The parameter key of the first event of that name; empty when there is none.
  std::string FirstKeyOf(const std::string& name) {
    EventNames();
    for (const auto& e : analytics->events()) {
      if (e.name == name && !e.parameters.empty()) return e.parameters.begin()->first;
    }
    return {};
  }

  double stopwatch = 0.0;  // seconds, read by the minimum-rate rule
  std::vector<std::unique_ptr<tools::MirrorServer>> mirrors;
  std::shared_ptr<engine::RecordingAnalyticsService> analytics;

 private:
  testsupport::TempFolder _folder{"content"};
  fs::path _root = _folder.path();
  fs::path _previousData;
  DLCManager* _manager = nullptr;
};

}  // namespace contenttest
