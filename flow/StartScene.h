#pragma once
// The controller of the first scene ("StartScene", build index 0). It shows one progress bar
// while three gates open in order (remote configuration ready, maps catalogue filled, user
// state loaded), then waits for the next scene's content and a logged-in player, and loads the
// home base, or the first tutorial level for a player who has not finished the tutorial arena.
//
// Each frame with every gate open runs UpdateProgress up to four times, so the bar moves up to
// four interpolation steps that frame. Content that never completes keeps the scene waiting.

#include <functional>
#include <string>

#include "analytics/Metrica.h"
#include "content/MapsConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

class StartScene : public engine::Component {
 public:
  engine::Ref<engine::Image> ProgressBar;  // filled image
  engine::Ref<engine::Text> ProgressText;

  // Shows the bar and the status for a content progress of 0 to 100.
  void UpdateProgress(int progress);
  // The two final steps of the gates: the content of `scene`, then the load.
  void UpdateDownloadProgress(const std::string& scene);
  void UpdateDownloadProgressTutorial();
  // The analytics parameters of the application events.
  Metrica::Parameters GetState() const;
  // Developer action: marks the whole tutorial done in memory (not saved, no change event).
  void SkipTutor();
  engine::Task<void> Welcome();

  // Starts a tutorial level that the catalogue plays through matchmaking (the mission start,
  // above this layer). Unset, or for a level the catalogue plays offline, the scene loader
  // loads the level itself.
  static inline std::function<void(const MapsConfig::LevelInfo&)> PlayMatchmakingLevel;

  // Whole seconds, exact up to 10 and rounded down to an even number above.
  static int ReportedSeconds(float seconds);
  static void ResetForTests() { _metricaInit = false; }

  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;

 private:
  static inline bool _metricaInit = false;
  bool _loadingBase = false;
  bool _firstStart = false;
  float _startLoadingTime = 0.f;
  int _firstCounDLCInQueue = -1;
  bool _loading = false;  // a load has been started: the scene goes at the end of this frame
};

// A label of the first scene: the build and content versions.
class BuildVersionView : public engine::Component {
 public:
  void Start() override;
};
