#pragma once
// The small game both end-to-end programs run: a player object with a synchronised score and
// name, a command, a remote call to everyone and one to the owner.

#include <string>

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"

namespace e2e {

class ScorePlayer : public engine::NetworkBehaviour {
 public:
  struct SyncState {
    int score = 0;
    std::string name;
  };
  static constexpr auto kSyncTable =
      engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::score>(), engine::Sync<&SyncState::name>());

  const SyncState& sync() const { return _sync; }
  int scoredCalls = 0;
  int acks = 0;

  // Asks the server to double the value into the score.
  void CmdScore(int value, const std::string& name) { SendCommand(kCmdScore, value, name); }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  void ServerScore(int value, std::string name);
  void ClientScored(int score);
  void ClientAck(int score);

  SyncState _sync;
  static inline const engine::Command<&ScorePlayer::ServerScore> kCmdScore{"CmdScore"};
  static inline const engine::ClientRpc<&ScorePlayer::ClientScored> kRpcScored{"RpcScored"};
  static inline const engine::TargetRpc<&ScorePlayer::ClientAck> kTargetAck{"TargetAck"};
};

// The player template, registered with the manager.
engine::GameObject* MakePlayerTemplate();
// Prints a line at once (the test reads the program's output line by line).
void Say(const std::string& line);

}  // namespace e2e
