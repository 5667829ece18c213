/*
 * Wires a UI button to OnClick, which either grants experience or sends mission reports, depending
 * on amountType.
 */
#include "player/PlayerTaskTestButon.h"

#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/ui/Button.h"
#include "seams/PlayerBadgeView.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"

void PlayerTaskTestButon::Start() {
  if (!button) {
    engine::Debug::LogError("PlayerTaskTestButon: no button; presses do nothing", this);
    return;
  }
  // Nothing removes this listener, so it holds a reference instead of a bare this and does nothing
  // once the component is gone.
  button->onClick.AddListener([self = engine::Ref<PlayerTaskTestButon>(this)] {
    if (PlayerTaskTestButon* alive = self.get()) alive->OnClick();
  });
}

void PlayerTaskTestButon::OnClick() {
  // A count below one would take experience away or report nothing.
  if (count < 1) {
    engine::Debug::LogWarning(engine::Format("PlayerTaskTestButon: count {0} is below 1; nothing done", count), this);
    return;
  }
  switch (amountType) {
    case AmountType::XP:
      // Set ahead of the grant, so that code reacting to the new experience can already read the
      // path.
      PlayerBadgePaths::experienceParticlesPathType = ParticlePathType::FromPlayToBadge;
      PlayerDataController::Instanse()->AddExperience(count);
      return;
    case AmountType::TaskProgress: {
      engine::Ref<RPGController> rpg(RPGController::instance());
      if (!rpg) {
        engine::Debug::LogError("PlayerTaskTestButon: no experience controller; no mission is reported", this);
        return;
      }
      // A listener may change this button or end the controller while the reports go out.
      const std::vector<std::string> modes = gameModeId;
      const int times = count;
      // Every round reports each mode once: count 2 with three modes makes six reports, and an
      // empty list makes none.
      for (int i = 0; i < times; ++i) {
        for (const std::string& mode : modes) {
          // Checked before each report, since the previous one may have ended the controller.
          if (!rpg) return;
          rpg->MissionCompleted.Invoke({mode, ""});
        }
      }
      return;
    }
  }
  // Both known types return above, so only a value outside the enum gets here.
  engine::Debug::LogError(
      engine::Format("PlayerTaskTestButon: unknown amount type {0}; nothing done", static_cast<int>(amountType)), this);
}

void PlayerTaskTestButon::RemapReferences(const engine::ObjectRemap& map) { map.Remap(button); }
