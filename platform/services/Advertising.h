#pragma once
// The outside advertising service, seen from the game: whether the platform has it, its
// initialisation with a game id, the readiness of a placement and a show with a result. The
// service in use is the scripted stand-in unless one is installed. Main thread only; a show's
// result comes on a later frame.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

class AdvertisingService {
 public:
  virtual ~AdvertisingService() = default;
  virtual bool isSupported() const = 0;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool isInitialized() const = 0;
  virtual bool IsReady(const std::string& placementId) const = 0;
  virtual void Show(const std::string& placementId, std::function<void(ShowResult)> resultCallback) = 0;
};

class Advertisement {
 public:
  Advertisement() = delete;

  static AdvertisingService& Service();
  // Replaces the service; null goes back to a fresh scripted stand-in.
  static void Install(std::shared_ptr<AdvertisingService> service);
};

// The stand-in: a script says whether the platform is supported, how long initialisation takes
// on the engine's real-time clock, which placements are ready and what each show ends with.
// Made with std::make_shared: its timers hold it weakly.
class ScriptedAdvertisingService : public AdvertisingService,
                                   public std::enable_shared_from_this<ScriptedAdvertisingService> {
 public:
  bool supported = true;
  double initialisationSeconds = 0.0;
  // Readiness per placement once initialised; a placement not listed is ready.
  std::map<std::string, bool> readiness;
  // The results of the next shows, one per show; a show beyond them finishes.
  std::deque<ShowResult> results;
  // Seconds from a show to its result.
  double showSeconds = 0.0;

  // What the game asked for, in order: "Initialize <game id> <test|release>", "Show <placement>".
  std::vector<std::string> calls;

  bool isSupported() const override { return supported; }
  void Initialize(const std::string& gameId, bool testMode) override;
  bool isInitialized() const override { return _initialized; }
  bool IsReady(const std::string& placementId) const override;
  // A placement that is not ready fails.
  void Show(const std::string& placementId, std::function<void(ShowResult)> resultCallback) override;

 private:
  bool _initialized = false;
  bool _initializing = false;
};

}  // namespace engine
