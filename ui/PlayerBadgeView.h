#pragma once
// The local player's card on the home base: name, coins, experience bar with level, premium
// status and leaderboard rating; its buttons open the profile and the task window. A new coin or
// experience value is not shown at once: the badge first shows the values it showed last time
// (kept in the preferences), waits until the player has control, lets the particles fly to the
// badge and counts the numbers up. It also runs the home base's status, name and pending-reward
// checks and reports the shown level to the task engine.
//
//   PlayerBadgeView::Build(*hud->PlayerBadge);  // the home base's badge, laid out in code

#include <optional>
#include <string>
#include <vector>

#include "foundations/ParticlePathFlow.h"
#include "foundations/PremiumStatus.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/PlayerBadgeView.h"
#include "seams/RPGController.h"

// "{xp} / {max}" on the label and the share on the bar, never below `leastFill`; a maximum of 0
// or less (no level record shown yet) has no share and shows the least fill.
void ShowExperienceBar(engine::Text* label, engine::Image* bar, int xp, int levelMaxXP, float leastFill);

class PlayerBadgeView : public engine::Component, public PlayerBadgePaths {
 public:
  struct TextImageItem {
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Image> image;
  };

  struct StatusItem {
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::AtlasImage> frameImage;
    std::string silverFrameName, goldFrameName;
    engine::Ref<engine::AtlasImage> subImage;
    std::string silverSubName, goldSubName;
    engine::Ref<engine::AtlasImage> iconImage;
    std::string silverIconName, goldIconName;

    // Gold takes the gold sprites, every other status the silver ones.
    void SetIcon(PremiumStatus status) const;
  };

  engine::Ref<engine::Text> playerName;
  engine::Ref<engine::Text> playerRating;
  engine::Ref<engine::GameObject> playerRatingLoadingObject;
  engine::Ref<engine::Text> playerLevel;
  TextImageItem playerExperience;
  engine::Ref<engine::Text> playerCoins;
  std::vector<engine::Ref<engine::Button>> openProfileButtons;
  engine::Ref<engine::Button> tasksButton;
  StatusItem statusObject;
  engine::Ref<ParticlePathFlowController> particlePathFlowController;

  // Seconds of a count; a flight lasts as long and the count starts halfway through it.
  static constexpr float kAnimationTime = 2.f;
  // A bar never looks empty.
  static constexpr float kMinFill = 0.03f;

  // The preferences the badge keeps its last shown values in.
  static constexpr const char* kPrevCoins = "PrevCoins";
  static constexpr const char* kPrevXP = "PrevXP";
  static constexpr const char* kPrevLevelMaxXP = "PrevLevelMaxXP";
  static constexpr const char* kPrevLevel = "PrevLevel";

  // A badge with its parts under `parent`.
  static PlayerBadgeView* Build(engine::GameObject& parent);

  // Listeners of the player data store.
  void UpdateName(const std::optional<std::string>& name);
  void UpdatePlayerCoins(int newValue);
  // Starts the experience routine; it reads the store's current record, not the argument.
  void UpdatePlayerXPData(const std::optional<RPGController::ExperienceData>& data);
  void UpdateRating(int value);

  void ShowCoins(int count);
  void ShowLevel(int level);
  void ShowXP(int xp, int levelMaxXP);
  void ShowLevelUp(int oldLevel, int newLevel);
  void ShowLevelDown(int oldLevel, int newLevel);
  void ShowCoinsEffect(int oldValue, int newValue, float time);
  void ShowXPProgressEffect(int oldXP, int newXP, int maxLevelXP, float time);

  static void SavePlayerCoins(int value);
  static void SavePlayerXP(int value);
  static void SaveLevelMaxXP(int value);
  static void SavePlayerLevel(int value);
  static int GetOldPlayerCoins();
  static int GetOldPlayerXP();
  static int GetOldLevelMaxXP();
  static int GetOldPlayerLevel();

  void UpdateStatus();

  // How many rating values the badges of this run have received; the first shows the loading
  // object instead of the number.
  static int ratingLoadCount() { return _ratingLoadCount; }
  static void ResetRatingLoadCount() { _ratingLoadCount = 0; }

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine StartSequence();
  engine::Routine CoinsRoutine(int newValue);
  engine::Routine XPRoutine();
  static bool PlayerHasControl();
  void XPTween(int from, int to, int max, float time);

  static inline int _ratingLoadCount = 0;
  engine::RoutineHandle _xpAnimationCor;
  engine::RoutineHandle _coinsAnimationCor;
  // The running counts, ended when a new value restarts its routine so that only one writes.
  engine::Tween _coinsTween;
  engine::Tween _xpTween;
  float _time = 0.f;
  float _updateTime = 1.f;
  PremiumStatus _prevStatus = PremiumStatus::NoStatus;
};
