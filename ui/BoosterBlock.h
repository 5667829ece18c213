#pragma once
// The count of one kind of booster, "x3", in the positive colour, or in the negative colour when
// the player has none. Only the anti-death boosters are counted.
//
//   BoosterBlock::Build(*hud->gameObject(), BoosterBlock::kAntiDeath);

#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/Text.h"

class BoosterBlock : public engine::Component {
 public:
  static constexpr const char* kAntiDeath = "antideath";

  std::string boosterType;
  engine::Ref<engine::Text> countText;
  engine::Color negativeColor{1.f, 0.2f, 0.2f, 1.f};
  engine::Color positiveColor{1.f, 1.f, 1.f, 1.f};

  // The block under `parent`, counting boosters of that type.
  static BoosterBlock* Build(engine::GameObject& parent, std::string boosterType);

  void UpdateView(int count);

  void Awake() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
