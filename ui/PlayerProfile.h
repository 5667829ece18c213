#pragma once
// The player's standing: the profile window (display name, premium status with its remaining
// time, level and experience, the rewards of this and the next two levels, the leaderboard with
// the player's own place), its level-reward card and leaderboard row, the small leaderboard
// widget that animates a change of the player's value, and the premium-status indicator.
//
//   engine::Task<void> closed = UIManager::PlayerProfile();  // "UI/PlayerProfile"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/PremiumStatus.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"

// "{0}d {1}h {2}m" of the time left until `expiry`; none left shows zeros.
std::string RemainingStatusTime(std::chrono::system_clock::time_point expiry,
                                std::chrono::system_clock::time_point now);

// One card of the level rewards: the level, the picture of the first map it opens, one line for
// the maps with their game modes and one for the coins.
class PlayerProgressRewardItem : public engine::Component {
 public:
  struct ImageState {
    engine::Ref<engine::AtlasImage> image;
    std::string activeSpriteName, inactiveSpriteName;
    void SetActive(bool active) const;
  };
  struct LabelColor {
    engine::Ref<engine::Text> label;
    engine::Color activeColor{1.f, 1.f, 1.f, 1.f};
    engine::Color inactiveColor{0.5f, 0.5f, 0.5f, 1.f};
    void SetText(const std::string& text) const;
    void SetColor(bool active) const;
  };

  engine::Ref<engine::Image> locationPreview;
  ImageState rim;
  LabelColor header;
  engine::Ref<engine::Text> rewardText;  // template of one reward line
  engine::Color coinColor{0.99f, 0.82f, 0.24f, 1.f};

  // A level without an entry in the level rewards destroys the card.
  void UpdateView(int currentLevel, int targetLevel);
  const std::vector<std::string>& rewardTextList() const { return _rewardTextList; }

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::vector<std::string> _rewardTextList;
};

// One row of the leaderboard; the player's own row has the active colour.
class PlayerRatingLeaderboardItem : public engine::Component {
 public:
  engine::Ref<engine::Text> number;
  engine::Ref<engine::Text> playerName;
  engine::Ref<engine::Text> rating;
  engine::Color activeColor{1.f, 0.85f, 0.2f, 1.f};
  engine::Color inactiveColor{1.f, 1.f, 1.f, 1.f};

  void SetNumber(const std::string& text);
  void SetPlayerName(const std::string& text);
  void SetRating(const std::string& text);
  // The number and the name; the rating keeps its colour.
  void SetColor(bool active);

  void RemapReferences(const engine::ObjectRemap& map) override;
};

class PlayerProfile : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/PlayerProfile";

  struct StatusImage {
    engine::Ref<engine::AtlasImage> image;
    std::string noStatusSpriteName, silverStatusSpriteName, goldStatusSpriteName;
  };
  struct StatusText {
    engine::Ref<engine::Text> text;
    engine::Color noStatusColor{0.6f, 0.6f, 0.6f, 1.f};
    engine::Color silverStatusColor{0.8f, 0.8f, 0.85f, 1.f};
    engine::Color goldStatusColor{1.f, 0.82f, 0.2f, 1.f};
  };
  struct StatusItem {
    StatusImage icon;
    StatusImage rim;
    StatusText label;
    void SetView(PremiumStatus status) const;
    static void SetImageSprite(const StatusImage& image, PremiumStatus status);
    void UpdateText(PremiumStatus status) const;
  };
  struct TextImageItem {
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Image> image;
  };

  // Raised when the window is left by its back button.
  static inline engine::Event<> onUpdateName;

  engine::Ref<engine::Button> backButton;
  engine::Ref<engine::Button> settingsButton;
  engine::Ref<engine::InputField> playerNameInput;
  engine::Ref<engine::Text> inputPlaceHolder;
  StatusItem statusObject;
  engine::Ref<engine::Text> playerLevel;
  TextImageItem playerExperience;
  engine::Ref<PlayerProgressRewardItem> progressRewardDonor;
  engine::Ref<engine::Transform> progressRewardRoot;
  std::vector<engine::Ref<PlayerProgressRewardItem>> progressItemsList;
  engine::Ref<engine::Text> playerRating;
  engine::Ref<PlayerRatingLeaderboardItem> leaderBoardItemDonor;
  std::vector<engine::Ref<engine::GameObject>> mainDataBlocks, mainLoadingObjects;
  std::vector<engine::Ref<engine::GameObject>> ratingDataBlocks, ratingLoadingObjects;

  static constexpr float kMinFill = 0.01f;

  static engine::GameObject* CreateTemplate();

  static void SetObjectsView(const std::vector<engine::Ref<engine::GameObject>>& objects, bool enabled);
  void UpdateStatus();
  void UpdateLevelXP(const std::optional<RPGController::ExperienceData>& data);
  void ShowLevel(int level);
  void ShowXP(int xp, int levelMaxXP);
  void ShowProgressRewards();
  void SetRating(int place);
  void SetRatingTableView();
  void CreateLeaderBoardItem(const PlayerDataController::LeaderboardEntry& entry);
  void CreateEmptyLeaderBoardItem();

  // The leaderboard's rows in creation order.
  const std::vector<engine::Ref<PlayerRatingLeaderboardItem>>& leaderboardRows() const { return _rows; }

  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine StartSequence();
  PlayerRatingLeaderboardItem* NewRow();

  static inline float _updateTime = 1.f;
  float _time = _updateTime;
  std::vector<engine::Ref<PlayerRatingLeaderboardItem>> _rows;
  int _languageListener = 0;
};

// The player's display name and leaderboard value; a change of the value slides the old one
// away with an arrow. Hidden until the tutorial is completed.
class LeaderboardRating : public engine::Component {
 public:
  static constexpr const char* kPrefsPlace = "CountCompletedLevelsPlace";

  engine::Ref<engine::GameObject> _background;
  engine::Ref<engine::GameObject> _icon;
  engine::Ref<engine::Text> _ratingText;
  engine::Ref<engine::Text> _nicknameText;
  engine::Ref<engine::Text> _moveRatingText;
  engine::Ref<engine::Image> _upArrow;
  engine::Ref<engine::Image> _downArrow;

  // A widget with its parts under `parent`.
  static LeaderboardRating* Build(engine::GameObject& parent);

  void InitPositions();
  void ChangePlace(int newPlace);
  void ShowPlace(int oldPlace, int newPlace);
  void ShowArrow(int oldPlace, int newPlace);
  void ShowDisplayName(const std::optional<std::string>& name);
  static std::string StringPlaceNumber(int number);

  // Developer buttons: change the store's value in memory only.
  void AddRating1() { AddRating(1); }
  void RemoveRating() { AddRating(-1); }
  void AddRating1000() { AddRating(1000); }
  void RemoveRating1000() { AddRating(-1000); }
  void AddRating1000000() { AddRating(1000000); }
  void RemoveRating1000000() { AddRating(-1000000); }

  engine::Vector3 upTextPos() const { return _upTextPos; }
  engine::Vector3 downTextPos() const { return _downTextPos; }

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void AnimateUpText();
  void AnimateDownText();
  void AnimateUpArrow();
  void AnimateDownArrow();
  engine::Routine MoveAndFade(engine::Graphic* graphic, float time, engine::Vector3 start, engine::Vector3 end,
                              float startAlfa, float endAlfa, std::function<void()> onComplete);
  static void AddRating(int delta);

  std::vector<engine::Ref<engine::GameObject>> _all;
  engine::Vector3 _ratingTextPosition{};
  engine::Vector3 _upArrowPosition{};
  engine::Vector3 _downArrowPosition{};
  engine::Vector3 _upTextPos{};
  engine::Vector3 _downTextPos{};
};

// The premium status as one of six pictures (hub or battle), with the remaining time.
class StatusView : public engine::Component {
 public:
  engine::Ref<engine::GameObject> NoStatus, Silver, Gold, BattleNoStatus, BattleSilver, BattleGold;
  std::vector<engine::Ref<engine::Text>> TimerTexts;

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
