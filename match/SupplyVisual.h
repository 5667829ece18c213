#pragma once
// The stack of crates at an unloading area: the server counts the crates delivered there and
// every peer shows as many of its crate objects (the first ones, up to the count).
//
// Wire (after the layer's component framing): the initial state is the packed count; an update
// is the packed dirty mask (0x1: the count) and then the packed count when it changed.

#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/SyncVars.h"

class SupplyVisual : public engine::NetworkBehaviour {
 public:
  // The crates shown, in stacking order.
  std::vector<engine::Ref<engine::GameObject>> VisualObjects;

  int CountObjects() const { return _sync.countObjects; }
  // Server: the synchronised count.
  void SetCountObjects(int value) { SetSyncVar(_sync.countObjects, value); }

  void Update() override;

 protected:
  struct SyncState {
    int countObjects = 0;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::countObjects>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
  int _oldCountObjects = -1;
};
