// A client's entry into a trigger volume travels as its player's trigger command; the server
// tells every client first, then runs the trigger's server handler with that player. Commands
// that name no trigger, the wrong object, or an exit without an entry change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundations/MatchSelection.h"
#include "foundations/Role.h"
#include "match/NetworkTrigger.h"
#include "match/TriggerRunnerFromServer.h"
#include "net/NetworkCommands.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/physics/Collider.h"
#include "tests/net/NetPeersFixture.h"

namespace {

// Log lines are attributed by hierarchy: the root of the object's transform chain must carry the
// peer's name, or LinesOf finds nothing for that peer.
std::string PeerOf(const engine::Component& component) { return component.transform()->root()->gameObject()->name(); }

// Writes "<peer>: <what>" for each handler. Its server handler also calls every client, so a
// client's log shows whether the trigger's own call came before the handler's.
class RecordingTrigger : public NetworkTrigger {
 public:
  // One pointer serves the copies on all peers, since they live in one process; the prefix from
  // PeerOf is what tells their lines apart. While it is null, Write drops the line, so handlers
  // may still run outside a test's lifetime.
  static inline std::vector<std::string>* Log = nullptr;

 protected:
  void EnterServerHandler(engine::NetworkIdentity& player) override {
    Write("server enter " + std::to_string(player.netId()));
    SendRpc(kRpcHandled);
  }
  void ExitServerHandler(engine::NetworkIdentity& player) override {
    Write("server exit " + std::to_string(player.netId()));
    SendRpc(kRpcHandled);
  }
  void EnterClientHandler() override { Write("client enter"); }
  void ExitClientHandler() override { Write("client exit"); }

 private:
  void Write(const std::string& what) const {
    if (Log != nullptr) Log->push_back(PeerOf(*this) + ": " + what);
  }
  void ClientHandled() { Write("handled"); }
  // Declared inside the class because its template argument names a private member function.
  static inline const engine::ClientRpc<&RecordingTrigger::ClientHandled> kRpcHandled{"RpcHandled"};
};

// Counts, into the shared log, each time its object's runner runs the scene's actions.
class RunnerProbe : public engine::Component {
 public:
  void Awake() override {
    // The result is used unchecked, so an object with this probe must also carry a
    // TriggerRunnerFromServer.
    GetComponent<TriggerRunnerFromServer>()->OnClentTriger.Add([this] {
      if (RecordingTrigger::Log != nullptr) RecordingTrigger::Log->push_back(PeerOf(*this) + ": ran");
    });
  }
};

using netpeers::Peer;

// Prepares templates and shared state but starts no peers, so that a test can choose its own
// set-up: a dedicated server, a host, or the ready-made server with two clients in the derived
// fixture.
class NetworkTriggerTest : public netpeers::PeersTest {
 protected:
  NetworkTriggerTest() {
    NetworkCommands::HookTriggerReports();  // as the program does at start-up
    NetworkCommands::InstallItemSeams();
    RecordingTrigger::Log = &calls();
    // Each player is made from this template, so the component has to be on it before the first
    // client joins; trigger reports travel through it.
    playerTemplate->AddComponent<NetworkCommands>();
    triggerTemplate = AddSpawnTemplate("Gate");
    triggerTemplate->AddComponent<RecordingTrigger>();
    propTemplate = AddSpawnTemplate("Prop");  // networked, but no trigger
    runnerTemplate = AddSpawnTemplate("Runner");
    runnerTemplate->AddComponent<TriggerRunnerFromServer>();
    runnerTemplate->AddComponent<RunnerProbe>();
    // The tests hand this collider to OnTriggerEnter and OnTriggerExit themselves. It belongs to
    // no peer: who moved is decided by whose copy of the trigger receives the call, so one body
    // does for both clients.
    body = engine::GameObject::Create("Body");
    bodyCollider = body->AddComponent<engine::BoxCollider>();
  }
  // These three are static and outlive the test, so a value left behind would reach the next one.
  // This body runs before the base fixture's destructor, so handlers that fire during that later
  // teardown write nothing.
  ~NetworkTriggerTest() override {
    RecordingTrigger::Log = nullptr;
    MatchSelection::CurrentScene.clear();
    Role::Reset();
  }

  // The lines of the log that one peer wrote, without the peer's name.
  std::vector<std::string> LinesOf(const std::string& peer) {
    std::vector<std::string> lines;
    for (const std::string& line : calls()) {
      // rfind with position 0 matches at the start of the line only, and the separator keeps peer
      // "a" from matching a longer name that begins with a. For "a: client enter" the cut is at 1
      // + 2 = 3, which leaves "client enter".
      if (line.rfind(peer + ": ", 0) == 0) lines.push_back(line.substr(peer.size() + 2));
    }
    return lines;
  }
  int MoveTriggerReports() const {
    // Counts the reports of all clients together, because they share one process and one event
    // list.
    return static_cast<int>(std::count_if(first->events().begin(), first->events().end(),
                                          [](const auto& event) { return event.name == "MoveTrigger"; }));
  }

  engine::GameObject* triggerTemplate = nullptr;
  engine::GameObject* propTemplate = nullptr;
  engine::GameObject* runnerTemplate = nullptr;
  engine::GameObject* body = nullptr;
  engine::Collider* bodyCollider = nullptr;
};

// A server with two clients and one trigger volume that both clients see.
class TwoClientsAndATrigger : public NetworkTriggerTest {
 protected:
  TwoClientsAndATrigger() {
    server = StartServer();
    a = StartClient(server, "a");
    b = StartClient(server, "b");
    gate = Spawn(server, triggerTemplate)->GetComponent<RecordingTrigger>();
    // The spawn has to reach both clients before their copies can be looked up. A peer has its own
    // object for the volume, and the shared netId is the link between them.
    StepFrames(3);
    gateOnA = a.Get<RecordingTrigger>(gate->netId());
    gateOnB = b.Get<RecordingTrigger>(gate->netId());
    playerA = a.LocalCommands()->netId();
    playerB = b.LocalCommands()->netId();
  }
  // Enough frames for a command to go up to the server and for the resulting client calls to come
  // back down. Checks on another peer's state belong after this.
  void Settle() { StepFrames(3); }
  // Builds the text RecordingTrigger writes on the server, so Line("server enter", 7) gives
  // "server enter 7".
  std::string Line(const char* what, std::uint32_t player) const {
    return std::string(what) + " " + std::to_string(player);
  }

  Peer server;
  Peer a;
  Peer b;
  RecordingTrigger* gate = nullptr;
  RecordingTrigger* gateOnA = nullptr;
  RecordingTrigger* gateOnB = nullptr;
  std::uint32_t playerA = 0;
  std::uint32_t playerB = 0;
};

TEST_F(TwoClientsAndATrigger, AnEntryIsToldToEveryClientBeforeTheServerHandlerRunsWithThePlayerWhoMoved) {
  ASSERT_NE(gateOnA, nullptr);
  ASSERT_NE(gateOnB, nullptr);
  gateOnA->OnTriggerEnter(*bodyCollider);
  Settle();
  // The whole log of the dedicated server is compared, so this also shows that it ran no client
  // handler.
  EXPECT_EQ(LinesOf("server"), std::vector<std::string>{Line("server enter", playerA)});
  for (const char* client : {"a", "b"}) {
    // The mover's own client gets the same two lines as the onlooker, and the client handler ran
    // once on it, not a second time for the local contact.
    EXPECT_EQ(LinesOf(client), (std::vector<std::string>{"client enter", "handled"})) << client;
  }
  EXPECT_EQ(gate->ServerEntries(), 1);
  EXPECT_EQ(gate->ServerEntriesOf(*server.Find(playerA)), 1);
  // The server counts per player and in total, so A's entry must leave B's count at zero.
  EXPECT_EQ(gate->ServerEntriesOf(*server.Find(playerB)), 0);
  // A client's count is for the volume, not for a player: B's copy goes to 1 although only A
  // moved.
  EXPECT_EQ(gateOnB->ClientEntries(), 1);

  calls().clear();
  gateOnA->OnTriggerExit(*bodyCollider);
  Settle();
  EXPECT_EQ(LinesOf("server"), std::vector<std::string>{Line("server exit", playerA)});
  EXPECT_EQ(LinesOf("b"), (std::vector<std::string>{"client exit", "handled"}));
  EXPECT_EQ(gate->ServerEntries(), 0);
  EXPECT_EQ(gateOnA->ClientEntries(), 0);
  // An honest entry and exit must not touch the refusal path, which would log a warning.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused"), 0);
}

TEST_F(TwoClientsAndATrigger, APlayerWhoLeavesTheMatchLeavesTheVolumesItWasIn) {
  gateOnA->OnTriggerEnter(*bodyCollider);
  gateOnB->OnTriggerEnter(*bodyCollider);
  Settle();
  ASSERT_EQ(gate->ServerEntries(), 2);
  calls().clear();
  // A sends no exit command here. The server has to take the player out of the volume itself when
  // the connection ends.
  a.manager->StopClient();
  Settle();
  EXPECT_EQ(server.Find(playerA), nullptr) << "the server kept the player's object";
  EXPECT_EQ(gate->ServerEntries(), 1);
  EXPECT_EQ(gate->ServerEntriesOf(*server.Find(playerB)), 1);
  // The line carries A's netId, so the exit handler was run while the player's identity still had
  // it.
  EXPECT_EQ(LinesOf("server"), std::vector<std::string>{Line("server exit", playerA)});
  EXPECT_EQ(LinesOf("b"), (std::vector<std::string>{"client exit", "handled"}));
  // B's copy had counted both entries and drops from 2 to 1, so the exit made on the server
  // reaches the remaining clients like an ordinary one.
  EXPECT_EQ(gateOnB->ClientEntries(), 1);
}

TEST_F(TwoClientsAndATrigger, TheFirstEntryOnAClientReportsMoveTriggerOnceAndEveryEntryIsSent) {
  // The scene name becomes the first part of the report's "name" parameter, followed by a space
  // and the name of the client's trigger object.
  MatchSelection::CurrentScene = "TestLevel";
  gateOnA->OnTriggerEnter(*bodyCollider);
  gateOnA->OnTriggerEnter(*bodyCollider);
  Settle();
  // Has to be an ASSERT: the search below dereferences its result, which would be the end iterator
  // if there were no report.
  ASSERT_EQ(MoveTriggerReports(), 1);
  auto report = std::find_if(first->events().begin(), first->events().end(),
                             [](const auto& event) { return event.name == "MoveTrigger"; });
  EXPECT_EQ(std::get<std::string>(report->parameters.at("name")), "TestLevel " + gateOnA->gameObject()->name());
  // Only the analytics report is limited to the first entry. Both entries reach the server, and
  // one player's entries add up instead of being merged.
  EXPECT_EQ(gate->ServerEntriesOf(*server.Find(playerA)), 2);
  EXPECT_EQ(LinesOf("server").size(), 2u);
  // The other client reports its own first entry.
  gateOnB->OnTriggerEnter(*bodyCollider);
  Settle();
  EXPECT_EQ(MoveTriggerReports(), 2);
  // Two entries of A and one of B.
  EXPECT_EQ(gate->ServerEntries(), 3);
  // Two entries of one player take two exits; a third is refused.
  for (int i = 0; i < 3; ++i) gateOnA->OnTriggerExit(*bodyCollider);
  Settle();
  EXPECT_EQ(gate->ServerEntriesOf(*server.Find(playerA)), 0);
  // A's count goes 2, 1, 0 and its third exit changes nothing, so the one entry left in the total
  // is B's. An exit taken from the total without a check of the player would have given 0.
  EXPECT_EQ(gate->ServerEntries(), 1);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused: the player has not entered the trigger"), 1);
}

TEST_F(TwoClientsAndATrigger, HostileTriggerCommandsAreRefusedWithOneLineEachAndChangeNothing) {
  // Player A stands in the volume; every case below comes from B's client.
  gateOnA->OnTriggerEnter(*bodyCollider);
  engine::NetworkIdentity* prop = Spawn(server, propTemplate);
  auto* closed = Spawn(server, triggerTemplate)->GetComponent<RecordingTrigger>();
  Settle();
  // Switched off on the server's copy only, and after the spawn has settled, so B still has an
  // object with which to name the volume.
  closed->SetEnabled(false);  // a volume the level switched off
  engine::NetworkIdentity* propOnB = b.Find(prop->netId());
  engine::NetworkIdentity* closedOnB = b.Find(closed->netId());
  engine::NetworkIdentity* gateIdOnB = b.Find(gate->netId());
  NetworkCommands* mine = b.LocalCommands();
  // B's own copy of A's player object. It supplies the component index for forged messages and
  // serves as a target that is networked but is no trigger.
  NetworkCommands* aOnB = b.Get<NetworkCommands>(playerA);
  ASSERT_NE(aOnB, nullptr);
  // The server's end of B's connection, needed because the verified flag the server checks is kept
  // there.
  engine::NetworkConnection* bOnServer = server.Find(playerB)->connectionToClient();

  // A modified client writes the command message itself: any object, any argument.
  auto forge = [&](const char* command, std::uint32_t objectNetId, std::uint32_t argumentNetId) {
    // The fields must be written in this order: hash of the command name, netId of the object,
    // index of the component on that object, then the command's own argument. The normal Cmd
    // methods take an identity pointer, so they could not name an id that has no object on this
    // client.
    engine::NetworkWriter message;
    message.WritePackedUInt32(engine::CallHash(command));
    message.WritePackedUInt32(objectNetId);
    // The index is read from A's object but is also right for B's, because both players come from
    // one template and have their components in the same order.
    message.WritePackedUInt32(static_cast<std::uint32_t>(aOnB->netIdentity()->IndexOf(aOnB)));
    message.WritePackedUInt32(argumentNetId);
    b.manager->client()->connection()->Send(engine::MessageType::Command, message.data());
  };
  // One refused command: a label for the trace, the action that sends it, the warning expected
  // from it, and a clean-up step for cases that alter shared state.
  struct Case {
    const char* what;
    std::function<void()> send;
    const char* line;
    // Runs after Settle, not straight after the send, because the server judges the command only
    // once it arrives and the altered state must still hold then. It does nothing by default.
    std::function<void()> after = [] {};
  };
  const Case cases[] = {
      {"an exit without an entry", [&] { mine->CmdExitNetworkTrigger(gateIdOnB); },
       "refused: the player has not entered the trigger"},
      {"no trigger named", [&] { mine->CmdEnterNetworkTrigger(nullptr); }, "CmdEnterNetworkTrigger id is null"},
      {"no trigger named, exit", [&] { mine->CmdExitNetworkTrigger(nullptr); }, "CmdExitNetworkTrigger id is null"},
      {"an id the server does not know", [&] { forge("CmdEnterNetworkTrigger", playerB, 9999); },
       "CmdEnterNetworkTrigger id is null"},
      {"an object that is no trigger", [&] { mine->CmdEnterNetworkTrigger(propOnB); },
       "CmdEnterNetworkTrigger trigger is null"},
      {"a player object", [&] { mine->CmdExitNetworkTrigger(aOnB->netIdentity()); },
       "CmdExitNetworkTrigger trigger is null"},
      {"a volume that is switched off", [&] { mine->CmdEnterNetworkTrigger(closedOnB); },
       "refused: the trigger is not active"},
      {"sent on another player's commands", [&] { forge("CmdExitNetworkTrigger", playerA, gate->netId()); },
       "dropped: the connection does not own the object"},
      {"from a player the launcher has not verified",
       [&] {
         // Only the role is put back afterwards; the connection's verified flag stays false. A
         // case added below this one would therefore send from an unverified connection.
         Role::SetProcess(Role::Process::DedicatedServer);
         bOnServer->verified = false;
         mine->CmdEnterNetworkTrigger(gateIdOnB);
       },
       "refused: the sender is not a verified player", [] { Role::Reset(); }},
  };
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls().clear();
    // Cleared for each case, since the checks below count the log lines of this one command.
    logs().Clear();
    c.send();
    Settle();
    c.after();
    EXPECT_EQ(logs().Count(engine::LogType::Warning, c.line), 1);
    EXPECT_EQ(logs().entries().size(), 1u) << "one line, and no other";
    // Neither a server handler nor a client call may have run. The streamed front() is evaluated
    // only when the check fails, so it is not reached with an empty list.
    EXPECT_TRUE(calls().empty()) << calls().front();
    // The single entry is A's from the start of the test. It is the baseline for all cases: a
    // wrongly accepted entry would raise it and a wrongly accepted exit could lower it.
    EXPECT_EQ(gate->ServerEntries(), 1);
    EXPECT_EQ(gate->ServerEntriesOf(*server.Find(playerA)), 1);
    EXPECT_EQ(closed->ServerEntries(), 0);
  }
}

TEST_F(TwoClientsAndATrigger, ASendersRefusalsAreRateLimitedAndAnHonestPlayerStillPlays) {
  logs().Clear();
  engine::NetworkIdentity* gateIdOnB = b.Find(gate->netId());
  for (int i = 0; i < 50; ++i) b.LocalCommands()->CmdExitNetworkTrigger(gateIdOnB);
  Settle();
  // Of the 50 refused exits, 10 are logged one by one; the other 40 are covered by the single line
  // about lines not logged.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused: the player has not entered the trigger"), 10);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "are not logged this second"), 1);
  EXPECT_EQ(gate->ServerEntries(), 0);
  // Uses A while B's refusals are being muted, to show that the limit on one sender does not hold
  // back another player's commands.
  gateOnA->OnTriggerEnter(*bodyCollider);
  Settle();
  EXPECT_EQ(gate->ServerEntriesOf(*server.Find(playerA)), 1);
}

TEST_F(TwoClientsAndATrigger, AClientThatJoinedLateCountsAnExitWithoutItsEntryAsNoLowerThanZero) {
  gateOnA->OnTriggerEnter(*bodyCollider);
  Settle();
  Peer late = StartClient(server, "late");
  StepFrames(3);
  auto* gateOnLate = late.Get<RecordingTrigger>(gate->netId());
  ASSERT_NE(gateOnLate, nullptr);
  // Entries made before a client joined are not sent to it, so its count starts at 0 while the
  // server's is 1.
  EXPECT_EQ(gateOnLate->ClientEntries(), 0);
  gateOnA->OnTriggerExit(*bodyCollider);
  Settle();
  EXPECT_EQ(LinesOf("late"), (std::vector<std::string>{"client exit", "handled"}));
  // The handler ran, yet the count stayed at 0 instead of going to -1.
  EXPECT_EQ(gateOnLate->ClientEntries(), 0);
  gateOnA->OnTriggerEnter(*bodyCollider);
  Settle();
  // This is where a negative count would show: from -1 the new entry would give 0, not 1.
  EXPECT_EQ(gateOnLate->ClientEntries(), 1);
}

TEST_F(TwoClientsAndATrigger, ReportsGoNowhereOnTheServerAndFailLoudlyWithoutASender) {
  // Called on the server's own copy. Only clients report contacts, so neither a handler nor an
  // analytics event may follow.
  gate->OnTriggerEnter(*bodyCollider);  // the dedicated server's own physics
  gate->OnTriggerExit(*bodyCollider);
  Settle();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(MoveTriggerReports(), 0);

  // The hook is static and shared by all peers, so it is kept here and put back right after the
  // one call that needs it empty; the rest of this test and later tests rely on it.
  NetworkTrigger::Sender hooked = NetworkTrigger::SendToServer;
  ASSERT_NE(hooked, nullptr) << "the game's network objects fill the hook in as the program starts";
  NetworkTrigger::SendToServer = nullptr;
  gateOnA->OnTriggerEnter(*bodyCollider);
  NetworkTrigger::SendToServer = hooked;
  Settle();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "nothing sends trigger reports to the server"));
  // The client handler did not run either: a client waits for the server's call and does not act
  // on its own contact.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(gate->ServerEntries(), 0);

  // Without its own player a client reports nothing, not even through another client's.
  engine::DestroyImmediate(a.LocalCommands());
  // B's commands still exist in this process, so the report must fail for want of A's own player
  // and not be sent as B's.
  gateOnA->OnTriggerEnter(*bodyCollider);
  Settle();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "LocalPlayer not found in NetworkCommands"));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(gate->ServerEntries(), 0);
}

TEST_F(NetworkTriggerTest, OnAHostAnEntryRunsAtOnceWithTheClientHandlerFirst) {
  Peer host = MakePeer("host");
  ASSERT_NE(host.manager->StartHost(), nullptr);
  auto* gate = Spawn(host, triggerTemplate)->GetComponent<RecordingTrigger>();
  StartClient(host, "remote");
  StepFrames(3);
  std::uint32_t hostPlayer = NetworkCommands::LocalPlayer()->netId();
  gate->OnTriggerEnter(*bodyCollider);
  // No frame has been stepped since the entry, so on a host the command, both handlers and the
  // handler's own client call all ran inside OnTriggerEnter.
  EXPECT_EQ(LinesOf("host"),
            (std::vector<std::string>{"client enter", "server enter " + std::to_string(hostPlayer), "handled"}));
  StepFrames(3);
  // The remote client has its copy of the calls only after some frames, but in the same order.
  EXPECT_EQ(LinesOf("remote"), (std::vector<std::string>{"client enter", "handled"}));
  EXPECT_EQ(gate->ServerEntries(), 1);
  EXPECT_EQ(gate->ClientEntries(), 1);
}

// --- The server's one-shot scene event ---

TEST_F(NetworkTriggerTest, PresentClientsRunEachFiringOnlyWithMultipleActivationAndLateJoinersCatchUpOnce) {
  // Expected run counts, read in the order of the fields: after two firings, after a late client
  // joins, and after a third firing.
  struct Case {
    bool multiple;
    int presentAfterTwo;
    int lateAfterJoin;
    int presentAfterThree;
    int lateAfterThree;
  };
  // With multiple activation the present client runs 2 times and then 3, while the late one runs
  // once on joining and then a second time. With one activation each client stays at 1, whether it
  // saw the firings or caught up.
  for (const Case& c : {Case{true, 2, 1, 3, 2}, Case{false, 1, 1, 1, 1}}) {
    SCOPED_TRACE(c.multiple ? "multiple activation" : "one activation");
    calls().clear();
    Peer server = StartServer();
    Peer present = StartClient(server, "present");
    auto* runner = Spawn(server, runnerTemplate)->GetComponent<TriggerRunnerFromServer>();
    StepFrames(3);
    auto* onPresent = present.Get<TriggerRunnerFromServer>(runner->netId());
    ASSERT_NE(onPresent, nullptr);
    // The test sets the flag on each copy by hand, since the change on the server's runner is not
    // relied on to reach the clients.
    onPresent->MultipleActivation = c.multiple;  // set in the scene, on every peer alike
    runner->MultipleActivation = c.multiple;
    runner->ActivateFromServer();
    runner->ActivateFromServer();
    StepFrames(3);
    EXPECT_EQ(LinesOf("present").size(), static_cast<std::size_t>(c.presentAfterTwo));
    Peer late = StartClient(server, "late");
    StepFrames(3);
    EXPECT_EQ(LinesOf("late").size(), static_cast<std::size_t>(c.lateAfterJoin));
    // The late client's copy did not exist earlier, so its catch-up ran with the template's value;
    // the flag has to be set before the third firing.
    late.Get<TriggerRunnerFromServer>(runner->netId())->MultipleActivation = c.multiple;
    runner->ActivateFromServer();
    StepFrames(3);
    EXPECT_EQ(LinesOf("present").size(), static_cast<std::size_t>(c.presentAfterThree));
    EXPECT_EQ(LinesOf("late").size(), static_cast<std::size_t>(c.lateAfterThree));
    EXPECT_TRUE(LinesOf("server").empty()) << "a dedicated server runs nothing without RunInServerToo";
    // The next round starts peers with the same names in the same test, so these have to be gone
    // first; clients leave before their server stops.
    late.manager->StopClient();
    present.manager->StopClient();
    server.manager->StopServer();
    StepFrames(2);
  }
}

TEST_F(NetworkTriggerTest, ADedicatedServerRunsTheActionsOnlyWhenToldAndAHostRunsThemOnceAsAClient) {
  Peer server = StartServer();
  auto* runner = Spawn(server, runnerTemplate)->GetComponent<TriggerRunnerFromServer>();
  runner->RunInServerToo = true;
  runner->ActivateFromServer();
  // No frame is stepped, so the server runs its actions within ActivateFromServer itself.
  EXPECT_EQ(LinesOf("server").size(), 1u);
  EXPECT_TRUE(runner->IsActivated());
  server.manager->StopServer();

  Peer host = MakePeer("host");
  ASSERT_NE(host.manager->StartHost(), nullptr);
  auto* hosted = Spawn(host, runnerTemplate)->GetComponent<TriggerRunnerFromServer>();
  hosted->RunInServerToo = true;
  // Two firings and RunInServerToo give three chances of a surplus run on the host. Exactly one
  // line shows that the second firing is ignored and that the host does not run the actions again
  // in its server role.
  hosted->MultipleActivation = false;
  hosted->ActivateFromServer();
  hosted->ActivateFromServer();
  StepFrames(3);
  EXPECT_EQ(LinesOf("host").size(), 1u);
}

TEST_F(NetworkTriggerTest, AClientCannotFireTheServersEvent) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  auto* runner = Spawn(server, runnerTemplate)->GetComponent<TriggerRunnerFromServer>();
  StepFrames(3);
  auto* onClient = client.Get<TriggerRunnerFromServer>(runner->netId());
  ASSERT_NE(onClient, nullptr);
  // Called on the client's copy, it must log an error and stop there: no actions run on the
  // client, and the server's runner stays unactivated.
  onClient->ActivateFromServer();
  StepFrames(3);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "ActivateFromServer runs on the server only"));
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(runner->IsActivated());
}

}  // namespace
