#include "platform/core/Application.h"

#include "platform/core/Debug.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

#ifndef TARNBY_VERSION
#error "TARNBY_VERSION must be defined by the build"
#endif

namespace engine {
namespace {

// Folders and names may be read from loader threads while the app configures them.
struct Settings {
  std::mutex mutex;
  std::filesystem::path persistentDataPath;  // empty: the default
  std::filesystem::path dataPath;            // empty: the default
  std::string version = TARNBY_VERSION;
  std::string platform = "Android";
};

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

std::atomic<bool> g_batchMode{false};
std::atomic<int> g_targetFrameRate{-1};
// Quit may come from another thread (a signal watcher); the flag and its code change together.
std::mutex g_quitMutex;
bool g_quitting = false;
int g_exitCode = 0;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::filesystem::path CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : folder;
}

std::filesystem::path DefaultPersistentDataPath() {
  // The XDG rules say to ignore a relative XDG_DATA_HOME.
  if (const char* xdg = Env("XDG_DATA_HOME"); xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
    return std::filesystem::path(xdg) / "tarnby";
  }
  if (const char* home = Env("HOME")) return std::filesystem::path(home) / ".local" / "share" / "tarnby";
  // No home (a service account, a bare container): keep the data next to the process.
  return CurrentFolder() / "tarnby";
}

std::filesystem::path DefaultDataPath() {
  if (const char* assets = Env("TARNBY_ASSETS_DIR")) return assets;
  return CurrentFolder() / "assets";
}

}  // namespace

Event<> Application::quitting;
Event<bool> Application::paused;
Event<bool> Application::focusChanged;

std::filesystem::path Application::persistentDataPath() {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  return settings.persistentDataPath.empty() ? DefaultPersistentDataPath() : settings.persistentDataPath;
}

void Application::SetPersistentDataPath(std::filesystem::path path) {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  settings.persistentDataPath = std::move(path);
}

std::filesystem::path Application::dataPath() {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  return settings.dataPath.empty() ? DefaultDataPath() : settings.dataPath;
}

void Application::SetDataPath(std::filesystem::path path) {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  settings.dataPath = std::move(path);
}

std::filesystem::path Application::streamingAssetsPath() { return dataPath() / "StreamingAssets"; }

std::string Application::version() {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  return settings.version;
}

void Application::SetVersion(std::string version) {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  settings.version = std::move(version);
}

std::string Application::platform() {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  return settings.platform;
}

void Application::SetPlatform(std::string platform) {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  settings.platform = std::move(platform);
}

bool Application::isBatchMode() { return g_batchMode; }
void Application::SetBatchMode(bool batchMode) { g_batchMode = batchMode; }

int Application::targetFrameRate() { return g_targetFrameRate; }
// Zero or a negative rate has no meaning as a target: it means "as fast as it can", like -1.
void Application::SetTargetFrameRate(int framesPerSecond) {
  g_targetFrameRate = framesPerSecond > 0 ? framesPerSecond : -1;
}

void Application::Quit(int exitCode) {
  // The first Quit's code stands: a shutdown path calling Quit() again must not hide a failure.
  std::lock_guard lock(g_quitMutex);
  if (g_quitting) return;
  g_quitting = true;
  g_exitCode = exitCode;
}

bool Application::isQuitting() {
  std::lock_guard lock(g_quitMutex);
  return g_quitting;
}

int Application::exitCode() {
  std::lock_guard lock(g_quitMutex);
  return g_exitCode;
}

void Application::ResetRunState() {
  {
    std::lock_guard lock(g_quitMutex);
    g_quitting = false;
    g_exitCode = 0;
  }
  g_targetFrameRate = -1;
  // Handlers belong to the components of the run that ended.
  quitting.Clear();
  paused.Clear();
  focusChanged.Clear();
}

void Application::OpenURL(const std::string& url) { Debug::Log("OpenURL: " + url); }

}  // namespace engine
