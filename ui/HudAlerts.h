#pragma once
// The HUD's alerts and the screens of the local player's state: the colour flash, the
// low-health vignette, the death screen with its countdown and booster respawn, the lock of a
// hub button until the tutorial is done, and the exclamation mark over an alerted enemy.
//
//   HudAlerts::Attach(*hud);              // the HUD's flash, vignette and death screen
//   hud->ShowAlert("Healing");            // a green flash that fades by itself
//   HudAlerts::PlaceExclamation(*enemy);  // the mark an enemy's alert shows
//
// Main thread only.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

class CharacterHitPoints;
class GameGUIManager;
class UnitState;

// A full-screen colour flash that starts at half strength and fades in real time.
class ColorAlertView : public engine::Component {
 public:
  engine::Ref<engine::Image> image;
  engine::Ref<engine::CanvasGroup> cg;

  // The newest view, or null.
  static ColorAlertView* Instance() { return _instance.get(); }

  // "Healing", "Samples" or "Supplies" (any other mode flashes white).
  void Show(const std::string& mode);
  void SetColor(const std::string& mode);
  // The layout's colour text ("#RRGGBB") of one of the three modes; other modes are ignored.
  void SetAlertColor(const std::string& mode, std::string html);
  float alpha() const { return _alpha; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  const std::string* ColorText(const std::string& mode) const;

  float _alpha = 0.f;
  float _fadeSpeed = 4.f;
  std::string _healAlertColor = "#00DD00";
  std::string _samplesAlertColor = "#E21EEC";
  std::string _suppliesAlertColor = "#FD9E15";
  static inline engine::Ref<ColorAlertView> _instance;
};

// A vignette whose strength rises as the local player's health falls below 30.
class LowHPScreenView : public engine::Component {
 public:
  engine::Ref<engine::CanvasGroup> canvasGroup;
  // Set in the layout; where the rig comes after the HUD, the view takes the local player's.
  engine::Ref<CharacterHitPoints> characterHP;

  // The vignette's alpha at that health.
  static float AlphaFor(int health);
  void OnHPChanged(int health);
  void OnRespawn();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void Bind();
  void Unbind();

  engine::Ref<CharacterHitPoints> _bound;
  int _changed = 0, _respawned = 0;
};

// The death screen's countdown and the respawn button that spends an anti-death booster.
class DeathScreen : public engine::Component {
 public:
  engine::Ref<engine::Text> _timer;
  engine::Ref<engine::Button> _respawnButton;

  void ChangeTimer(int seconds);
  void OnRespawnClick();

  void Awake() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// Keeps a hub button locked until the player's tutorial is complete; after the first unlock of
// a run every lock holds 5 to 7 s longer.
class BlockButtonTimerView : public engine::Component {
 public:
  engine::Ref<engine::Button> targetButton;

  static bool firstLoad() { return _firstLoad; }
  static void ResetFirstLoadForTests() { _firstLoad = true; }

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  static engine::Task<void> Unlock(engine::Ref<BlockButtonTimerView> self);

  static inline bool _firstLoad = true;
};

// The pulsing exclamation mark over an enemy, shown for 2 s at each of the enemy's alerts.
class GUIExclamation : public engine::Component {
 public:
  engine::Ref<engine::Image> _image;

  engine::Routine ExclamationStart();
  engine::Routine ScaleImage();

  void Start() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Ref<UnitState> _state;
  int _listener = 0;
};

// The alerts' layout on the gameplay HUD.
class HudAlerts {
 public:
  HudAlerts() = delete;

  // Adds the flash and the vignette under the HUD's match widgets and the countdown and respawn
  // button to its death screen, and points the HUD's ShowAlert at the newest flash.
  static void Attach(GameGUIManager& hud);
  // A lock overlay over `button` (its child), unlocking as BlockButtonTimerView says.
  static BlockButtonTimerView* LockButton(engine::Button& button);
  // The hidden exclamation mark over an enemy's head (its child), once: a body that carries one
  // keeps it.
  static GUIExclamation* PlaceExclamation(engine::GameObject& enemy);
};
