#include "rules/MatchRules.h"

#include "platform/core/Singleton.h"

MatchRules::MatchRules() {
  // Before anyone can listen: this only marks the rules as assigned, so a later assignment of
  // the same object stays quiet.
  GameRules.SetValue(std::make_shared<Arrangement::GameRulesConfig>());
}

MatchRules* MatchRules::Instance() { return engine::Singleton<MatchRules>::Get(); }

const Arrangement::GameRulesConfig& MatchRules::Current() {
  static const Arrangement::GameRulesConfig defaults;
  const std::shared_ptr<Arrangement::GameRulesConfig>& rules = Instance()->GameRules.Value();
  return rules ? *rules : defaults;
}
