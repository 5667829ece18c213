#pragma once
// The developer options window: ten of the performance switches as toggles, and a button that
// resets the player's whole progress on the backend.

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"
#include "seams/AbstractDialog.h"

// Shows the switches when it starts and writes the toggles back into them every frame, so a
// change made elsewhere while the window is open is overwritten on the next frame.
class PerformanceGUI : public engine::Component {
 public:
  engine::Ref<engine::Toggle> ThirdPersonWeaponCasing;
  engine::Ref<engine::Toggle> ThirstPersonWeaponCasing;
  engine::Ref<engine::Toggle> ThirstPersonImpact;
  engine::Ref<engine::Toggle> ThirdPersonImpact;
  engine::Ref<engine::Toggle> ThirdPersonTracer;
  engine::Ref<engine::Toggle> ZombieMoveAnimation;
  engine::Ref<engine::Toggle> RagdollZombie;
  engine::Ref<engine::Toggle> ShowFPS;
  engine::Ref<engine::Toggle> OneMobOnly;
  engine::Ref<engine::Toggle> PlayerDamageX10;

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

class PerformanceOptionsDialog : public AbstractDialog {
 public:
  engine::Ref<engine::Button> CloseButton;
  engine::Ref<engine::Button> ResetProgressButton;

  // The template "UI/PerformanceOptions": the window, its buttons and a toggle per switch.
  static engine::GameObject* CreateTemplate();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
