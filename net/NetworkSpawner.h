#pragma once
// An object of development scenes that, on each client, puts itself under another networked
// object named by a synchronised id, at scale 1. A parent the client does not know (yet) leaves
// it where it is.

#include <cstdint>

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/SyncVars.h"

class NetworkSpawner : public engine::NetworkBehaviour {
 public:
  std::uint32_t ParentNetId() const { return _sync.parentNetId; }
  // Server: the parent's net id, for clients that start after it.
  void SetParentNetId(std::uint32_t netId) { SetSyncVar(_sync.parentNetId, netId); }

  void OnStartClient() override;

 protected:
  struct SyncState {
    std::uint32_t parentNetId = 0;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::parentNetId>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};
