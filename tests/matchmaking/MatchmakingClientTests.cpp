/*
 * Runs the matchmaking client against a small HTTP server in the same process and checks what it
 * sends, how it reads replies, what it keeps as the last match and what it logs. A test sets the
 * reply with Answer, awaits a client call and then reads the recorded requests with seen(). The
 * server answers on threads of its own, so the reply and the records are shared under one mutex.
 * The fixture points the client's configuration at that server and supplies a player whose id has
 * a space, so that the addresses show the encoding.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "matchmaking/Matchmaking.h"
#include "matchmaking/MatchmakingConfig.h"
#include "platform/core/GameObject.h"
#include "platform/services/Backend.h"
#include "platform/services/RecordingBackendTransport.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TestLauncher.h"

using engine::Task;

namespace {

// The log test searches for this exact text, so the replies and that search must share the
// constant.
const char* kAccessKey = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
// Has to parse as a Guid, since the tests dereference the parse result unchecked, and stays in
// lower case because the join address is compared with this spelling.
const char* kMatchId = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

// Builds a full match reply around the given flags. The scene is pasted in without escaping, so a
// quote or backslash in it would break the JSON.
std::string Reply(int result, const std::string& scene = "LVL_CITY") {
  return std::string(R"({"MatchPublicInfo":{"MatchPublicID":")") + kMatchId +
         R"(","Address":{"Host":"127.0.0.1","Port":10001},"Scene":")" + scene +
         R"(","GameMode":"Boss","Arrangement":"Default","Scenario":"2"},)" + R"("ClientInfo":{"AccessKey":")" +
         kAccessKey + R"(","ClientID":"player 1"},"MessageResult":)" + std::to_string(result) +
         R"(,"TextMessage":"hello"})";
}

class TestPlayer : public EmptyPlayerDataConroller {
 public:
  // The space is deliberate: it has to arrive as %20, which gives the "/mm/player%201/" in the
  // expected targets.
  std::string ID() const override { return "player 1"; }
};

// The matchmaking service's stand-in: records each request and answers with the set reply.
class Service {
 public:
  struct Seen {
    std::string method;
    std::string target;  // as sent, before any decoding
    std::string body;
    std::string contentType;
    std::optional<std::string> ticket;  // the session header, when sent
  };

  // Handlers and port are set before the thread starts, so base() is usable as soon as the
  // constructor returns.
  Service() {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      // Held for the whole handler, so one request is recorded and answered without an Answer or
      // Clear slipping in between.
      std::lock_guard lock(_mutex);
      std::optional<std::string> ticket;
      // Asks for the header first because reading an absent one gives an empty string, which would
      // pass for a ticket that was sent empty.
      if (request.has_header(kMatchmakingSessionHeader)) ticket = request.get_header_value(kMatchmakingSessionHeader);
      _seen.push_back(
          {request.method, request.target, request.body, request.get_header_value("Content-Type"), std::move(ticket)});
      response.status = _status;
      response.set_content(_body, "application/json");
    };
    // The pattern takes any path, so a wrong address is still recorded and shows up in a test's
    // comparison instead of as a 404.
    _server.Get(".*", handle);
    _server.Post(".*", handle);
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // Waits until the server is running, so that requests and the destructor's stop meet a live
    // loop; the deadline keeps a failed start from hanging here.
    const testsupport::Deadline deadline;
    while (!_server.is_running() && !deadline.passed()) std::this_thread::yield();
  }
  // stop() makes the listening call return, which join() waits for. The thread uses _server, so it
  // must end before the members are destroyed.
  ~Service() {
    _server.stop();
    _thread.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/mm/"; }
  // The reply stays in force for later requests until the next Answer; Clear does not touch it.
  void Answer(int status, std::string body) {
    std::lock_guard lock(_mutex);
    _status = status;
    _body = std::move(body);
  }
  // Returns a copy, so the caller can read it after the lock is released while the server goes on
  // recording.
  std::vector<Seen> seen() {
    std::lock_guard lock(_mutex);
    return _seen;
  }
  void Clear() {
    std::lock_guard lock(_mutex);
    _seen.clear();
  }

 private:
  httplib::Server _server;
  std::thread _thread;
  // Written before the thread exists and only read afterwards, so it needs no lock.
  int _port = 0;
  // Guards _seen, _status and _body.
  std::mutex _mutex;
  std::vector<Seen> _seen;
  int _status = 200;
  std::string _body;
};

class MatchmakingClientTest : public testsupport::EngineTest {
 protected:
  // The members are built before this body runs, so _service already has its port when base() is
  // read.
  MatchmakingClientTest() {
    engine::GameObject::Create("player")->AddComponent<TestPlayer>();
    _config = engine::GameObject::Create("matchmaking")->AddComponent<MatchmakingConfig>();
    _config->MatchmakingHost = _service.base();
  }

  // Makes the last match known: a successful reply of a join.
  void JoinKnownMatch() {
    // A failed assertion here leaves only this helper, not the test that called it. The final
    // Clear drops the join, so callers count just their own requests.
    _service.Answer(200, Reply(MatchConnectionInfo::Success));
    ASSERT_TRUE(AwaitValue(Matchmaking::JoinGame(*engine::Guid::Parse(kMatchId))).IsSuccess());
    ASSERT_EQ(Matchmaking::LastMatch().MatchPublicID, kMatchId);
    _service.Clear();
  }

  Service _service;
  MatchmakingConfig* _config = nullptr;
};

TEST_F(MatchmakingClientTest, EachOperationAsksItsPathWithEveryPieceEncoded) {
  struct Case {
    const char* name;
    // Holds the call and not a running task, so the request is made in its own round of the loop,
    // after Clear.
    std::function<Task<MatchConnectionInfo>()> start;
    const char* target;
  };
  // The targets are compared as sent, including the "?" or "&" left at the end when there are no
  // scenes. In "A&s=B C" the "&" becomes %26, "=" becomes %3D and the space %20, so the service
  // reads one scene and not two.
  const Case cases[] = {
      {"two scenes",
       [] {
         return Matchmaking::StartGame(std::vector<std::string>{"LVL_CITY", "LVL_SWAMP"});
       },
       "/mm/player%201/startgame?s=LVL_CITY&s=LVL_SWAMP"},
      {"no scene", [] { return Matchmaking::StartGame(std::vector<std::string>{}); }, "/mm/player%201/startgame?"},
      {"a scene that would add items", [] { return Matchmaking::StartGame(std::vector<std::string>{"A&s=B C"}); },
       "/mm/player%201/startgame?s=A%26s%3DB%20C"},
      {"party without scenes", [] { return Matchmaking::StartPartyGame({}, "party/7&x", 3); },
       "/mm/player%201/startpartygame?partyID=party%2F7%26x&partySize=3&"},
      {"party with scenes",
       [] {
         return Matchmaking::StartPartyGame({"A", "B"}, "p", 2);
       },
       "/mm/player%201/startpartygame?partyID=p&partySize=2&s=A&s=B"},
      {"join", [] { return Matchmaking::JoinGame(*engine::Guid::Parse(kMatchId)); },
       "/mm/player%201/joingame/6f9619ff-8b86-d011-b42d-00c04fc964ff"},
  };
  _service.Answer(200, Reply(MatchConnectionInfo::Success));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _service.Clear();
    EXPECT_TRUE(AwaitValue(c.start()).IsSuccess());
    auto seen = _service.seen();
    // Fatal, because the next lines index seen[0].
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, c.target);
  }
}

TEST_F(MatchmakingClientTest, AMatchRequestPostsItsJson) {
  // Two flags are joined to show that IsSuccess looks for the Success flag among others and does
  // not need it alone.
  _service.Answer(200, Reply(MatchConnectionInfo::Success | MatchConnectionInfo::CretedNewMatch));
  MatchmakingRequest request;
  request.ClientName = "Ann";
  request.SortedMatchRequest = {{"LVL_CITY", "Boss", "Default", "2"}};
  MatchConnectionInfo info = AwaitValue(Matchmaking::StartGame(request));
  auto seen = _service.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/mm/player%201/request?");
  EXPECT_EQ(seen[0].contentType, "application/json; charset=utf-8");
  // Compares with the serialiser's own output, so this checks that the request is sent unchanged,
  // not what its JSON looks like.
  EXPECT_EQ(seen[0].body, ToJson(request));
  EXPECT_TRUE(info.IsSuccess());
  EXPECT_EQ(info.ClientInfo.AccessKey, kAccessKey);
  EXPECT_EQ(info.MatchPublicInfo.Address, (MatchAddress{"127.0.0.1", 10001}));
  EXPECT_EQ(Matchmaking::LastMatch().Scene, "LVL_CITY");
}

TEST_F(MatchmakingClientTest, RepliesThatAreNoMatchBecomeServerNotFoundAndKeepTheLastMatch) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  // Each row has one fault. The first carries a good body, so the status alone must reject it; the
  // last is well-formed with status 200, so only its scene can be the reason.
  const Case cases[] = {
      {"an error status", 500, Reply(MatchConnectionInfo::Success)},
      {"an empty reply", 200, ""},
      {"no JSON", 200, "<html>"},
      {"a JSON null", 200, "null"},
      {"a level name that is no configuration key", 200, Reply(MatchConnectionInfo::Success, "../../etc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the known match afresh for each row, so a row that overwrote it cannot affect the next.
    JoinKnownMatch();
    _service.Answer(c.status, c.body);
    MatchConnectionInfo info = AwaitValue(Matchmaking::StartGame(std::vector<std::string>{"LVL_SWAMP"}));
    EXPECT_EQ(info.MessageResult, MatchConnectionInfo::ServerNotFound);
    EXPECT_TRUE(info.HasError());
    EXPECT_EQ(Matchmaking::LastMatch().MatchPublicID, kMatchId);
    EXPECT_EQ(Matchmaking::LastMatch().Scene, "LVL_CITY");
  }
}

// Being readable and being successful are separate: a reply without the Success flag keeps its own
// flags, where an unreadable one turns into ServerNotFound.
TEST_F(MatchmakingClientTest, AReplyWithoutSuccessIsAnErrorThoughItNamesAMatch) {
  _service.Answer(200, Reply(MatchConnectionInfo::CretedNewMatch | MatchConnectionInfo::JoinedTheMatch, "LVL_B"));
  MatchConnectionInfo info = AwaitValue(Matchmaking::StartGame(std::vector<std::string>{"LVL_B"}));
  EXPECT_TRUE(info.HasError());
  EXPECT_EQ(info.MessageResult, MatchConnectionInfo::CretedNewMatch | MatchConnectionInfo::JoinedTheMatch);
  EXPECT_EQ(Matchmaking::LastMatch().Scene, "LVL_B");  // the reply was read, so it is the last match
}

TEST_F(MatchmakingClientTest, TheLogNamesAddressFlagsAndMatchButNeverTheAccessKey) {
  _service.Answer(200, Reply(MatchConnectionInfo::Success | MatchConnectionInfo::JoinedTheMatch));
  MatchmakingRequest request;
  request.SortedMatchRequest = {{"LVL_CITY", "Boss", "Default", "2"}};
  AwaitValue(Matchmaking::StartGame(request));
  AwaitValue(Matchmaking::JoinGame(*engine::Guid::Parse(kMatchId)));
  // Replies the parser stops at, just after or at the key.
  for (std::string broken : {R"({"ClientInfo":{"AccessKey":")" + std::string(kAccessKey) + R"("x})",
                             R"({"ClientInfo":{"AccessKey":)" + std::string(kAccessKey) + "}}",
                             R"({"ClientInfo":{"AccessKey":")" + std::string(kAccessKey) + R"(","ClientID":7}})"}) {
    // The first reply has a stray x after the key's closing quote, the second leaves the key
    // unquoted, and the third is valid JSON whose ClientID is a number. An error message quoting
    // the text around such a spot would carry the key into the log.
    _service.Answer(200, broken);
    EXPECT_EQ(AwaitValue(Matchmaking::JoinGame(*engine::Guid::Parse(kMatchId))).MessageResult,
              MatchConnectionInfo::ServerNotFound);
  }
  bool address = false;
  bool flags = false;
  // The key must be absent from every line, while the address and the flags need to turn up in
  // just one; the flags and the match id must share that line.
  for (const std::string& line : logs().messages()) {
    EXPECT_EQ(line.find(kAccessKey), std::string::npos) << line;
    address = address || line.find(_service.base() + "player%201/request?") != std::string::npos;
    flags = flags ||
            (line.find("Success, JoinedTheMatch") != std::string::npos && line.find(kMatchId) != std::string::npos);
  }
  EXPECT_TRUE(address);
  EXPECT_TRUE(flags);
}

TEST_F(MatchmakingClientTest, LobbyStatePostsProgressForTheLastMatch) {
  // LobbyState takes no match id; it uses the last match, so one has to be known first.
  JoinKnownMatch();
  _service.Answer(200, R"({"Players":[{"Name":"Ann","Ready":true}],"State":3,"CurrentTime":4})");
  std::optional<MatchLobbyInfo> lobby = AwaitValue(Matchmaking::LobbyState(0.5f, true));
  ASSERT_TRUE(lobby);
  EXPECT_EQ(lobby->State, MatchLobbyInfo::Play);
  ASSERT_EQ(lobby->Players.size(), 1u);
  EXPECT_EQ(lobby->Players[0].Name, "Ann");
  auto seen = _service.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, std::string("/mm/player%201/state/") + kMatchId);
  // 0.5 is exact in binary, so its text form is certain.
  EXPECT_EQ(seen[0].body, R"({"Progress":0.5,"Ready":true})");

  // One reply fails by its status though its body is an object, the other by being an array though
  // its status is 200. Both give no value and leave the last match alone.
  for (auto [status, body] : {std::pair{503, std::string("{}")}, std::pair{200, std::string("[1]")}}) {
    _service.Answer(status, body);
    EXPECT_FALSE(AwaitValue(Matchmaking::LobbyState(1.f, false)));
  }
  EXPECT_EQ(Matchmaking::LastMatch().MatchPublicID, kMatchId);
}

TEST_F(MatchmakingClientTest, PingIsTrueOnlyWhenAnAnswerArrives) {
  // Shortened so that the ping to the silent service below gives up soon.
  _config->PingTimeout = 0.3f;
  _service.Answer(200, "");
  EXPECT_TRUE(AwaitValue(Matchmaking::Ping()));
  _service.Answer(404, "");
  EXPECT_TRUE(AwaitValue(Matchmaking::Ping()));
  // The number of requests is left open; only the last one's address matters.
  auto seen = _service.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().target, "/mm/");  // the base address, without the player id

  // With no listener the connection itself fails, whereas the silent service further down accepts
  // it and lets the timeout decide.
  _config->MatchmakingHost = "http://127.0.0.1:" + std::to_string(launchertest::TestLauncher::ClosedPort()) + "/";
  EXPECT_FALSE(AwaitValue(Matchmaking::Ping()));

  // A service that takes the connection and never answers.
  launchertest::TestLauncher silent([](launchertest::TestLauncher::Peer& peer) { peer.Stall(); });
  _config->MatchmakingHost = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  EXPECT_FALSE(AwaitValue(Matchmaking::Ping()));
}

// Covers both ways to lack an address: a configuration with an empty host, and no configuration
// object at all.
TEST_F(MatchmakingClientTest, WithoutABaseAddressRequestsFailAsServerNotFound) {
  _config->MatchmakingHost.clear();
  EXPECT_EQ(AwaitValue(Matchmaking::StartGame(std::vector<std::string>{"A"})).MessageResult,
            MatchConnectionInfo::ServerNotFound);
  EXPECT_FALSE(AwaitValue(Matchmaking::Ping()));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "MatchmakingConfig error"));

  engine::DestroyImmediate(_config->gameObject());
  _config = nullptr;
  EXPECT_EQ(AwaitValue(Matchmaking::StartGame(MatchmakingRequest{})).MessageResult,
            MatchConnectionInfo::ServerNotFound);
  EXPECT_FALSE(AwaitValue(Matchmaking::LobbyState(0.f, false)));
  // Nothing was sent in either half, so the failures came from the client itself and not from a
  // reply.
  EXPECT_TRUE(_service.seen().empty());
}

TEST(MatchmakingOfflineTest, TheFallbackClearsTheLastMatchBeforePlaying) {
  // Both clearing calls and the play callback append to one list, so a single comparison fixes
  // their order.
  struct Recorder : MatchStartState {
    std::vector<std::string> calls;
    void ClearMatchAddress() override { calls.push_back("address"); }
    void ClearClientSideInfo() override { calls.push_back("client info"); }
  } state;
  Matchmaking::PlayOfflineAfterFailedStart(state, [&] { state.calls.push_back("play"); });
  EXPECT_EQ(state.calls, (std::vector<std::string>{"address", "client info", "play"}));
}

}  // namespace

// The service learns from the session ticket that the player id in the address is the sender's:
// every request but the ping carries it while the backend client has a session, and none
// without one.
TEST_F(MatchmakingClientTest, RequestsCarryTheSessionTicketOnlyWhileThereIsASession) {
  const std::string ticket = "ticket-of-player-1";
  auto transport = std::make_shared<engine::RecordingBackendTransport>();
  engine::Backend::Install(transport);
  // A destructor resets the backend even when a failed assertion returns early, so the session
  // cannot reach the next test.
  struct Reset {
    ~Reset() { engine::Backend::Reset(); }
  } reset;
  // Sends one request of each kind and returns what arrived. The ping must stay last, since the
  // checks below tell it apart by position, and LobbyState relies on the match set by the calls
  // before it.
  auto requests = [this] {
    _service.Clear();
    _service.Answer(200, Reply(MatchConnectionInfo::Success));
    MatchmakingRequest request;
    request.SortedMatchRequest = {{"LVL_CITY", "Boss", "Default", "2"}};
    AwaitValue(Matchmaking::StartGame(std::vector<std::string>{"LVL_CITY"}));
    AwaitValue(Matchmaking::StartGame(request));
    AwaitValue(Matchmaking::StartPartyGame({"LVL_CITY"}, "p", 2));
    AwaitValue(Matchmaking::JoinGame(*engine::Guid::Parse(kMatchId)));
    AwaitValue(Matchmaking::LobbyState(0.5f, true));
    AwaitValue(Matchmaking::Ping());
    return _service.seen();
  };

  for (const Service::Seen& seen : requests()) {
    EXPECT_EQ(seen.ticket, std::nullopt) << seen.target;
  }

  // Queued before the login is made, so the transport has a result to give it.
  transport->EnqueueResult(engine::BackendOperation::LoginWithCustomId,
                           engine::LoginResult{.playerId = "player 1", .sessionTicket = ticket});
  ASSERT_TRUE(AwaitValue(engine::Backend::Client().LoginWithCustomId({.customId = "device"})).ok());
  std::vector<Service::Seen> seen = requests();
  ASSERT_EQ(seen.size(), 6u);
  // i + 1 < 6 covers indexes 0 to 4, the five requests that name the player, and leaves out the
  // ping at 5.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i].ticket, ticket) << seen[i].target;
  EXPECT_EQ(seen.back().target, "/mm/");
  EXPECT_EQ(seen.back().ticket, std::nullopt);  // the ping says nothing of the player
  for (const std::string& message : logs().messages()) EXPECT_EQ(message.find(ticket), std::string::npos) << message;

  // The same calls again without a session show that the ticket is not kept from the earlier
  // round.
  engine::Backend::Client().ForgetSession();
  for (const Service::Seen& after : requests()) EXPECT_EQ(after.ticket, std::nullopt) << after.target;
}
