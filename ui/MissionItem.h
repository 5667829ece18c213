#pragma once
// One mission of the missions window, with one button per game mode. A button starts its level
// through the mission start once the scene's content is there; a mode the player has not
// opened yet shows the locked sprite and does nothing.

#include <string>
#include <vector>

#include "content/MapsConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

class MissionItemGameMode : public engine::Component {
 public:
  struct IconName {
    std::string Key;  // the game mode
    std::string SpriteName;
  };

  MapsConfig::LevelInfo Data;
  bool IsLocked = false;

  std::vector<IconName> icons{
      {"Boss", "mode-boss"}, {"Clearing", "mode-clearing"}, {"Samples", "mode-samples"}, {"Supplies", "mode-supplies"}};
  std::string lockedSprite = "locked";
  engine::Ref<engine::AtlasImage> icon;
  engine::Ref<engine::Text> modeName;

  // The click of an open mode: the level, once the scene's content is fully there.
  engine::Task<void> StartGame();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

class MissionItem : public engine::Component {
 public:
  MapsConfig::Mission Data;

  engine::Ref<engine::Image> image;
  engine::Ref<engine::Image> downloadIcon;  // a filled image over the picture while content is missing
  engine::Ref<engine::Text> missionName;
  engine::Ref<engine::Text> gameModesText;
  engine::Ref<MissionItemGameMode> gamemodeTemplate;

  bool available() const { return _available; }
  const std::vector<engine::Ref<MissionItemGameMode>>& modes() const { return _modes; }

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  bool _available = false;
  std::string _name;
  std::vector<std::string> _allDLC;
  std::vector<engine::Ref<MissionItemGameMode>> _modes;
};
