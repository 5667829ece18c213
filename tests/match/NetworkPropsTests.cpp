// The networked level props: the collision trigger and the animator trigger, with a server and
// clients in process over the loopback network. A client's report travels as a command of its
// player object, as the game's per-player commands carry it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/AnimatorBoolTrigger.h"
#include "match/CollisionTrigger.h"
#include "match/LevelProgressManager.h"
#include "match/NetworkTrigger.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"
#include "tests/support/net/LoopbackPeers.h"

namespace {

// The player object's trigger command, standing in for the game's per-player commands.
class TriggerRelay : public engine::NetworkBehaviour {
 public:
  // Called on a client's own player object; the command carries both arguments to ServerTrigger on
  // the server's copy of that player.
  void CmdTrigger(engine::NetworkIdentity* trigger, bool enter) { SendCommand(kCmdTrigger, trigger, enter); }

 private:
  // The player who entered or left is taken from the object the command arrived on, not from an
  // argument. A report whose trigger is null, or has no NetworkTrigger, is dropped without effect.
  void ServerTrigger(engine::NetworkIdentity* trigger, bool enter) {
    auto* target = trigger != nullptr ? trigger->GetComponent<NetworkTrigger>() : nullptr;
    if (target == nullptr) return;
    if (enter) {
      target->ServerEnter(*netIdentity());
    } else {
      target->ServerExit(*netIdentity());
    }
  }
  static inline const engine::Command<&TriggerRelay::ServerTrigger> kCmdTrigger{"CmdTrigger"};
};

class NetworkPropsTest : public testsupport::EngineTest {
 protected:
  NetworkPropsTest() {
    engine::Debug::SetConsoleOutput(false);
    // The relay goes onto the player template before the server starts, so the player objects made
    // from it for later clients carry the command.
    peers.playerTemplate->AddComponent<TriggerRelay>();
    collisionTemplate = peers.AddSpawnTemplate("StartVolume");
    collisionTemplate->AddComponent<CollisionTrigger>();
    // Sits on the same object as the collision trigger, so one entry can be checked on both
    // components.
    collisionTemplate->AddComponent<LocationStartTrigger>();
    animatorTemplate = peers.AddSpawnTemplate("GateVolume");
    animatorTemplate->AddComponent<AnimatorBoolTrigger>();
    // A report goes out through the local player of the peer that holds the trigger's copy.
    NetworkTrigger::SendToServer = [](engine::NetworkIdentity& trigger, bool enter) {
      // The peers share one process, so the search below returns relays of the server and of every
      // client. Comparing roots keeps the report within the peer that holds this trigger; with two
      // clients, isLocalPlayer alone would let both players send it.
      engine::Transform* peer = trigger.transform()->root();
      for (TriggerRelay* relay : engine::FindObjectsOfType<TriggerRelay>()) {
        if (relay->isLocalPlayer() && relay->transform()->root() == peer) relay->CmdTrigger(&trigger, enter);
      }
    };
    peers.StartServer();
  }

  template <class T>
  T* Spawn(engine::GameObject* original) {
    return peers.Spawn(original)->GetComponent<T>();
  }
  // A client connected to the server, once it holds its player and a copy of `T`.
  template <class T>
  T* ConnectClient(const std::string& name) {
    engine::NetworkManager* client = peers.StartClient(name);
    T* copy = nullptr;
    // The search is repeated on each try, since the player and the copy may arrive at different
    // times. A timeout records a failure but does not stop the test, and the result may then be
    // null, so callers assert on it before use.
    EXPECT_TRUE(StepUntil(
        [&] {
          copy = testsupport::LoopbackPeers::FindCopy<T>(client);
          auto* relay = testsupport::LoopbackPeers::FindCopy<TriggerRelay>(client);
          return copy != nullptr && relay != nullptr && relay->isLocalPlayer();
        },
        60));
    return copy;
  }
  // The physics' report on that client's copy: its player walked in or out.
  void Walk(NetworkTrigger* copy, bool in) {
    // The handler is called directly, so no collider has to overlap and the test decides the exact
    // order of reports.
    if (in) {
      copy->OnTriggerEnter(*body);
    } else {
      copy->OnTriggerExit(*body);
    }
    // Gives the report time to reach the server and the server's answer time to reach the clients
    // before anything is checked.
    StepFrames(4);
  }

  testsupport::LoopbackPeers peers;
  engine::GameObject* collisionTemplate = nullptr;
  engine::GameObject* animatorTemplate = nullptr;
  engine::Collider* body = engine::GameObject::Create("Body")->AddComponent<engine::BoxCollider>();
  testsupport::MatchState _matchState;
};

// Events heard on each side of one animator trigger, in order.
struct Heard {
  std::vector<std::string> calls;
  // Server and client events are recorded for every side, so a copy that raises the wrong kind
  // shows up in the list. The callbacks keep a pointer to this object, so it must stay in place
  // while the triggers raise events.
  void Listen(AnimatorBoolTrigger* trigger, const std::string& side) {
    trigger->ServerEventOnEnter.Add([this, side] { calls.push_back(side + " server enter"); });
    trigger->ServerEventOnExit.Add([this, side] { calls.push_back(side + " server exit"); });
    trigger->ClientEventOnEnter.Add([this, side] { calls.push_back(side + " client enter"); });
    trigger->ClientEventOnExit.Add([this, side] { calls.push_back(side + " client exit"); });
  }
};

TEST_F(NetworkPropsTest, TheAnimatorTriggerFiresOnTheFirstInAndTheLastOutOnEachSide) {
  auto* gate = Spawn<AnimatorBoolTrigger>(animatorTemplate);
  AnimatorBoolTrigger* first = ConnectClient<AnimatorBoolTrigger>("client-a");
  AnimatorBoolTrigger* second = ConnectClient<AnimatorBoolTrigger>("client-b");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Heard heard;
  heard.Listen(gate, "server:");
  heard.Listen(first, "a:");
  heard.Listen(second, "b:");

  // The count on each side goes 1, 2, 1. Only the step from 0 to 1 raises an enter, and the exit
  // has to wait for the step from 1 to 0.
  Walk(first, true);
  Walk(second, true);
  Walk(first, false);
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"server: server enter", "a: client enter", "b: client enter"}))
      << "two in and one out: one enter and no exit on each side";
  EXPECT_EQ(gate->EnteredUnitCountInServer(), 1);
  EXPECT_EQ(first->EnteredUnitCountInClient(), 1);
  EXPECT_EQ(second->EnteredUnitCountInClient(), 1);

  heard.calls.clear();
  Walk(second, false);
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"server: server exit", "a: client exit", "b: client exit"}));
  EXPECT_EQ(gate->EnteredUnitCountInServer(), 0);
  EXPECT_EQ(first->EnteredUnitCountInClient(), 0);
}

TEST_F(NetworkPropsTest, AnExitWithoutAnEntryDoesNotSwallowTheNextEntry) {
  auto* gate = Spawn<AnimatorBoolTrigger>(animatorTemplate);
  AnimatorBoolTrigger* early = ConnectClient<AnimatorBoolTrigger>("client-a");
  ASSERT_NE(early, nullptr);
  // The server now counts one player inside, while a copy created later starts from 0.
  Walk(early, true);
  // A client that joins now never saw that entry, and then hears its exit.
  AnimatorBoolTrigger* late = ConnectClient<AnimatorBoolTrigger>("client-b");
  ASSERT_NE(late, nullptr);
  Heard heard;
  heard.Listen(gate, "server:");
  heard.Listen(late, "late:");
  // The server goes from 1 to 0 and raises its exit. The late copy is already at 0, so it must
  // neither raise an exit nor count below zero.
  Walk(early, false);
  Walk(late, false);  // a stray exit report of the late client's own player
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"server: server exit"}));
  EXPECT_EQ(late->EnteredUnitCountInClient(), 0);

  // Had the stray exits left a count at -1, this entry would only bring it to 0 and no enter would
  // be heard. From 0 it reaches 1 on the server and on the late copy.
  Walk(late, true);
  EXPECT_EQ(heard.calls,
            (std::vector<std::string>{"server: server exit", "server: server enter", "late: client enter"}));
}

TEST_F(NetworkPropsTest, TheCollisionTriggerRaisesOnEnterOnTheServerAndHidesEveryCopy) {
  auto* start = Spawn<CollisionTrigger>(collisionTemplate);
  CollisionTrigger* first = ConnectClient<CollisionTrigger>("client-a");
  CollisionTrigger* second = ConnectClient<CollisionTrigger>("client-b");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  int serverEnters = 0;
  int locationStarts = 0;
  int clientEnters = 0;
  start->OnEnter.Add([&] { ++serverEnters; });
  start->GetComponent<LocationStartTrigger>()->OnEnter.Add([&] { ++locationStarts; });
  // Listens on the copy whose own player will walk in, the likeliest place for a client to raise
  // the event by mistake.
  first->OnEnter.Add([&] { ++clientEnters; });

  Walk(second, false);
  EXPECT_TRUE(start->gameObject()->activeSelf()) << "an exit does nothing";
  EXPECT_TRUE(first->gameObject()->activeSelf());

  // Only the first client reports, so the second client's copy can be hidden only by word from the
  // server.
  Walk(first, true);
  EXPECT_EQ(serverEnters, 1);
  EXPECT_EQ(locationStarts, 1) << "level progress hears the start of its location";
  EXPECT_EQ(clientEnters, 0) << "OnEnter is the server's";
  EXPECT_FALSE(start->gameObject()->activeSelf());
  EXPECT_FALSE(first->gameObject()->activeSelf());
  EXPECT_FALSE(second->gameObject()->activeSelf()) << "the other client's copy goes too";
}

TEST_F(NetworkPropsTest, AListenerThatDestroysTheCollisionTriggerEndsNothingBadly) {
  auto* start = Spawn<CollisionTrigger>(collisionTemplate);
  CollisionTrigger* copy = ConnectClient<CollisionTrigger>("client-a");
  ASSERT_NE(copy, nullptr);
  // The Ref turns false once its object is destroyed, which the check after the walk relies on; a
  // raw pointer could not tell.
  engine::Ref<engine::GameObject> object(start->gameObject());
  // Destroys the trigger while its own OnEnter is still being raised, so whatever the trigger does
  // after the listeners runs with its object already gone.
  start->OnEnter.Add([object] { engine::DestroyImmediate(object.get()); });
  Walk(copy, true);
  EXPECT_FALSE(object);
  EXPECT_EQ(logs().Count(engine::LogType::Exception, ""), 0);
}

}  // namespace
