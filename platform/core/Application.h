#pragma once
// The application: its folders, version and platform, batch mode, frame-rate target, quitting,
// and the pause, focus and quit notices that components receive.

#include <filesystem>
#include <string>

#include "platform/core/Event.h"

namespace engine {

class Application {
 public:
  // Folder for files kept between runs (preferences, downloaded content). Set by the app from
  // its settings; defaults to "$XDG_DATA_HOME/tarnby" or "~/.local/share/tarnby".
  static std::filesystem::path persistentDataPath();
  static void SetPersistentDataPath(std::filesystem::path path);

  // Folder of the application's own data (the assets folder).
  static std::filesystem::path dataPath();
  static void SetDataPath(std::filesystem::path path);
  // "StreamingAssets" under the data folder.
  static std::filesystem::path streamingAssetsPath();

  static std::string version();
  static void SetVersion(std::string version);
  // Name of the platform as the remote configuration and content lists spell it ("Android").
  static std::string platform();
  static void SetPlatform(std::string platform);

  static bool isBatchMode();
  static void SetBatchMode(bool batchMode);

  // Frames per second the main loop aims for; -1 runs as fast as it can.
  static int targetFrameRate();
  static void SetTargetFrameRate(int framesPerSecond);

  // Opens an address with the platform (a store page); headless, it is logged as
  // "OpenURL: <address>".
  static void OpenURL(const std::string& url);

  // Ends the main loop after the current frame with this exit code.
  static void Quit(int exitCode = 0);
  static bool isQuitting();
  static int exitCode();

  // Notices to every live component and to these events; the platform (or a test) raises them.
  static void RaisePause(bool paused);
  static void RaiseFocus(bool focused);
  static Event<> quitting;
  static Event<bool> paused;
  static Event<bool> focusChanged;

  // Called by the engine when it is torn down, so that the next engine starts fresh.
  static void ResetRunState();
};

}  // namespace engine
