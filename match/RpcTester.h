#pragma once
// Developer heartbeat of test scenes: the server calls every client once a second, and each
// receiving peer says in the log whether it is the server.

#include <cstdint>

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkCalls.h"

namespace UniUnit {

class RpcTester : public engine::NetworkBehaviour {
 public:
  void Rpc_Call() { SendRpc(kRpcCall); }

  static constexpr std::uint32_t kRpcCallHash = 2134547363u;  // the call's id on the wire

 protected:
  void Update() override;

 private:
  void ClientRpcCall();

  static inline const engine::ClientRpc<&RpcTester::ClientRpcCall> kRpcCall{"Rpc_Call", kRpcCallHash};

  float _time = 0.f;   // seconds since the last call
  float _delay = 1.f;  // seconds between calls
};

}  // namespace UniUnit
