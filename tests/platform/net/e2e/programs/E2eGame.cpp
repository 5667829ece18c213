/*
 * Runs the score exchange: the server checks and doubles a command's value, stores it in
 * synchronised variables, then calls every client and the owner, whose handlers count and print
 * what they heard.
 */
#include "tests/platform/net/e2e/programs/E2eGame.h"

#include <cstdio>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"

namespace e2e {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void ScorePlayer::ServerScore(int value, std::string name) {
  // Both ends are accepted, so the stored score lies between 0 and 2000. A refused command returns
  // before anything is changed or sent.
  if (value < 0 || value > 1000) return RefuseCommand("score out of range");
  SetSyncVar(_sync.score, value * 2);
  SetSyncVar(_sync.name, std::move(name));
  Say(engine::Format("server: score {0} for {1}", _sync.score, _sync.name));
  SendRpc(kRpcScored, _sync.score);
  SendTargetRpc(kTargetAck, connectionToClient(), _sync.score);
}

void ScorePlayer::ClientScored(int score) {
  ++scoredCalls;
  Say(engine::Format("client: everyone heard score {0}", score));
}

void ScorePlayer::ClientAck(int score) {
  ++acks;
  Say(engine::Format("client: owner heard score {0}", score));
}

engine::GameObject* MakePlayerTemplate() {
  engine::GameObject* player = engine::GameObject::CreateTemplate("ScorePlayer");
  player->AddComponent<engine::NetworkIdentity>();
  player->AddComponent<ScorePlayer>();
  return player;
}

}  // namespace e2e
