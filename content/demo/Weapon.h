#pragma once
// A weapon placed by the content demo: turns on the spot by `speed` degrees about the vertical
// axis every frame (per frame, not scaled by time). Bundles name it "Weapon".

#include "platform/core/Component.h"
#include "platform/core/Json.h"

class Weapon : public engine::Component, public engine::JsonOverwritable {
 public:
  int speed = 0;  // degrees per frame
  TARNBY_JSON_COMPONENT_FIELDS(Weapon, speed)

  void Update() override;
  // Makes the type known to bundles as "Weapon".
  static void RegisterType();
};
