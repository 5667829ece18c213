#pragma once
// What a match draws over its units: floating damage numbers where the local player's shots
// hit, the health and armour bars over an enemy, the boss bar at the screen's edge and the
// marker that follows the aim point. Each places world points with engine::ProjectToOverlay.
//
//   UnitOverlays::RegisterTemplates();                       // the boss bar's template
//   MatchServices::CreateBossHPBar = [](Unit* u) { BossHPBarView::Create(u); };
//   UnitOverlays::AddDamageNumbers(*hudCanvas, camera);       // on a mission's HUD canvas
//   UnitOverlays::AddTargetPoint(*hudCanvas, camera);
//
// Main thread only.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/tween/Easing.h"
#include "platform/ui/Image.h"
#include "platform/ui/Outline.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "units/AbstractHitPoints.h"
#include "units/Unit.h"
#include "units/framework/SolidColorProgressBar.h"

class PlayerInputController;

// One floating damage number: shown at a world point, it floats up, fades and goes back to
// its pool. The label is a child of the number's object: the number stands where the point
// projects, the label moves relative to it.
class UnitDamageText : public engine::Component {
 public:
  UnitDamageText() = default;
  // A clone keeps the layout, not the pool's listener nor a running display.
  UnitDamageText(const UnitDamageText& other);

  engine::Event<UnitDamageText*> onComplete;  // a display ended; the pool takes the number back
  engine::Ref<engine::Text> damageText;
  engine::Ref<engine::Outline> damageTextOutline;
  engine::Vector2 screenResolution{1920.f, 1080.f};  // the reference canvas the number is placed in
  float maxTargetDistance = 10.f;                    // world units at which the number is smallest
  engine::Color defaultColor{1.f, 1.f, 1.f, 1.f};
  engine::Color headshotColor{1.f, 0.f, 0.f, 1.f};
  engine::Vector3 offset{0.f, 120.f, 0.f};  // end of the float-up movement, from the label's start
  engine::Vector3 offsetRandomize{0.f};     // spread per axis added to the offset
  engine::EaseType offsetEasingType = engine::EaseType::easeOutQuad;
  engine::EaseType alphaEasingType = engine::EaseType::linear;
  float time = 1.f;  // seconds of one display

  void Init(engine::Camera* mainCamera);
  void Show(const engine::Vector3& targetWorldPoint, const std::string& value, bool headshot);
  void Hide();
  engine::Vector3 GetOffsetRandomizedValue() const;
  bool active() const { return _active; }

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void Place();

  bool _active = false;
  engine::Vector3 _targetWorldPoint{0.f};
  engine::Ref<engine::Camera> _mainCamera;
};

// Sums the local player's hits over 0.1 s of game time and shows each sum as one number from
// a pool of 50, at the interval's last hit.
class UnitDamageTextViewController : public engine::Component {
 public:
  static constexpr int kPoolSize = 50;

  UnitDamageTextViewController() = default;
  // A clone keeps the layout; its own pool is made when it wakes.
  UnitDamageTextViewController(const UnitDamageTextViewController& other);

  engine::Ref<UnitDamageText> textDonor;  // template of the pooled numbers; destroyed once they exist
  engine::Ref<engine::Camera> playerMainCamera;
  int randomizedDamageOffset = 3;  // a shown sum moves by -offset .. offset - 1

  // The first free number, now active; null when all are on screen.
  UnitDamageText* Pull();
  void Push(UnitDamageText* text);
  void OnComplete(UnitDamageText* text);
  void OnWeaponDamage(engine::Vector3 hitPos, int damage, bool headshot, float headshotMultiplier);
  int GetRandomDamageOffsetValue() const;
  // The text a sum shows: "-" and the value in the shortest general form ("-80", "-40.5").
  static std::string FormatDamage(float value);

  std::size_t pooledCount() const { return _pooledTextList.size(); }
  std::size_t activeCount() const { return _activeTextList.size(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::vector<engine::Ref<UnitDamageText>> _pooledTextList;
  std::vector<engine::Ref<UnitDamageText>> _activeTextList;
  int _totalDamage = 0;
  engine::Vector3 _hitPos{0.f};
  bool _headshot = false;
  float _headshotMultiplier = 1.f;
  float _time = 0.f;
  float _updateTime = 0.1f;
  int _listener = 0;
  bool _listening = false;
};

// The health and armour bars over an enemy, following the hit points found upward from the bar.
class GUIHPBar : public engine::Component {
 public:
  GUIHPBar() = default;
  // A clone keeps its bars, not the hit points it followed.
  GUIHPBar(const GUIHPBar& other);

  engine::Ref<UniUnit::SolidColorProgressBar> HPBar;
  engine::Ref<UniUnit::SolidColorProgressBar> ArmorBar;
  engine::Ref<AbstractHitPoints> HitPoints;
  engine::Ref<engine::GameObject> Canvas;

  // The layout check: "Field is null" (with the bar as context) when either bar is missing.
  bool Validate() const;
  void UpdateView(const AbstractHitPoints::HitPoints& hp);

  void Start() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  int _listener = 0;
};

// The boss's health bar with its localised name, shown while the boss lives and the player has
// control outside the lobby.
class BossHPBarView : public engine::Component {
 public:
  static constexpr const char* kResourcePath = "Managers/BossHPBarView";

  BossHPBarView() = default;
  BossHPBarView(const BossHPBarView& other);

  // An instance of the template for that unit, its bar hidden; null (logged) without a template.
  static BossHPBarView* Create(::Unit* unit);

  engine::Ref<engine::Text> bossName;
  engine::Ref<engine::Image> bossAvatar;
  engine::Ref<engine::Image> bossHPLine;
  engine::Ref<engine::GameObject> Root;
  engine::Ref<::Unit> Unit;

  bool alive() const { return _alive; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void RemoveListeners();

  engine::Ref<AbstractHitPoints> _hp;
  bool _alive = false;
  engine::Ref<PlayerInputController> _inputController;
  int _changed = 0, _dead = 0, _respawn = 0;
};

// The marker on the HUD canvas that follows the point the local player aims at.
class TargetPoint : public engine::Component {
 public:
  engine::Ref<engine::Camera> Camera;

  void Start() override;
  void LateUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Ref<engine::RectTransform> _rect;
  engine::Ref<engine::RectTransform> _canvasRect;
};

// Ready-made layouts of the overlays, for the scenes that carry them.
class UnitOverlays {
 public:
  UnitOverlays() = delete;

  // The boss bar's template at BossHPBarView::kResourcePath; registering again replaces it.
  static void RegisterTemplates();
  // A damage-number controller with its donor under `canvas`, projecting with `camera`.
  static UnitDamageTextViewController* AddDamageNumbers(engine::GameObject& canvas, engine::Camera* camera);
  // An aim marker under `canvas` (whose rect gives the size), projecting with `camera`.
  static TargetPoint* AddTargetPoint(engine::GameObject& canvas, engine::Camera* camera);
};
