/*
 * Carries trigger crossings from a client to the server and back out to the clients. A physics
 * event on a client goes through Report to SendToServer; on the server, ServerEnter or ServerExit
 * updates that player's open count, sends the remote call and then runs the subclass's handler.
 * The remote call arrives in ClientEnter or ClientExit, which keep the client's separate count.
 */
#include "match/NetworkTrigger.h"

#include <algorithm>

#include "analytics/Metrica.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

void NetworkTrigger::OnTriggerEnter(engine::Collider& /*other*/) {
  if (!isClient()) return;
  if (!_metrica) {
    _metrica = true;
    Metrica::ReportEvent("MoveTrigger", {{"name", MatchSelection::CurrentScene + " " + gameObject()->name()}});
  }
  Report(true);
}

void NetworkTrigger::OnTriggerExit(engine::Collider& /*other*/) {
  if (!isClient()) return;
  Report(false);
}

void NetworkTrigger::Report(bool enter) {
  engine::NetworkIdentity* identity = netIdentity();
  if (identity == nullptr) {
    engine::Debug::LogError(engine::Format("Trigger {0} has no network identity to report", gameObject()->name()),
                            this);
    return;
  }
  if (!SendToServer) {
    engine::Debug::LogError(
        engine::Format("Trigger {0}: nothing sends trigger reports to the server", gameObject()->name()), this);
    return;
  }
  SendToServer(*identity, enter);
}

const char* NetworkTrigger::ServerEnter(engine::NetworkIdentity& player) {
  auto it = std::find_if(_serverEntries.begin(), _serverEntries.end(),
                         [&](const auto& entry) { return entry.first.get() == &player; });
  if (it == _serverEntries.end()) {
    _serverEntries.emplace_back(&player, 1);
  } else {
    // Entries are counted, not flagged, since one player may open several: after two entries and
    // one exit the count is 1 and the player still counts as inside.
    ++it->second;
  }
  SendRpc(kRpcEnter);
  EnterServerHandler(player);
  return nullptr;
}

const char* NetworkTrigger::ServerExit(engine::NetworkIdentity& player) {
  auto it = std::find_if(_serverEntries.begin(), _serverEntries.end(),
                         [&](const auto& entry) { return entry.first.get() == &player; });
  if (it == _serverEntries.end() || it->second <= 0) return "the player has not entered the trigger";
  // The pair is erased at 0, so a listed player has at least one open entry.
  if (--it->second == 0) _serverEntries.erase(it);
  SendRpc(kRpcExit);
  ExitServerHandler(player);
  return nullptr;
}

void NetworkTrigger::ServerPlayerLeft(engine::NetworkIdentity& player) {
  for (NetworkTrigger* trigger : engine::FindObjectsOfType<NetworkTrigger>()) {
    // The count is read once before the loop and each ServerExit closes one entry, so a player
    // with two open entries causes two exit calls and two handler runs.
    for (int open = trigger->ServerEntriesOf(player); open > 0; --open) trigger->ServerExit(player);
  }
}

int NetworkTrigger::ServerEntries() const {
  int total = 0;
  for (const auto& entry : _serverEntries) total += entry.second;
  return total;
}

int NetworkTrigger::ServerEntriesOf(const engine::NetworkIdentity& player) const {
  for (const auto& entry : _serverEntries) {
    if (entry.first.get() == &player) return entry.second;
  }
  return 0;
}

void NetworkTrigger::ClientEnter() {
  ++_clientEntries;
  EnterClientHandler();
}

void NetworkTrigger::ClientExit() {
  _clientEntries = std::max(0, _clientEntries - 1);
  ExitClientHandler();
}
