#pragma once
// A mission card of the chapter view, and the one mission start every multiplayer game goes
// through: MissionView::Play asks matchmaking for a match of one of the levels, stores where
// the match is and the client's credentials, and opens the matched level through the lobby; on
// any failure it offers the first level offline.
//
//   co_await MissionView::Play({level}, false, MatchPlayersGroup::All);

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "content/MapsConfig.h"
#include "flow/MatchmakingStart.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Task.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace engine {
class Sprite;
}

class MissionView : public engine::Component {
 public:
  MapsConfig::Mission Mission;
  engine::Ref<engine::Text> ButtonText;
  engine::Ref<engine::Image> MissionScreenShotImage;
  engine::Ref<engine::GameObject> SecretIcon;
  engine::Ref<engine::GameObject> Relesed;
  engine::Ref<engine::GameObject> NotRelesed;
  engine::Ref<engine::GameObject> IconPassedLocation;
  engine::Ref<engine::Text> NotRelesedName;
  // The level variant of a variant card; empty for the plain card of a mission.
  std::string Scenario;
  std::string GameMode;
  std::string Arrangement;

  // The scene's sprite registry of the window layer: a scene's picture by the scene's name, or
  // null. Unset while there are no windows.
  static inline std::function<engine::Sprite*(std::string_view name)> SceneSprite;

  // The mission start. Levels: the wanted ones, in the caller's order.
  static engine::Task<void> Play(std::vector<MapsConfig::LevelInfo> missions, bool allowConnectionToAnyMatch,
                                 MatchPlayersGroup playersGroup);
  // The levels in the order they are requested: with two or more, the last played game mode
  // is left out and the last played scene goes last, unless that leaves none.
  static std::vector<MapsConfig::LevelInfo> OrderLevels(std::vector<MapsConfig::LevelInfo> missions,
                                                        const std::string& lastScene, const std::string& lastGameMode);

  // The card's click: the card's level once all of its content is there.
  engine::Task<void> Load();

  const std::string& name() const { return _name; }
  int progress() const { return _progress; }

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Task<void> LoadLogged();

  int _progress = 0;
  std::string _name;
};
