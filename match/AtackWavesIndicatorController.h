#pragma once
// The meeting point of the wave machinery and what reacts to waves on a client (music, HUD,
// composition view, tutorial): the class-wide wave events and the last enemy composition the
// server sent.

#include <vector>

#include "foundations/AtackWavesEvents.h"
#include "foundations/ValueIndicator.h"
#include "match/AtackWavesManager.h"
#include "platform/core/Component.h"

class AtackWavesIndicatorController : public engine::Component, public AtackWavesIndicatorEvents {
 public:
  // A value that raises its event when set, unless it was set before and NotEquals says the
  // new one is the same.
  template <class T>
  using ValueIndicator = ::ValueIndicator<T>;

  // Every composition received is news, even one equal to the last.
  class ValueIndicatorListZombieMetaType : public ValueIndicator<std::vector<AtackWavesManager::ZombiMetaTypeCount>> {
   protected:
    bool NotEquals(const std::vector<AtackWavesManager::ZombiMetaTypeCount>&,
                   const std::vector<AtackWavesManager::ZombiMetaTypeCount>&) const override {
      return true;
    }
  };

  // The scene's hub, made on "[AtackWavesIndicatorController]" when there is none.
  static AtackWavesIndicatorController* Instanse();

  ValueIndicatorListZombieMetaType ZombieCompositionHasChanged;
};
