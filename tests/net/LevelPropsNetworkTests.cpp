// The networked level props on the whole road: a client's player body walks into its copy of a
// volume, the physics tells the volume, the report travels as that player's trigger command, and
// the server and every client react. Peers share one process and one physics world, so each
// client's copy stands apart from the others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/AnimatorBoolTrigger.h"
#include "match/CollisionTrigger.h"
#include "match/LevelProgressManager.h"
#include "net/NetworkCommands.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "tests/net/NetPeersFixture.h"

namespace {

using engine::Vector3;
using netpeers::Peer;

class LevelPropsNetworkTest : public netpeers::PeersTest {
 protected:
  LevelPropsNetworkTest() {
    NetworkCommands::HookTriggerReports();  // as the program does at start-up
    NetworkCommands::InstallItemSeams();
    playerTemplate->AddComponent<NetworkCommands>();
    startTemplate = Volume("StartVolume");
    startTemplate->AddComponent<CollisionTrigger>();
    startTemplate->AddComponent<LocationStartTrigger>();
    gateTemplate = Volume("GateVolume");
    gateTemplate->AddComponent<AnimatorBoolTrigger>();
    server = StartServer();
    a = StartClient(server, "a");
    b = StartClient(server, "b");
  }

  // A networked template with a trigger box of 2 units.
  engine::GameObject* Volume(const std::string& name) {
    engine::GameObject* made = AddSpawnTemplate(name);
    auto* box = made->AddComponent<engine::BoxCollider>();
    box->SetSize(Vector3(2.f));
    box->SetIsTrigger(true);
    return made;
  }
  // Spawned on the server (at the origin, where no body goes), with client a's copy moved to
  // x 100 and b's to x 200.
  template <class T>
  std::vector<T*> SpawnApart(engine::GameObject* tmpl) {
    std::uint32_t id = Spawn(server, tmpl)->netId();
    StepFrames(3);
    T* onA = a.Get<T>(id);
    T* onB = b.Get<T>(id);
    EXPECT_NE(onA, nullptr);
    EXPECT_NE(onB, nullptr);
    if (onA == nullptr || onB == nullptr) return {};
    onA->transform()->SetPosition(Vector3(100.f, 1.f, 0.f));
    onB->transform()->SetPosition(Vector3(200.f, 1.f, 0.f));
    return {server.Get<T>(id), onA, onB};
  }
  // A player body standing 4 units before the volume at `x`.
  static engine::CharacterController* Body(const std::string& name, float x) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(Vector3(x - 4.f, 1.f, 0.f));
    return go->AddComponent<engine::CharacterController>();
  }
  // Walks the body along x by `distance`, at 5 units per second, then lets the messages arrive.
  void Walk(engine::CharacterController* body, float distance) {
    for (float done = 0.f; done < distance; done += 0.1f) {
      body->Move(Vector3(0.1f, 0.f, 0.f));
      Step(0.02f);
    }
    StepFrames(3, 0.02f);
  }

  engine::GameObject* startTemplate = nullptr;
  engine::GameObject* gateTemplate = nullptr;
  Peer server;
  Peer a;
  Peer b;
};

TEST_F(LevelPropsNetworkTest, WalkingIntoTheStartVolumeStartsTheLocationOnceAndHidesItEverywhere) {
  std::vector<CollisionTrigger*> copies = SpawnApart<CollisionTrigger>(startTemplate);
  ASSERT_EQ(copies.size(), 3u);
  int serverEnters = 0;
  int locationStarts = 0;
  copies[0]->OnEnter.Add([&] { ++serverEnters; });
  copies[0]->GetComponent<LocationStartTrigger>()->OnEnter.Add([&] { ++locationStarts; });
  const std::uint32_t id = copies[0]->netId();

  Walk(Body("PlayerA", 100.f), 4.f);
  EXPECT_EQ(serverEnters, 1);
  EXPECT_EQ(locationStarts, 1);
  for (CollisionTrigger* copy : copies)
    EXPECT_FALSE(copy->gameObject()->activeSelf()) << copy->transform()->root()->name();

  // A client that still reports the hidden volume, however it came to, is turned away.
  b.LocalCommands()->CmdEnterNetworkTrigger(b.Find(id));
  StepFrames(3, 0.02f);
  EXPECT_EQ(serverEnters, 1);
  EXPECT_EQ(locationStarts, 1);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "the trigger is not active"), 1);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(LevelPropsNetworkTest, TheGateOpensForTheFirstPlayerInAndClosesAfterTheLastOut) {
  std::vector<AnimatorBoolTrigger*> copies = SpawnApart<AnimatorBoolTrigger>(gateTemplate);
  ASSERT_EQ(copies.size(), 3u);
  std::vector<std::string> heard;
  const char* names[] = {"server", "a", "b"};
  for (int i = 0; i < 3; ++i) {
    const std::string peer = names[i];
    copies[i]->ServerEventOnEnter.Add([&heard, peer] { heard.push_back(peer + " server open"); });
    copies[i]->ServerEventOnExit.Add([&heard, peer] { heard.push_back(peer + " server close"); });
    copies[i]->ClientEventOnEnter.Add([&heard, peer] { heard.push_back(peer + " client open"); });
    copies[i]->ClientEventOnExit.Add([&heard, peer] { heard.push_back(peer + " client close"); });
  }
  engine::CharacterController* playerA = Body("PlayerA", 100.f);
  engine::CharacterController* playerB = Body("PlayerB", 200.f);
  Walk(playerA, 4.f);  // into a's copy
  Walk(playerB, 4.f);  // into b's copy
  Walk(playerA, 4.f);  // out again
  EXPECT_EQ(heard, (std::vector<std::string>{"server server open", "a client open", "b client open"}));
  EXPECT_EQ(copies[0]->EnteredUnitCountInServer(), 1);

  heard.clear();
  Walk(playerB, 4.f);
  EXPECT_EQ(heard, (std::vector<std::string>{"server server close", "a client close", "b client close"}));
  EXPECT_EQ(copies[0]->EnteredUnitCountInServer(), 0);
  EXPECT_EQ(copies[1]->EnteredUnitCountInClient(), 0);
  EXPECT_EQ(copies[2]->EnteredUnitCountInClient(), 0);
}

}  // namespace
