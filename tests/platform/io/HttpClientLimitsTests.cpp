// The HTTP client's limits against servers that dawdle, and requests that are given up.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <stop_token>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/io/HttpClient.h"
#include "tests/platform/io/HttpTestServers.h"
#include "tests/support/TempFiles.h"

using engine::HttpClient;
using engine::Task;
using httptest::HttpClientTest;
using httptest::ScriptedServer;
using Peer = httptest::ScriptedServer::Peer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Promises far more body than a script delivers in time, so the client is still waiting for bytes
// when a limit strikes.
const std::string kLongAnswerHeaders = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";

// A limit that never expires would let a request hang.
TEST_F(HttpClientTest, ALimitThatIsNoPositiveNumberFallsBackToItsDefault) {
  // NaN compares false with everything, so a plain test for `<= 0` would let it through; infinity
  // is positive but would never expire.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    HttpClient client(bad, bad);
    EXPECT_EQ(client.timeoutSeconds(), HttpClient::kDefaultTimeoutSeconds);
    EXPECT_EQ(client.downloadLimitSeconds(), HttpClient::kDefaultDownloadLimitSeconds);
  }
  // Four bad values, each given for both limits, make eight errors: each limit is checked and
  // reported on its own.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "is not a positive number"), 8);
}

// Each of these would run for half a minute or more; the test waits 5 s at most.
TEST_F(HttpClientTest, ARequestEndsAtItsTimeOutHoweverSlowlyItsServerAnswers) {
  struct Case {
    const char* name;
    ScriptedServer::Script script;
    std::string json;  // posted when not empty
    // Part of the failure's message, which tells how far the request got: `no answer` as long as
    // the headers are incomplete, `not complete` once the body was under way.
    const char* says;
    const char* scheme = "http";
  };
  const Case cases[] = {
      {"headers a byte at a time",
       [](Peer& peer) {
         // Some 8000 bytes at 5 ms each take about 40 s, and no gap between them comes near 0.3 s.
         // A limit on silence alone would not end this, so the time-out has to cover the request
         // as a whole.
         if (peer.ReadRequest())
           peer.Trickle("HTTP/1.1 200 OK\r\nX-Padding: " + std::string(8000, 'a') + "\r\n\r\n", 5ms);
       },
       "", "no answer within 0.3 s"},
      {"the body a byte at a time",
       [](Peer& peer) {
         // The headers arrive at once and the body would take 500 s, so this case ends in the body
         // phase.
         if (peer.ReadRequest() && peer.Send(kLongAnswerHeaders)) peer.Trickle(std::string(100000, 'b'), 5ms);
       },
       "", "not complete within 0.3 s"},
      {"no answer at all",
       [](Peer& peer) {
         if (peer.ReadRequest()) peer.Stall();
       },
       "", "no answer within 0.3 s"},
      {"silence in the body",
       [](Peer& peer) {
         if (peer.ReadRequest() && peer.Send(kLongAnswerHeaders + "partial")) peer.Stall();
       },
       "", "not complete within 0.3 s"},
      // The time-out comes while the client is still writing.
      {"a posted body the server never reads", [](Peer& peer) { peer.Stall(); },
       "\"" + std::string(16 << 20, 'j') + "\"", "no answer within 0.3 s"},
      // A handshake record of 16 kB whose bytes come one at a time.
      {"the TLS handshake a byte at a time",
       [](Peer& peer) {
         // The explicit length 5 keeps the closing zero byte, which a plain C string would lose.
         // The 0x4000 bytes that follow, 16384 of them, would take about 82 s.
         if (peer.Send(std::string("\x16\x03\x03\x40\x00", 5))) peer.Trickle(std::string(0x4000, '\0'), 5ms);
       },
       "", "no answer within 0.3 s", "https"},
  };
  HttpClient client(0.3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    std::string url = server.Url("/slow", c.scheme);
    // The 5 s bound is the test's own patience: well above the 0.3 s time-out and well below what
    // the trickling scripts need, so a client that waits for its server can't pass.
    auto outcome = Run(c.json.empty() ? client.GetString(url) : client.PostJson(url, c.json), 5.0);
    const engine::HttpError* error = AsHttpError(outcome.error);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->timedOut());
    EXPECT_NE(std::string(error->what()).find(c.says), std::string::npos) << error->what();
  }
}

TEST_F(HttpClientTest, ADownloadEndsWhenItStallsOrOverrunsItsLimit) {
  struct Case {
    const char* name;
    ScriptedServer::Script script;
    // Set to 30 s where the 0.3 s time-out should end the download, and to 0.8 s where the bytes
    // keep coming and this limit has to. The number in the expected message shows which of the two
    // struck.
    double downloadLimit;
    const char* says;
  };
  const Case cases[] = {
      {"no answer", [](Peer& peer) { peer.Stall(); }, 30.0, "no answer within 0.3 s"},
      {"a pause in the body",
       [](Peer& peer) {
         // Some of the body has arrived by then, so the message speaks of a pause and no longer of
         // a missing answer.
         if (peer.ReadRequest() && peer.Send(kLongAnswerHeaders + std::string(1000, 'c'))) peer.Stall();
       },
       30.0, "nothing arrived for 0.3 s"},
      // A byte every 5 ms never stalls; only the whole download's limit ends it.
      {"a trickle that never pauses long",
       [](Peer& peer) {
         if (peer.ReadRequest() && peer.Send(kLongAnswerHeaders)) peer.Trickle(std::string(100000, 'c'), 5ms);
       },
       0.8, "not complete within 0.8 s"},
  };
  testsupport::TempFolder folder("http-limits");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    fs::path target = folder.path() / "bundle";
    // Old content in the target shows that a failed download leaves it alone; the partial file is
    // looked for separately, under the name with `.download` added.
    testsupport::WriteFile(target, "old");
    auto progress = std::make_shared<engine::DownloadProgress>();
    auto error = RunVoid(HttpClient(0.3, c.downloadLimit).DownloadFile(server.Url("/bundle"), target, progress), 5.0);
    ASSERT_NE(AsHttpError(error), nullptr);
    EXPECT_TRUE(AsHttpError(error)->timedOut());
    EXPECT_NE(std::string(AsHttpError(error)->what()).find(c.says), std::string::npos) << AsHttpError(error)->what();
    EXPECT_EQ(testsupport::ReadFile(target), "old");
    EXPECT_FALSE(fs::exists(folder.path() / "bundle.download"));
  }
}

TEST_F(HttpClientTest, ASteadyDownloadMayTakeLongerThanTheTimeout) {
  // Ten chunks 60 ms apart: twice the time-out in all, yet no pause reaches it.
  ScriptedServer server([](Peer& peer) {
    if (!peer.ReadRequest() || !peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
    // Each round pauses before it sends, so the ten rounds take 600 ms against a time-out of 300
    // ms. The condition does all the work, and a pause or send that reports false ends the loop.
    for (int i = 0; i < 10 && peer.Pause(60ms) && peer.Send(std::string(100, 'd')); ++i) {
    }
  });
  testsupport::TempFolder folder("http-limits");
  fs::path target = folder.path() / "bundle";
  EXPECT_EQ(RunVoid(HttpClient(0.3).DownloadFile(server.Url("/bundle"), target)), nullptr);
  EXPECT_EQ(testsupport::ReadFile(target), std::string(1000, 'd'));
}

TEST_F(HttpClientTest, AGivenUpRequestEndsAtOnceWhileItsServerIsSilent) {
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to a plain function pointer.
    void (*giveUp)(std::stop_source&);
    const char* says;
  };
  const Case cases[] = {
      {"its stop token", [](std::stop_source& source) { source.request_stop(); }, "abandoned"},
      {"the application quits", [](std::stop_source&) { engine::Application::Quit(0); },
       "abandoned: the application is quitting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([](Peer& peer) { peer.Stall(); });
    std::stop_source source;
    // A time-out far beyond the test's patience: only giving up can end the request in time.
    Task<std::string> request = HttpClient(60.0).GetString(server.Url("/silent"), source.get_token());
    // Giving up has to hit a request that is already waiting on its server, so the test steps
    // until the connection is open. Without this wait it might only repeat the late case below.
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return server.connections() > 0; }, 0.f));
    c.giveUp(source);
    auto outcome = Run(request, 5.0);
    ASSERT_NE(AsHttpError(outcome.error), nullptr);
    // Giving up is reported as a failure of its own kind, so a caller can tell it from a slow
    // server.
    EXPECT_FALSE(AsHttpError(outcome.error)->timedOut());
    EXPECT_NE(std::string(AsHttpError(outcome.error)->what()).find(c.says), std::string::npos);

    // Started after giving up, a request fails without a connection.
    auto late = Run(HttpClient(60.0).GetString(server.Url("/late"), source.get_token()), 5.0);
    ASSERT_NE(AsHttpError(late.error), nullptr);
    EXPECT_NE(std::string(AsHttpError(late.error)->what()).find(c.says), std::string::npos);
    // Still the one connection of the first request: the late one was turned down before it
    // reached the network.
    EXPECT_EQ(server.connections(), 1);
  }
}

}  // namespace
