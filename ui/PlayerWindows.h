#pragma once
// The small windows a player reaches from the HUD, the profile and the result screens: the
// in-match pause menu, the settings, the display-name editor and the rating request, and the
// auto-shoot switch placed on the settings. Each opens through the window manager and closes
// through its back action. The pause window does not stop the match.
//
//   engine::Task<void> closed = UIManager::PlayerOptions();  // "UI/PlayerOptions"

#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "seams/AbstractDialog.h"

class PauseWindow : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/Pause";

  engine::Ref<engine::Button> BackButton;
  engine::Ref<engine::Button> ContinueButton;
  engine::Ref<engine::Button> MainMenuButton;  // leaves the match for the home base

  static engine::GameObject* CreateTemplate();
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// Its back button works once the player is logged in; Escape closes it at any time.
class SettingsWindow : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/Settings";

  engine::Ref<engine::Button> BackButton;

  static engine::GameObject* CreateTemplate();
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine WireWhenLoggedIn();
};

// Edits the display name once the player is logged in; the backend decides whether it is taken.
class PlayerOptionsDialog : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/PlayerOptions";

  engine::Ref<engine::InputField> PlayerName;
  engine::Ref<engine::Button> OkButton;
  engine::Ref<engine::Button> CancelButton;

  static engine::GameObject* CreateTemplate();
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine FillWhenLoggedIn();
};

// Asks for a star rating; a good one opens the store page, a low one thanks the player and
// closes by itself.
class RateGameWindow : public AbstractDialog {
 public:
  static constexpr const char* kTemplatePath = "UI/RateGameWindow";
  static constexpr const char* kStorePage = "market://details?id={0}";
  static constexpr float kLowRatingCloseSeconds = 3.f;

  engine::Ref<engine::Button> _yesButton;
  engine::Ref<engine::Button> _noButton;
  std::vector<engine::Ref<engine::Button>> _stars;  // star i stands for rating i + 1
  engine::Ref<engine::Sprite> _activeStars;
  engine::Ref<engine::Sprite> _inactiveStars;
  engine::Ref<engine::GameObject> _badRatePanel;
  engine::Ref<engine::GameObject> _goodRatePanel;
  int _minGoodRating = 3;
  int _rating = 0;

  static engine::GameObject* CreateTemplate();
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  void ChooseRating(int rating);

 private:
  void OnYes();
  void OnNo();
  engine::Routine CloseLater();
  std::vector<int> _starListeners;
};

// The auto-shoot on/off switch; dimmed and inert in the game modes that do not offer it.
class AutoShootViewController : public engine::Component {
 public:
  struct RectPosItem {
    engine::Ref<engine::RectTransform> handle;
    engine::Ref<engine::CanvasGroup> handleCG;
    float disabledPosX = 0.f;
    float enabledPosX = 0.f;
    float disabledAlpha = 0.f;
    float enabledAlpha = 0.f;
  };

  engine::Ref<engine::Button> autoshootButton;
  RectPosItem triggerHandle;
  float animationTime = 0.5f;
  engine::Ref<engine::CanvasGroup> cg;
  std::vector<std::string> disabledInGameModes;

  // A switch with its knob under `parent`.
  static AutoShootViewController* Create(engine::GameObject& parent);

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void Toggle();
  void Switch(bool on, float duration, bool store);
};
