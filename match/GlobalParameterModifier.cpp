/*
 * Turns the number of player avatars into three multipliers; an interval check and an
 * unchanged-count check return early, so callers may ask often.
 */
#include "match/GlobalParameterModifier.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Singleton.h"
#include "player/RemotePersonConroller.h"

GlobalParameterModifier* GlobalParameterModifier::ActualModifiers() {
  GlobalParameterModifier* instance = engine::Singleton<GlobalParameterModifier>::Get();
  instance->UpdateModifierParameter();
  return instance;
}

DamageScaling::Coefficients GlobalParameterModifier::CurrentCoefficients() {
  UpdateModifierParameter();
  return {.ToPlayerDamage = _toPlayerDamageCoefficient, .ToMobDamage = _toMobDamageCoefficient};
}

void GlobalParameterModifier::UpdateModifierParameter() {
  float now = engine::Time::time();
  if (now - _lastUpdateTime < updateTimeInterval) return;
  _lastUpdateTime = now;
  // The floor of one keeps the solo values, all 1, when no avatar exists.
  int n = std::max(1, static_cast<int>(RemotePersonConroller::All().size()));
  if (n == _playersCount) return;
  _playersCount = n;
  _maxActiveMobsCoefficient = n == 1 ? 1.f : n == 2 ? 1.3f : n == 3 ? 1.5f : 1.7f;
  // Four players give 1 / 1.75, about 0.57, here and 1.3 below.
  _toMobDamageCoefficient = 1.f / (1.f + 0.25f * static_cast<float>(n - 1));
  _toPlayerDamageCoefficient = 1.f + 0.1f * static_cast<float>(n - 1);
}
