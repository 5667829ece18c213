/*
 * Builds and runs the developer options window from one table that ties a switch's name to its
 * toggle field and its global flag. The template builder, the first display, the per-frame
 * write-back and the remapping all walk that table, so they handle the same ten switches.
 * PerformanceGUI::Start has to copy flags to toggles before Update first copies toggles to flags,
 * or the toggles' initial states would replace the current settings.
 */
#include "ui/PerformanceOptionsDialog.h"

#include <array>
#include <exception>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/ui/WindowParts.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"

namespace {

// The toggle is a pointer to member, so one static table serves whichever PerformanceGUI it is
// applied to with this->*, while value points straight at the shared flag. A new switch needs a
// row here and a larger array size.
struct Binding {
  const char* name;
  engine::Ref<engine::Toggle> PerformanceGUI::*toggle;
  bool* value;
};

// In the switches' declaration order.
const std::array<Binding, 10>& Bindings() {
  static const std::array<Binding, 10> bindings{{
      {"ThirdPersonWeaponCasing", &PerformanceGUI::ThirdPersonWeaponCasing, &Performance::ThirdPersonWeaponCasing},
      {"ThirstPersonWeaponCasing", &PerformanceGUI::ThirstPersonWeaponCasing, &Performance::ThirstPersonWeaponCasing},
      {"ThirstPersonImpact", &PerformanceGUI::ThirstPersonImpact, &Performance::ThirstPersonImpact},
      {"ThirdPersonImpact", &PerformanceGUI::ThirdPersonImpact, &Performance::ThirdPersonImpact},
      {"ThirdPersonTracer", &PerformanceGUI::ThirdPersonTracer, &Performance::ThirdPersonTracer},
      {"ZombieMoveAnimation", &PerformanceGUI::ZombieMoveAnimation, &Performance::ZombieMoveAnimation},
      {"RagdollZombie", &PerformanceGUI::RagdollZombie, &Performance::RagdollZombie},
      {"ShowFPS", &PerformanceGUI::ShowFPS, &Performance::ShowFPS},
      {"OneMobOnly", &PerformanceGUI::OneMobOnly, &Performance::OneMobOnly},
      {"PlayerDamageX10", &PerformanceGUI::PlayerDamageX10, &Performance::PlayerDamageX10},
  }};
  return bindings;
}

// Failures are caught and logged here because the button's listener drops the task, so nothing
// else would see them. Without a player store the press does nothing.
engine::Task<void> ResetProgress() {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) co_return;
  try {
    engine::Task<void> reset = player->ResetProgress();
    co_await reset;
  } catch (const std::exception& error) {
    engine::Debug::LogError(engine::Format("The progress was not reset: {0}", error.what()));
  }
}

}  // namespace

void PerformanceGUI::Start() {
  for (const Binding& binding : Bindings()) {
    // Set without notifying, so showing the current value does not pass for a change by the user.
    if (const engine::Ref<engine::Toggle>& toggle = this->*binding.toggle) toggle->SetIsOnWithoutNotify(*binding.value);
  }
}

void PerformanceGUI::Update() {
  for (const Binding& binding : Bindings()) {
    // A missing toggle leaves its flag as it was.
    if (const engine::Ref<engine::Toggle>& toggle = this->*binding.toggle) *binding.value = toggle->isOn();
  }
}

void PerformanceGUI::RemapReferences(const engine::ObjectRemap& map) {
  for (const Binding& binding : Bindings()) map.Remap(this->*binding.toggle);
}

engine::GameObject* PerformanceOptionsDialog::CreateTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("PerformanceOptions");
  using engine::Vector2;
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<PerformanceOptionsDialog>();
  window->CloseButton = windowparts::LabelledButton(*root, "Close", "Close", Vector2(0.9f), Vector2(0.f));
  window->ResetProgressButton =
      windowparts::LabelledButton(*root, "ResetProgress", "RESET PROGRESS", Vector2(0.5f, 0.1f), Vector2(0.f));
  auto* gui = root->AddComponent<PerformanceGUI>();
  float row = 0.f;
  for (const Binding& binding : Bindings()) {
    engine::GameObject* object = windowparts::Child(*root, binding.name);
    // The row is lowered before it is used, so the toggles sit at -70, -140 and so on down to
    // -700; at 60 high they have gaps of 10 between them.
    windowparts::Place(*object, Vector2(0.3f, 0.85f), Vector2(0.f, row -= 70.f), Vector2(400.f, 60.f));
    object->AddComponent<engine::Image>();
    gui->*binding.toggle = object->AddComponent<engine::Toggle>();
    windowparts::Label(*object, "Label", binding.name);
  }
  return root;
}

void PerformanceOptionsDialog::Start() {
  engine::Ref<PerformanceOptionsDialog> self(this);
  if (CloseButton) {
    CloseButton->onClick.AddListener([self] {
      if (self) self->Back();
    });
  }
  // No confirmation, and the window stays open; each press starts a reset of its own.
  if (ResetProgressButton) ResetProgressButton->onClick.AddListener([] { ResetProgress(); });
}

void PerformanceOptionsDialog::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(CloseButton);
  map.Remap(ResetProgressButton);
}
