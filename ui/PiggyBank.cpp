/*
 * Shows a short pop-up when the player's pending coins grow. Start takes the current balance and
 * subscribes to the store; onChange compares each new value with _currentValue and, on a gain,
 * shows the counter and starts ChangeAnimation, which times the gain, the new balance and the
 * hiding. ScaleAnimation gives the icon and the gain text their bounce.
 */
#include "ui/PiggyBank.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowParts.h"
#include "seams/PlayerDataController.h"

namespace {

using engine::Vector2;

void SetShown(engine::Component* part, bool shown) {
  if (part != nullptr) part->gameObject()->SetActive(shown);
}

// `from` moved towards `to` by at most `step`, never past it.
float MoveTowards(float from, float to, float step) {
  if (to > from) return std::min(from + step, to);
  return std::max(from - step, to);
}

}  // namespace

PiggyBank* PiggyBank::Build(engine::GameObject& parent) {
  engine::GameObject* root = windowparts::Child(parent, "PiggyBank");
  windowparts::Place(*root, Vector2(0.5f, 0.8f), Vector2(0.f), Vector2(300.f, 100.f));
  auto* bank = root->AddComponent<PiggyBank>();
  engine::GameObject* icon = windowparts::Child(*root, "Icon");
  windowparts::Place(*icon, Vector2(0.2f, 0.5f), Vector2(0.f), Vector2(80.f));
  icon->AddComponent<engine::Image>()->SetRaycastTarget(false);
  bank->_icon = icon;
  const auto text = [root](const char* name, Vector2 anchor) {
    engine::Text* label = windowparts::Label(*root, name);
    windowparts::Place(*label->gameObject(), anchor, Vector2(0.f), Vector2(150.f, 50.f));
    return label;
  };
  bank->_countText = text("Count", Vector2(0.6f, 0.5f));
  bank->_increaseText = text("Increase", Vector2(0.6f, 1.f));
  bank->_decreaseText = text("Decrease", Vector2(0.6f, 0.f));
  return bank;
}

void PiggyBank::Start() {
  PlayerDataController* store = PlayerDataController::Instanse();
  // Taken before subscribing: AddListenerAndRun calls onChange at once, and the equal value makes
  // it return, so coins already pending at the start pop nothing up.
  _currentValue = store != nullptr ? store->PendingCoins.Value() : 0;
  if (_icon) _icon->SetActive(false);
  SetShown(_countText.get(), false);
  SetShown(_increaseText.get(), false);
  SetShown(_decreaseText.get(), false);
  if (_countText) _countText->text = std::to_string(_currentValue);
  if (store != nullptr) store->PendingCoins.AddListenerAndRun(this, [this](const int& coins) { onChange(coins); });
}

void PiggyBank::onChange(int newValue) {
  if (newValue == _currentValue) return;
  // Widened before subtracting, as the difference of two ints can overflow an int. Going from 100
  // to 150 gives "+50"; a drop to 80 shows nothing but is stored, so the next gain is measured
  // from 80.
  const long long delta = static_cast<long long>(newValue) - _currentValue;
  _currentValue = newValue;
  if (delta < 0) return;
  SetShown(_countText.get(), true);
  if (_icon) {
    _icon->SetActive(true);
    StartRoutine(ScaleAnimation(engine::Ref<engine::Transform>(_icon->transform())));
  }
  StartRoutine(ChangeAnimation(_increaseText, "+" + std::to_string(delta)));
}

// The whole run lasts 0.1 + 2.5 + 5 = 7.6 seconds. The balance is read at the moment it is written
// to the text, so a change during the first two waits is included.
engine::Routine PiggyBank::ChangeAnimation(engine::Ref<engine::Text> differenceText, std::string deltaValue) {
  co_await engine::WaitForSeconds{kGainDelaySeconds};
  if (differenceText) {
    differenceText->text = deltaValue;
    SetShown(differenceText.get(), true);
    StartRoutine(ScaleAnimation(engine::Ref<engine::Transform>(differenceText->transform())));
  }
  co_await engine::WaitForSeconds{kGainSeconds};
  if (_countText) _countText->text = std::to_string(_currentValue);
  SetShown(differenceText.get(), false);
  co_await engine::WaitForSeconds{kCountSeconds};
  SetShown(_countText.get(), false);
  if (_icon) _icon->SetActive(false);
}

engine::Routine PiggyBank::ScaleAnimation(engine::Ref<engine::Transform> obj) {
  float scale = 0.f;
  const auto apply = [&obj, &scale] {
    if (obj) obj->SetLocalScale(engine::Vector3(scale));
  };
  const auto towards = [&](float target) {
    scale = MoveTowards(scale, target, kScaleSpeed * engine::Time::deltaTime());
    apply();
  };
  apply();
  co_await engine::NextFrame{};
  do {
    towards(1.6f);
    co_await engine::NextFrame{};
  } while (scale < 1.5f);
  do {
    towards(0.7f);
    co_await engine::NextFrame{};
  } while (scale > 0.8f);
  do {
    towards(1.f);
    co_await engine::NextFrame{};
  } while (scale < 0.999f);
  scale = 1.f;
  apply();
}

void PiggyBank::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_countText);
  map.Remap(_increaseText);
  map.Remap(_decreaseText);
  map.Remap(_icon);
}
