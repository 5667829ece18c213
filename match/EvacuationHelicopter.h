#pragma once
// The evacuation helicopter of a level: the scene steps its flight on the server and every peer
// flies it from the synchronised step. Steps: 0 idle, 1 the rotors spin up, 2 it lifts to about
// 1 unit above its start, 3 it climbs to about 5 units, 4 and higher it tilts and flies off.

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/SyncVars.h"

class EvacuationHelicopter : public engine::NetworkBehaviour {
 public:
  engine::Ref<engine::Transform> RotorMain;  // turns about its own vertical axis
  engine::Ref<engine::Transform> RotorTail;  // turns about its own X axis

  // Bound in the scene. Only the server's step reaches the other peers, so a pure client
  // refuses them (with a warning) instead of flying apart from everyone else.
  void StartStateOne();
  void StartNextState();

  int EvacuationState() const { return _sync.evacuationState; }
  float RotateVelocity() const { return _rotateVelocity; }

  static constexpr float kMaxRotorSpeed = 1000.f;     // degrees per second
  static constexpr float kRotorAcceleration = 100.f;  // degrees per second, each second
  static constexpr float kLiftSpeed = 1.f;            // units per second in steps 2 and 3
  static constexpr float kFlyOffSpeed = 5.f;          // units per second from step 4
  static constexpr float kTiltSpeed = 0.5f;           // degrees per second from step 4
  static constexpr float kTiltAngle = -30.f;          // degrees about X, in the world
  static constexpr float kFlyOffDistance = 5000.f;

 protected:
  struct SyncState {
    int evacuationState = 0;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::evacuationState>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

  void Start() override;
  void Update() override;

 private:
  bool MaySetState(const char* operation) const;
  void SetState(int state);

  SyncState _sync;
  float _rotateVelocity = 0.f;
  engine::Vector3 _startPosition{0.f};
};
