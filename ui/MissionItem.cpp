/*
 * Fills a mission's card with its game mode buttons and turns a click on an open mode into a level
 * start. MissionItem's Start clones one button per mode and gives it a level and a lock state; the
 * button's own Start reads both, so it has to run after they are set. MissionItem's Update then
 * polls the content's progress and shows it in the name and the cover image. StartGame checks the
 * content again, offers the mode to the tutorial and otherwise hands the level to
 * MissionView::Play.
 */
#include "ui/MissionItem.h"

#include <cmath>
#include <exception>
#include <set>

#include "analytics/Metrica.h"
#include "content/DLCManager.h"
#include "content/DLCManagerSingleton.h"
#include "content/PlayerConfig.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/ui/Button.h"
#include "seams/TutorialAPI.h"
#include "ui/MissionView.h"

using engine::Debug;
using engine::Format;
using engine::Task;

namespace {

// An index into a list of `size`, uniformly.
std::size_t PickIndex(std::size_t size) {
  // The size must be above 0; the callers test for an empty list first. For a size of 3 the result
  // is 0, 1 or 2.
  return static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(size)));
}

// Falls back to the scene's own name when there is no catalogue or no localization helper.
std::string LocalizedSceneName(const std::string& scene) {
  MapsConfig* maps = MapsConfig::Instanse();
  if (maps == nullptr || !maps->LocalizationHelper) return scene;
  return maps->LocalizationHelper->GetSceneLocalization(scene);
}

}  // namespace

void MissionItemGameMode::Start() {
  MapsConfig* maps = MapsConfig::Instanse();
  if (modeName) {
    modeName->text = maps != nullptr && maps->LocalizationHelper
                         ? maps->LocalizationHelper->GetGameModeLocalization(Data.GameMode, true)
                         : Data.GameMode;
  }
  if (icon) {
    if (IsLocked) {
      icon->SetSpriteName(lockedSprite);
    } else {
      std::string sprite;
      for (const IconName& entry : icons) {
        if (entry.Key == Data.GameMode) {
          sprite = entry.SpriteName;
          break;
        }
      }
      // A mode without an entry in icons leaves the image with the sprite it already has.
      if (!sprite.empty()) icon->SetSpriteName(sprite);
    }
  }
  // A locked mode never gets a click listener, so IsLocked has to be set before Start; clearing it
  // later would not make the button work.
  if (IsLocked) return;
  if (auto* button = GetComponent<engine::Button>()) {
    engine::Ref<MissionItemGameMode> self(this);
    button->onClick.AddListener([self] {
      if (!self) return;
      // The click does not wait for the task, so nobody here would receive an exception; StartGame
      // catches and logs what Play throws.
      Task<void> start = self->StartGame();
    });
  }
}

Task<void> MissionItemGameMode::StartGame() {
  // A copy kept in the coroutine, so the start does not depend on this button's Data once it is
  // waiting.
  const MapsConfig::LevelInfo level = Data;
  MapsConfig* maps = MapsConfig::Instanse();
  // Also starts the downloads that are missing.
  int progress = maps != nullptr ? maps->DLCIsDownloadedProgress(level.Scene) : 100;
  // Anything but exactly 100 ends the click here; the player has to click again once the content
  // is there. Without a catalogue the check counts as passed.
  if (progress != 100) {
    Metrica::ReportEvent("GUI.MapWindow.DLCIsNotDownloaded", {{level.Scene, level.GameMode}});
    co_return;
  }
  if (MainSoundManager* sound = MainSoundManager::Instance()) sound->PlayUISound("ButtonClick_Big");
  Metrica::ReportEvent("GUI.MapWindow.StartScene", {{level.Scene, level.GameMode}});
  Metrica::ReportEvent("GUI.MapWindow.StartGameMode", {{level.GameMode, level.Scene}});
  // When the tutorial takes the level, the normal start must not follow, or two starts would run
  // for one click.
  if (TutorialLevelLoader().TryPlayTutorialLvl(level.GameMode)) co_return;
  try {
    Task<void> play = MissionView::Play({level}, false, MatchPlayersGroup::All);
    co_await play;
  } catch (const std::exception& error) {
    Debug::LogError(Format("MissionItemGameMode: the mission start failed: {0}", error.what()));
  }
}

void MissionItem::Start() {
  if (image) image->SetSprite(MissionView::SceneSprite ? MissionView::SceneSprite(Data.Scene) : nullptr);
  if (downloadIcon) {
    // The cover uses the mission's own picture, and a fill of 1 hides the image completely until
    // Update lowers it.
    downloadIcon->SetSprite(image ? image->sprite() : nullptr);
    downloadIcon->SetType(engine::Image::Type::Filled);
    downloadIcon->SetFillAmount(1.f);
  }
  _name = Localization::ToUpper(LocalizedSceneName(Data.Scene));
  if (missionName) missionName->text = _name;
  if (gameModesText) gameModesText->text = Localization::ToUpper(Localization::Instanse()->Item("MapWindow.Missions"));

  std::set<std::string> opened;
  // Without a player config the set stays empty, which locks every mode.
  if (PlayerConfig* config = PlayerConfig::instanse()) opened = config->GetOpenedSceneModes();
  if (gamemodeTemplate) {
    engine::Transform* parent = gamemodeTemplate->transform()->parent();
    for (const MapsConfig::GameModeLevelInfo& mode : Data.GameModes) {
      MissionItemGameMode* button = engine::Instantiate(gamemodeTemplate.get(), parent);
      const std::string what = Format("{0} {1}", Data.Scene, mode.GameMode);
      button->Data = {.Scene = Data.Scene, .GameMode = mode.GameMode};
      // A mode without an arrangement or scenario plays the level's own defaults.
      if (mode.Arrangements.empty()) {
        Debug::LogWarning(Format("MissionItem: {0} has no arrangement to choose from", what), this);
      } else {
        // Drawn once, when the card is built: the button keeps this arrangement and scenario for
        // as long as it lives, however often it is clicked.
        const MapsConfig::ArrangementScenarioPairInfo& arrangement =
            mode.Arrangements[PickIndex(mode.Arrangements.size())];
        button->Data.Arrangement = arrangement.Arrangement;
        if (arrangement.Scenarios.empty()) {
          Debug::LogWarning(
              Format("MissionItem: {0} {1} has no scenario to choose from", what, arrangement.Arrangement), this);
        } else {
          button->Data.Scenario = arrangement.Scenarios[PickIndex(arrangement.Scenarios.size())];
        }
      }
      // The key is the scene followed directly by the mode, with no separator: scene "Harbor" and
      // mode "Boss" look for "HarborBoss".
      button->IsLocked = !opened.contains(Data.Scene + mode.GameMode);
      if (!button->IsLocked) _available = true;
      _modes.emplace_back(button);
    }
    // Hidden only after the loop, so the clones are made from a template that has not been
    // switched off here.
    gamemodeTemplate->gameObject()->SetActive(false);
  }
  _allDLC = Data.AllNeedDLCWithoutBase();
}

void MissionItem::Update() {
  // One open mode is enough to make the mission available. Otherwise the cover stays full and, as
  // the return comes before the progress query, no download is requested from here.
  if (!Data.Relesed || !_available) {
    if (downloadIcon) downloadIcon->SetFillAmount(1.f);
    return;
  }
  int progress = 100;
  if (!_allDLC.empty()) {
    DLCManager* manager = DLCManagerSingleton::Instanse();
    // No needed content counts as 100 and a missing manager as 0; -1 is handled below as a failed
    // download.
    progress = manager != nullptr ? manager->GetDownloadedProgressDLC(_allDLC, true, false) : 0;
  }
  if (progress == -1) {
    if (missionName) missionName->text = "Download error";
    if (downloadIcon) downloadIcon->SetFillAmount(1.f);
  } else if (progress == 100) {
    if (downloadIcon) downloadIcon->SetFillAmount(0.f);
    if (missionName) missionName->text = _name;
  } else {
    if (missionName) missionName->text = Format("{0}[{1}%]", _name, progress);
    if (downloadIcon) {
      float target = 1.f - static_cast<float>(progress) / 100.f;
      // Moves the cover a part of the way each frame instead of jumping. At progress 30 the target
      // is 0.7; from a fill of 1 with a frame of 0.02 s the new fill is 1 - 0.3 * 0.02 = 0.994.
      downloadIcon->SetFillAmount(std::lerp(downloadIcon->fillAmount(), target, engine::Time::deltaTime()));
    }
  }
}

void MissionItemGameMode::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(icon);
  map.Remap(modeName);
}

void MissionItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(image);
  map.Remap(downloadIcon);
  map.Remap(missionName);
  map.Remap(gameModesText);
  map.Remap(gamemodeTemplate);
}
