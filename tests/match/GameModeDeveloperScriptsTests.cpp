// The developer scripts of test scenes: the remote-call heartbeat.

#include <gtest/gtest.h>

#include <string>

#include "match/RpcTester.h"
#include "match/TestScaffolds.h"  // compiled here: nothing else includes the scaffolds
#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "tests/support/EngineFixture.h"

namespace {

class RpcTesterTest : public testsupport::EngineTest {};

TEST_F(RpcTesterTest, AHostSaysItIsTheServerOnceASecond) {
  engine::Debug::SetConsoleOutput(false);
  auto network = engine::LoopbackNetwork::Create();
  auto* root = engine::GameObject::Create("network");
  auto* manager = root->AddComponent<engine::NetworkManager>();
  manager->worldRoot = root->transform();
  manager->networkPort = 0;
  manager->autoCreatePlayer = false;
  // The lambda holds on to the network, so it lives as long as the manager may ask for a
  // transport.
  manager->transportFactory = [network] { return network->CreateTransport(); };
  auto* tester = engine::GameObject::Create("tester", root->transform());
  tester->AddComponent<engine::NetworkIdentity>()->ForceSceneId(1);
  tester->AddComponent<UniUnit::RpcTester>();
  ASSERT_NE(manager->StartHost(), nullptr);
  // 1/64 is exact in binary, so the frame times add up without rounding drift.
  StepFrames(656, 1.f / 64.f);  // 10.25 s
  int calls = logs().Count(engine::LogType::Log, "is server");
  // 10.25 s has room for ten calls a second apart; nine are accepted because the first may come a
  // little after the start.
  EXPECT_GE(calls, 9);
  EXPECT_LE(calls, 10);
  // A host is server and client at once, yet it must report only as the server.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "is client"), 0);
}

}  // namespace
