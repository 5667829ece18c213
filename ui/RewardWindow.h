#pragma once
// The reward window "UI/RewardWindow": the reward the reward manager (economy/RewardManager.h)
// took from the queue, one line per part of it (coins, experience, boosters, maps) under its
// caption (the new level's number, or the task rewards' caption). A reward with a loot box
// shows the box first: a tap opens it and the lines and buttons come once it has opened; one
// without closes at once. The claim button closes the window; a task reward also offers a
// rewarded video that pays it once more.
//
//   RewardWindow::SetReward(reward);
//   engine::Task<void> closed = AbstractUIManager::RewardWindow();
//
// The window credits nothing a client could name itself: a level's reward is claimed from the
// backend, which pays it from its own table; a task reward was paid when the task was claimed,
// and the video's second payment asks the backend to pay that claim's payment once more.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/PlayerConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"

class GiftObjectAnimationController;

// The sprite names of the reward kinds.
struct RewardData {
  struct RewardItem {
    std::string nameId;
    std::string spriteName;
  };
  std::vector<RewardItem> items;

  // The first item of that name, or null.
  const RewardItem* GetRewardItem(const std::string& nameId) const;
};

// A template of reward lines, for the reward keys it lists.
class AbstractRewardItem : public engine::Component {
 public:
  std::vector<std::string> compatibleRewardIds;
  engine::Ref<engine::Text> description;

  bool IsCompatible(const std::string& rewardId) const;
  void SetText(std::string text);
  std::string Text() const { return description ? description->text : std::string(); }
  // A sprite name of none is an empty one.
  virtual void Init(const std::string& spriteName, std::string text,
                    const std::vector<std::string>& additionalSpriteNames) = 0;

  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(description); }
};

// A line with one icon.
class SimpleRewardItem : public AbstractRewardItem {
 public:
  engine::Ref<engine::AtlasImage> imageIcon;

  void Init(const std::string& spriteName, std::string text,
            const std::vector<std::string>& additionalSpriteNames) override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// A map's line: the map's picture by scene name and one icon per game mode it opens.
class MapModeRewardItem : public AbstractRewardItem {
 public:
  engine::Ref<engine::Image> mapIcon;
  engine::Ref<engine::AtlasImage> modeIcon;  // the template of one mode's icon, hidden

  void Init(const std::string& spriteName, std::string text,
            const std::vector<std::string>& additionalSpriteNames) override;
  // The mode icons made, in order.
  const std::vector<engine::Ref<engine::AtlasImage>>& modeIcons() const { return _modeIcons; }
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::vector<engine::Ref<engine::AtlasImage>> _modeIcons;
};

// A button of a window layout that claims a level's reward from the backend.
class ClaimRewardButton : public engine::Component {
 public:
  engine::Ref<engine::Button> button;
  int level = 2;

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(button); }
};

class RewardWindow : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/RewardWindow";
  static constexpr const char* kMoneyColor = "<color=#FDD13C>\xC2\xA3</color>";
  static constexpr const char* kExperienceColor = "<color=#2FC5FD>\xE2\x82\xAC</color>";

  // A part of the window shown with a text.
  struct ObjTextItem {
    engine::Ref<engine::GameObject> obj;
    engine::Ref<engine::Text> label;
    void Show(std::string text);
    void Show();
    void Hide();
    bool shown() const { return obj && obj->activeSelf(); }
    void Remap(const engine::ObjectRemap& map) {
      map.Remap(obj);
      map.Remap(label);
    }
  };

  // Raised when a reward has been taken (claimed, or shown without a loot box).
  static inline engine::Event<> onRewardClaimed;

  ObjTextItem openItItem;  // the hint over the loot box
  float openItShowDelay = 2.f;
  ObjTextItem newLevelItem;
  ObjTextItem rewardsItem;
  // Hidden while the loot box is shown.
  std::vector<engine::Ref<engine::GameObject>> uiList;
  RewardData rewardData;
  engine::Ref<engine::Button> claimButton;
  engine::Ref<engine::Button> showAdButton;
  std::vector<engine::Ref<AbstractRewardItem>> rewardItemDonors;  // hidden templates of the lines
  // The layout's loot box: a tap on it opens it, and its opening ends after `lootBoxOpeningTime`
  // seconds of game time.
  engine::Ref<GiftObjectAnimationController> lootBox;
  engine::Ref<engine::Button> lootBoxButton;
  float lootBoxOpeningTime = 1.f;

  // Builds the window's template and registers it at kTemplatePath.
  static engine::GameObject* RegisterTemplate();

  // The reward the next window shows.
  static void SetReward(PlayerConfig::TypedReward reward);
  // The open window, or null.
  static RewardWindow* instance();

  // The lines and the buttons, once the loot box has opened.
  void Show();
  void HideOpenItText();
  void EnableUI();
  void DisableUI();
  // Lists the reward; a level's reward is claimed from the backend the first time, a task's
  // payment asked for once more every later time.
  void Generate();
  void SetReward(PlayerConfig::RewardType type, int levelId, const PlayerConfig::Reward& reward);
  AbstractRewardItem* CreateMoneyItem(int count);
  AbstractRewardItem* CreateXPItem(int count);
  AbstractRewardItem* CreateBoosterItem(const PlayerConfig::Booster& booster);
  AbstractRewardItem* CreateMapItem(const PlayerConfig::Map& map);
  // A line cloned from the first template for the key; null (logged) when none is.
  AbstractRewardItem* CreateRewardItem(const std::string& key);
  static void NewLevelAnalytics(int level);
  static void SendAnalytics(const std::string& eventName, int level);

  // The tap on the loot box.
  void OpenLootBox();
  void ClaimClick();
  void ShowAdClick();

  // The lines made, in order, each with its reward key.
  const std::vector<std::pair<std::string, engine::Ref<AbstractRewardItem>>>& lines() const { return _lines; }
  // The sum of the counts that the shown lines of that key read.
  int ShownCount(const std::string& key) const;
  // The reward this window shows; none once it has gone.
  const std::optional<PlayerConfig::TypedReward>& reward() const { return _reward; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  // A line of the key with the key's sprite of the reward data.
  AbstractRewardItem* CreateKindItem(const std::string& key, std::string text);
  void AdvertFinished();
  void Close();

  static inline engine::Ref<RewardWindow> _instance;
  std::optional<PlayerConfig::TypedReward> _reward;
  bool _showLootbox = false;
  bool _closing = false;
  int _generated = 0;
  int _animationEndedListener = -1;
  engine::RoutineHandle _showOpenItCor;
  std::vector<std::pair<std::string, engine::Ref<AbstractRewardItem>>> _lines;
};
