/*
 * Each peer adds up frame time and starts again from zero once past the delay; only the server
 * then sends the call.
 */
#include "match/RpcTester.h"

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"

namespace UniUnit {

void RpcTester::Update() {
  _time += engine::Time::deltaTime();
  if (_time <= _delay) return;
  if (isServer()) Rpc_Call();
  _time = 0.f;
}

void RpcTester::ClientRpcCall() { engine::Debug::Log(isServer() ? "is server" : "is client", this); }

}  // namespace UniUnit
