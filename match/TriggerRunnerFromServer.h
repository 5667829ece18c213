#pragma once
// A scene event that the server fires on every client: once, or again on each firing with
// MultipleActivation. A client that joins after a firing runs it once when its copy starts.

#include "platform/core/Event.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/SyncVars.h"

class TriggerRunnerFromServer : public engine::NetworkBehaviour {
 public:
  engine::Event<> OnClentTriger;   // the actions, wired in the scene
  bool RunInServerToo = false;     // a server that is not a client runs them too
  bool MultipleActivation = true;  // every firing runs them again where they ran already

  // Server: fires the event on every client. Bound to scene events. Elsewhere it is refused
  // with an error line.
  void ActivateFromServer();

  bool IsActivated() const { return _sync.isActivated; }
  bool Completed() const { return _completed; }

  void OnStartClient() override;

 protected:
  struct SyncState {
    bool isActivated = false;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::isActivated>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  void ClientAnimatorTrigger();
  void Run();

  static inline const engine::ClientRpc<&TriggerRunnerFromServer::ClientAnimatorTrigger> kRpcAnimatorTrigger{
      "RpcAnimatorTrigger"};

  SyncState _sync;
  bool _completed = false;  // this peer has run the actions
};
