#include "match/TriggerRunnerFromServer.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

void TriggerRunnerFromServer::ActivateFromServer() {
  if (!isServer()) {
    engine::Debug::LogError(engine::Format("{0}: ActivateFromServer runs on the server only", gameObject()->name()),
                            this);
    return;
  }
  SendRpc(kRpcAnimatorTrigger);  // on a host this runs the actions here, as a client
  SetSyncVar(_sync.isActivated, true);
  if (!isClient() && RunInServerToo) Run();
}

void TriggerRunnerFromServer::ClientAnimatorTrigger() {
  if (_completed && !MultipleActivation) return;
  Run();
}

void TriggerRunnerFromServer::OnStartClient() {
  // A late joiner catches up once, whatever MultipleActivation says.
  if (_sync.isActivated && !_completed) Run();
}

void TriggerRunnerFromServer::Run() {
  _completed = true;
  OnClentTriger.Invoke();
}
