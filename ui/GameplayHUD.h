#pragma once
// The heads-up display of every scene the local player walks in: the home base and each
// mission. It binds the match HUD model, the local player's hit points and input, and the wave
// events to bars, counters and the death screen, shows the buttons of the place the player
// stands in (codes of 100 and above are the home base's places, below 100 the battlefield's),
// opens the shops, map and pause windows, and starts quick play. Its widgets are wired in the
// HUD's layout (GameplayHUD::Build); the HUD makes none.
//
//   GameplayHUD::Build(scene);           // the client's scene gets its HUD
//   hud->CurrentWave->text               // "Волна  2", as the player reads it

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/MapsConfig.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Task.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"
#include "ui/MenuWidgets.h"

class AbstractHitPoints;
class CharacterHitPoints;

class GameGUIManager : public engine::Component {
 public:
  struct AmmoView {
    engine::Ref<engine::Text> AmmoText;
    engine::Color defaultColor{1.f, 1.f, 1.f, 1.f};
    engine::Color noAmmoColor{1.f, 0.f, 0.f, 1.f};
  };

  engine::Ref<SolidColorProgressBar> HPBar;
  engine::Ref<SolidColorProgressBar> ArmorBar;
  std::vector<engine::Ref<engine::GameObject>> ControlGUI;
  std::vector<engine::Ref<engine::GameObject>> MobileControlGUI;
  std::vector<engine::Ref<engine::GameObject>> BatleControlGUI;
  engine::Ref<engine::GameObject> ZoomButton;
  engine::Ref<engine::GameObject> JumpButton;
  engine::Ref<engine::GameObject> ActionButton;
  engine::Ref<engine::CanvasGroup> RedScreen;
  engine::Ref<engine::CanvasGroup> DeathScreen;
  engine::Ref<engine::CanvasGroup> NewWaveScreen;
  engine::Ref<engine::CanvasGroup> WaveEndScreen;
  engine::Ref<engine::CanvasGroup> LastWaveEndScreen;
  engine::Ref<engine::Text> NewWaveText;
  engine::Ref<engine::GameObject> ItemsCamera;
  engine::Ref<engine::Button> ButtonShop;
  engine::Ref<engine::Button> ButtonMap;
  engine::Ref<engine::Button> ButtonPlay;
  engine::Ref<engine::Button> ButtonGetGun;
  engine::Ref<engine::Button> ButtonSkins;
  engine::Ref<engine::Button> ButtonAutomaticShopAmmo;
  engine::Ref<engine::Button> ButtonAutomaticShopEquipments;
  engine::Ref<engine::Button> BattleMenuButton;
  engine::Ref<engine::GameObject> PlayerBadge;
  engine::Ref<engine::Button> UseMedkitButton;
  engine::Ref<engine::Text> MedkitCount;
  AmmoView Ammo;
  engine::Ref<engine::Text> CurrentWave;
  engine::Ref<engine::Text> EnemiesCount;
  engine::Ref<engine::Text> MessageForPlayer;
  engine::Ref<engine::GameObject> aimCross;
  // The download overlay over the play button; it is shown while quick play's content loads and
  // hears its percentage through onPlayDownloadProgress.
  engine::Ref<engine::GameObject> ButtonPlayLoadingDLC;
  engine::Event<int> onPlayDownloadProgress;
  // The colour flash of the HUD canvas ("Healing", "Samples", "Supplies"), when it has one.
  std::function<void(const std::string& mode)> ShowAlert;

  // Rebuilds the content quick play needs, once the player is logged in.
  static engine::Task<void> InitDownloadDLC();
  static const std::optional<std::set<std::string>>& actualDLC() { return _actualDLC; }
  static void ForgetActualDLCForTests() { _actualDLC.reset(); }

  // Quick play: a tutorial level while the tutorial asks for one, the map while content is
  // missing, else a random playable mission through matchmaking.
  engine::Task<void> ButtonPlayClick();

  bool isDesktop() const;
  void AllSetActiveFalse();
  void ShowCurrentWaveIndex(int wave);
  void RefreshEnemiesCount(int ignored);
  void AmmoChange();
  void LastWaveStart();
  // The application-state events' one pair: why the player may have left, with the whole
  // seconds of game time since the start.
  engine::AnalyticsParameters GetState() const;
  // Whole seconds since the mark; above 10 taken down to an even number.
  static int GetTime(float mark);
  // A fair shuffle, in place.
  template <class T>
  static void RandomizeList(std::vector<T>& list) {
    for (int i = static_cast<int>(list.size()) - 1; i > 0; --i) {
      std::swap(list[i], list[engine::Random::Range(0, i + 1)]);
    }
  }

  bool downloadingDLC() const { return _downloadingDLC; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  // Binds the local player's hit points and state once the rig exists; false while it does not.
  bool BindLocalPlayer();
  void BindButton(engine::Button* button, const char* sound, std::function<engine::Task<void>()> open);
  void OnLocation(int location);
  void OnDead();
  void OnRespawn();
  void OnHPChanged(int health);
  void OnActionButton(int action);
  void OnTakenItems(int count);
  void ReportState(const char* event) const;

  engine::Ref<AbstractHitPoints> _hitpoints;
  engine::Ref<CharacterHitPoints> _characterHitPoints;
  int _oldHP = 999;
  bool _playerBound = false;
  bool _started = false;
  int _weaponChangedListener = 0;
  bool _downloadingDLC = false;
  static inline std::optional<std::set<std::string>> _actualDLC;
};

// The HUD's layout, built in code: a screen canvas "GameplayHUD" with the bars, counters,
// banners, death and red screens, the place buttons and one weapon button per loadout slot.
// The match widgets and the unit overlays go under its child kMatchWidgets, which fills the
// screen and takes no touch itself.
class GameplayHUD {
 public:
  GameplayHUD() = delete;

  static constexpr const char* kRootName = "GameplayHUD";
  static constexpr const char* kMatchWidgets = "MatchWidgets";
  static constexpr int kWeaponSlots = 10;

  // Builds the HUD in the current scene; its components wake once it is wired.
  static GameGUIManager* Build();
  // The home base's HUD: its play button stays locked until the player's tutorial is complete
  // (and, on later visits of the run, a few seconds more).
  static GameGUIManager* BuildHub();
  // The HUD of the loaded scenes, or null.
  static GameGUIManager* Find();
  // Where the match widgets attach.
  static engine::GameObject* MatchWidgets(const GameGUIManager& hud);

  // What the HUD's labels say, read as a player reads the screen (bots and tests); a value the
  // screen does not show now is none.
  struct Reading {
    std::optional<int> wave;
    std::optional<int> killed;
    std::optional<int> enemies;    // of the wave; none during the countdown
    std::optional<int> countdown;  // seconds to the next wave
    std::optional<int> ammoInMag;
    std::optional<int> ammoInPack;
    std::optional<int> health;
    bool deathScreen = false;
    std::optional<int> respawnIn;  // the death screen's countdown, in seconds
    bool respawnButton = false;    // the death screen offers the booster respawn
    std::optional<int> enemiesLeft() const {
      if (!enemies || !killed) return std::nullopt;
      return *enemies - *killed;
    }
  };
  static Reading Read(const GameGUIManager& hud);
};
