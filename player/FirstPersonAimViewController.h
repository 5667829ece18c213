#pragma once
// The HUD crosshair of the local player: its parts jump apart with each shot's spread and ease
// back to rest, spread while the player moves, and a distance indicator fades in while an enemy
// is aimed at beyond the weapon's range.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {
class CanvasGroup;
class RectTransform;
}  // namespace engine

class FirstPersonCameraLook;

class FirstPersonAimViewController : public engine::Component {
 public:
  enum class OffsetDirection { None = 0, Up = 1, Left = 2, Right = 3, Down = 4 };

  struct AimPart {
    engine::Ref<engine::RectTransform> rectTransform;
    OffsetDirection offsetDirection = OffsetDirection::None;
    engine::Vector2 defaultPos{0.f};  // the anchored position at start
    engine::Vector2 shootPos{0.f};    // where the part is now
    engine::Vector2 moveOffset{0.f};  // the spread of walking
  };
  struct Aim {
    Aim() = default;
    // The list points into its own record, so a copy fills its own at start.
    Aim(const Aim& other)
        : top(other.top), left(other.left), right(other.right), bottom(other.bottom), center(other.center) {}
    Aim& operator=(const Aim&) = delete;

    AimPart top, left, right, bottom, center;
    std::vector<AimPart*> aimPartsList;
  };

  engine::Ref<FirstPersonCameraLook> fp_cameraLook;  // set in the HUD; the player's velocity
  float spreadMultiplier = 10.f;                     // pixels per degree of spread
  Aim aim;
  engine::Ref<engine::CanvasGroup> distanceIndicator;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  // One shot's spread, degrees.
  void OnWeaponSpread(float spread);

 private:
  int _spreadListener = 0;
  bool _restRecorded = false;
};
