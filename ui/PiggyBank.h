#pragma once
// The pending-coins counter: pops up whenever the player's pending coins grow and shows the
// gain, then the new balance, then hides itself. A decrease is taken silently.
//
//   PiggyBank::Build(*hud->gameObject());  // on the gameplay HUD

#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/ui/Text.h"

class PiggyBank : public engine::Component {
 public:
  // The gain shows this long after an increase, then the new balance for kCountSeconds.
  static constexpr float kGainDelaySeconds = 0.1f;
  static constexpr float kGainSeconds = 2.5f;
  static constexpr float kCountSeconds = 5.f;
  // A pop's scale moves this much a second: from 0 past 1.5, back to 0.8, then to 1.
  static constexpr float kScaleSpeed = 3.f;

  engine::Ref<engine::Text> _countText;
  engine::Ref<engine::Text> _increaseText;
  engine::Ref<engine::Text> _decreaseText;  // hidden, never shown
  engine::Ref<engine::GameObject> _icon;
  int _currentValue = 0;

  // The counter under `parent`, its texts and icon hidden until the first increase.
  static PiggyBank* Build(engine::GameObject& parent);

  void onChange(int newValue);
  engine::Routine ChangeAnimation(engine::Ref<engine::Text> differenceText, std::string deltaValue);
  engine::Routine ScaleAnimation(engine::Ref<engine::Transform> obj);

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
