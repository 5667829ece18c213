#pragma once
// A developer button of debug screens: it grants experience, or reports won missions of the
// given game modes so that the task engine counts them, as many times as set.

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace engine {
class Button;
}  // namespace engine

class PlayerTaskTestButon : public engine::Component {
 public:
  enum class AmountType { TaskProgress = 0, XP = 1 };

  engine::Ref<engine::Button> button;
  AmountType amountType = AmountType::TaskProgress;
  int count = 1;
  std::vector<std::string> gameModeId;  // game-mode names of the missions reported as won

  // What a press does.
  void OnClick();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
