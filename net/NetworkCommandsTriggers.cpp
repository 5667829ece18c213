/*
 * Reports a local player's entries into and exits from trigger volumes to the server. The
 * installed callback picks the player and sends the matching command; on the server both handlers
 * resolve the trigger through TriggerOfCommand and hand it the sender's identity. The trigger then
 * decides, and a text it returns becomes the refusal line.
 */
#include <string>

#include "match/NetworkTrigger.h"
#include "net/NetworkCommands.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"

void NetworkCommands::HookTriggerReports() {
  NetworkTrigger::SendToServer = [](engine::NetworkIdentity& trigger, bool enter) {
    // The local player of the trigger's own peer: a process may run more than one client.
    NetworkCommands* local = nullptr;
    // LocalPlayer() would not do here: it keeps one instance for the whole process, whichever
    // client that belongs to.
    for (NetworkCommands* commands : All()) {
      if (commands->isLocalPlayer() && commands->netIdentity()->client() == trigger.client()) local = commands;
    }
    if (local == nullptr) {
      engine::Debug::LogError("LocalPlayer not found in NetworkCommands");
      return;
    }
    if (enter) {
      local->CmdEnterNetworkTrigger(&trigger);
    } else {
      local->CmdExitNetworkTrigger(&trigger);
    }
  };
}

void NetworkCommands::CmdEnterNetworkTrigger(engine::NetworkIdentity* trigger) {
  SendCommand(kCmdEnterNetworkTrigger, trigger);
}

void NetworkCommands::CmdExitNetworkTrigger(engine::NetworkIdentity* trigger) {
  SendCommand(kCmdExitNetworkTrigger, trigger);
}

NetworkTrigger* NetworkCommands::TriggerOfCommand(engine::NetworkIdentity* id, const char* command) const {
  // Null stands for every kind of refusal, and the line is already logged by then, so callers just
  // return.
  if (!SenderMayPlay()) return nullptr;
  if (id == nullptr) {
    LogSenderWarning(std::string(command) + " id is null");
    return nullptr;
  }
  auto* trigger = id->GetComponent<NetworkTrigger>();
  if (trigger == nullptr) {
    LogSenderWarning(std::string(command) + " trigger is null");
    return nullptr;
  }
  // A trigger whose volume is switched off (a start trigger that fired) takes no more players.
  if (!trigger->isActiveAndEnabled()) {
    RefuseCommand("the trigger is not active");
    return nullptr;
  }
  return trigger;
}

void NetworkCommands::ServerEnterNetworkTrigger(engine::NetworkIdentity* id) {
  NetworkTrigger* trigger = TriggerOfCommand(id, "CmdEnterNetworkTrigger");
  if (trigger == nullptr || !_identity) return;
  if (const char* problem = trigger->ServerEnter(*_identity)) RefuseCommand(problem);
}

// An exit passes the same checks as an entry, so one from a trigger already switched off is
// refused too.
void NetworkCommands::ServerExitNetworkTrigger(engine::NetworkIdentity* id) {
  NetworkTrigger* trigger = TriggerOfCommand(id, "CmdExitNetworkTrigger");
  if (trigger == nullptr || !_identity) return;
  if (const char* problem = trigger->ServerExit(*_identity)) RefuseCommand(problem);
}
