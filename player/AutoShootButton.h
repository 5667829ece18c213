#pragma once
// The HUD button of the auto-shoot switch of the weapon in hand: hidden without a weapon, its
// icon showing whether the weapon shoots by itself, a click flipping the switch.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace engine {
class Image;
class Sprite;
}  // namespace engine

class FirstPersonWeaponController;

class AutoShootButton : public engine::Component {
 public:
  // Icons, set when the HUD is built (assets, not owned).
  engine::Sprite* EnabledIcon = nullptr;
  engine::Sprite* DisabledIcon = nullptr;

  // Shows the button for this weapon, or hides it without one.
  void WeaponChanged(FirstPersonWeaponController* weapon);

  void Start() override;

 private:
  void OnClick();

  engine::Ref<engine::Image> _image;
};
