#pragma once
// The rules of the current match, one record per scene (a new scene starts from a default
// record): the level progress sets them when it applies its game mode, match play reads them on
// every peer, the dedicated server's included, and the HUD model shows this same indicator as
// its GameRules. Main thread only.
//
//   if (MatchRules::Current().WaveCanRespawn) ...
//   MatchRules::Instance()->GameRules.SetValue(rules);

#include <memory>

#include "foundations/ValueIndicator.h"
#include "platform/core/Component.h"
#include "rules/Arrangement.h"

class MatchRules : public engine::Component {
 public:
  // A new rules object with the same contents still counts as a change.
  class ValueIndicatorGameRulesConfig : public ValueIndicatorByIdentity<std::shared_ptr<Arrangement::GameRulesConfig>> {
  };

  MatchRules();

  // The rules of the current scene, made on "[MatchRules]" when there is none.
  static MatchRules* Instance();
  // The current record; the defaults while the indicator holds none.
  static const Arrangement::GameRulesConfig& Current();

  // The indicator itself, for a holder that may outlive this component as a scene is torn down.
  const std::shared_ptr<ValueIndicatorGameRulesConfig>& Shared() const { return _gameRules; }

 private:
  std::shared_ptr<ValueIndicatorGameRulesConfig> _gameRules = std::make_shared<ValueIndicatorGameRulesConfig>();

 public:
  ValueIndicatorGameRulesConfig& GameRules = *_gameRules;
};
