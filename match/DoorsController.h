#pragma once
// Sliding double doors: each door slides along its local X between its open and closed place.
// When the set starts it closes both at once, opens them, waits 2 s and closes them again. The
// metro opens the right side and closes all; scenes bind the rest.

#include "foundations/DoorsControllerBase.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"

class DoorsController : public engine::Component, public DoorsControllerBase {
 public:
  struct Door {
    engine::Ref<engine::Transform> doorTransform;
    float openedX = 0.f;  // local X when open
    float closedX = 0.f;  // local X when closed
  };

  Door leftDoor;
  Door rightDoor;
  bool leftSide = false;  // these doors are on the left side

  void Open();
  void OpenAll();
  void Close();
  void CloseAll() override;
  // Both doors, only when the set is on that side.
  void OpenLeftSide();
  void CloseLeftSide();
  void OpenRightSide() override;
  void CloseRightSide();

  static constexpr float kSlideSeconds = 1.f;
  static constexpr float kStartOpenSeconds = 2.f;

 protected:
  void Start() override;

 private:
  engine::Routine OpenAtStart();
  // A new slide replaces the door's running one, so the last call wins.
  void Slide(Door& door, engine::Tween& running, float toX);
  void SlideBoth(bool open);

  engine::Tween _leftTween;
  engine::Tween _rightTween;
};
