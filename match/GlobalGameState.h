#pragma once
// The level scene's global networked object, made by the game mode manager. It carries no data
// yet: its state is empty on the wire.

#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"

class GlobalGameState : public engine::NetworkBehaviour {
 public:
  // The one the scene's game mode manager made; null before.
  static GlobalGameState* Instance() { return _instance.get(); }
  static void SetInstance(GlobalGameState* state) { _instance = state; }

  bool OnSerialize(engine::NetworkWriter& writer, bool initialState) override;
  void OnDeserialize(engine::NetworkReader& reader, bool initialState) override;

 private:
  static inline engine::Ref<GlobalGameState> _instance;
};
