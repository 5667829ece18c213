/*
 * Checks the link between game server and launcher byte for byte, from both ends. In the first
 * half a scripted launcher records what the requester sends, and the tests compare it with wire
 * bytes written out by hand, or feed back broken, late or missing replies. In the second half the
 * same requester talks to the real listener, whose handlers run on threads of their own. Requests
 * are tasks: the fixture steps the engine until one ends and turns it into a value or an error
 * kind, so tests compare outcomes instead of catching exceptions.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/io/NetworkReader.h"
#include "server/LocalServerAPIRequester.h"
#include "server/Provider.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TestLauncher.h"

using engine::Guid;
using engine::Task;
using launchertest::Bytes;
using launchertest::TestLauncher;

namespace {

const Guid kServer = *Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
// The first three groups of a Guid travel with their bytes reversed, the last eight bytes as
// written: 00112233 becomes 33 22 11 00 and 4455 becomes 55 44, while 8899 stays 88 99.
const Bytes kServerWire = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                           0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
// Differs from the server's Guid, so a request that mixes up the two fields cannot match the
// expected bytes.
const Guid kKey = *Guid::Parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
const Bytes kKeyWire = {0x3c, 0x2d, 0x1e, 0x0f, 0x5a, 0x4b, 0x78, 0x69, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
// The bare characters without a length; callers put the length byte in front themselves.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads the request of `requestBytes`, answers `reply` and waits for the client to close.
TestLauncher::Script Answer(std::size_t requestBytes, Bytes reply) {
  // Captured by value, because the script runs after this function has returned and its parameters
  // are gone.
  return [requestBytes, reply](TestLauncher::Peer& peer) {
    // A request that falls short of the expected size gets no reply, so its test fails instead of
    // passing on a partial message.
    if (!peer.Read(requestBytes)) return;
    peer.Send(reply);
    peer.ReadToEnd();
  };
}
void Listen(TestLauncher::Peer& peer) { peer.ReadToEnd(); }

class LauncherLinkTest : public testsupport::EngineTest {
 protected:
  template <class T>
  struct Outcome {
    // At most one of the two is set. Both stay empty when the task did not finish or threw
    // something else, and a test failure has then already been recorded.
    std::optional<T> value;
    std::optional<LauncherLinkError::Kind> error;
  };

  // Runs a task to its end; `wallSeconds` bounds a stuck test, it is no timing.
  template <class T>
  Outcome<T> Run(Task<T> task) {
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }, 0.f));
    Outcome<T> outcome;
    // The expectation above does not stop the test, and an unfinished task has neither a result
    // nor an exception to ask for.
    if (!task.IsCompleted()) return outcome;
    if (!task.IsFaulted()) {
      if constexpr (std::is_void_v<T>) {
        outcome.value.emplace();
      } else {
        outcome.value = task.Result();
      }
      return outcome;
    }
    try {
      // An exception pointer cannot be inspected directly; throwing it again lets the handlers
      // sort it by type.
      std::rethrow_exception(task.Exception());
    } catch (const LauncherLinkError& e) {
      outcome.error = e.kind();
    } catch (...) {
      ADD_FAILURE() << "not a launcher link error";
    }
    return outcome;
  }
  // Stands in for void, which std::optional cannot hold.
  struct Done {};
  Outcome<Done> RunVoid(Task<void> task) {
    Outcome<Done> outcome;
    // Wraps the void task in one with a result, so that Run can take it; a failure passes through
    // the co_await unchanged. The task is a parameter and not a capture because parameters are
    // moved into the coroutine's frame, while captures live only as long as the lambda object.
    auto result = Run(Task<bool>([](Task<void> t) -> Task<bool> {
      co_await t;
      co_return true;
    }(std::move(task))));
    if (result.value) outcome.value.emplace();
    outcome.error = result.error;
    return outcome;
  }
};

TEST_F(LauncherLinkTest, MessagesWithoutReplyAreTheTagAndTheBody) {
  struct Case {
    const char* name;
    std::function<Task<void>(LocalServerAPIRequester&)> send;
    Bytes wire;
  };
  // A string is its length in bytes, seven bits per byte with the lowest group first, then its
  // UTF-8. 200 is 72 + 1 * 128, so it goes as 0xC8 (72 with the continuation bit) and 0x01. The
  // single character C3 A9 has length 2.
  const Case cases[] = {
      {"empty log line", [](auto& r) { return r.WriteMessage(""); }, {2, 0}},
      {"200-character log line", [](auto& r) { return r.WriteMessage(std::string(200, 'x')); },
       Concat({{2, 0xC8, 0x01}, Bytes(200, 'x')})},
      {"log line of UTF-8", [](auto& r) { return r.WriteMessage("\xC3\xA9"); }, {2, 2, 0xC3, 0xA9}},
      {"ping", [](auto& r) { return r.PingLaucnher(kServer); }, Concat({{15}, kServerWire})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLauncher launcher(Listen);
    LocalServerAPIRequester requester(launcher.port());
    EXPECT_TRUE(RunVoid(c.send(requester)).value);
    // Such a message is complete for the sender once written, so the launcher may still be reading
    // it; hence the wait.
    auto requests = launcher.WaitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], c.wire);
  }
}

TEST_F(LauncherLinkTest, MessagesWithABoolReplyReadOneByte) {
  struct Case {
    const char* name;
    std::function<Task<bool>(LocalServerAPIRequester&)> send;
    Bytes wire;
    std::uint8_t reply;
    bool answer;
  };
  // Integers take four bytes, lowest first, in two's complement: -2 is 0xFFFFFFFE and goes as FE
  // FF FF FF. The id in a kick has its length in front, while the Guids on either side have a
  // fixed size and need none.
  const Case cases[] = {
      {"remaining waves", [](auto& r) { return r.ServerRemainingWaves(kServer, 7); },
       Concat({{3}, kServerWire, {7, 0, 0, 0}}), 1, true},
      {"negative remaining waves", [](auto& r) { return r.ServerRemainingWaves(kServer, -2); },
       Concat({{3}, kServerWire, {0xFE, 0xFF, 0xFF, 0xFF}}), 0, false},
      {"stop match", [](auto& r) { return r.ServerStopMatch(kServer); }, Concat({{13}, kServerWire}), 1, true},
      {"stop match, any non-zero byte is true", [](auto& r) { return r.ServerStopMatch(kServer); },
       Concat({{13}, kServerWire}), 0x80, true},
      {"kick", [](auto& r) { return r.KickClient(kServer, "p1", kKey); },
       Concat({{12}, kServerWire, {2, 'p', '1'}, kKeyWire}), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLauncher launcher(Answer(c.wire.size(), {c.reply}));
    LocalServerAPIRequester requester(launcher.port());
    // Compares the optional itself: an empty one is unequal to false as well, so a failed request
    // cannot pass for a "no".
    EXPECT_EQ(Run(c.send(requester)).value, c.answer);
    auto requests = launcher.WaitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], c.wire);
  }
}

TEST_F(LauncherLinkTest, GetClientIsSixtyTwoBytesForATwentyEightCharacterIdAndReadsTheRecord) {
  const std::string id = "0123456789ABCDEF0123456789AB";
  ASSERT_EQ(id.size(), 28u);
  const Bytes wire = Concat({{11}, kServerWire, {28}, Text(id), kKeyWire});
  // 1 tag + 16 server + 1 length + 28 id + 16 key = 62. A length below 128 fits in one byte.
  ASSERT_EQ(wire.size(), 62u);
  // The reply has the key before the id, the opposite of the request's order.
  TestLauncher launcher(Answer(62, Concat({kKeyWire, {28}, Text(id)})));
  LocalServerAPIRequester requester(launcher.port());
  auto outcome = Run(requester.GetClient(kServer, id, kKey));
  ASSERT_TRUE(outcome.value);
  EXPECT_EQ(outcome.value->AccessKey, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  EXPECT_EQ(outcome.value->ClientID, id);
  EXPECT_EQ(launcher.WaitForRequests(1).at(0), wire);
}

TEST_F(LauncherLinkTest, BadRepliesFailTheRequest) {
  struct Case {
    const char* name;
    Bytes reply;
    LauncherLinkError::Kind error;
  };
  // The length 81 80 04 decodes to 1 + 0 + 4 * 16384 = 65537. Five groups of seven bits already
  // cover a 32-bit length, so a sixth byte is malformed whatever its value. The reply cut in the
  // id promises five characters and delivers one.
  const Case cases[] = {
      {"no reply at all", {}, LauncherLinkError::Kind::EndOfStream},
      {"reply cut in the key", Bytes(kKeyWire.begin(), kKeyWire.begin() + 10), LauncherLinkError::Kind::EndOfStream},
      {"reply cut in the id", Concat({kKeyWire, {5, 'a'}}), LauncherLinkError::Kind::EndOfStream},
      {"id length over the limit", Concat({kKeyWire, {0x81, 0x80, 0x04}}), LauncherLinkError::Kind::Malformed},
      {"id length of six bytes", Concat({kKeyWire, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}}),
       LauncherLinkError::Kind::Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The launcher answers and closes at once.
    TestLauncher launcher([&c](TestLauncher::Peer& peer) {
      // Takes the whole request (tag, server, length, "abc", key) before closing. Closing a TCP
      // socket with unread data can reset the connection, and the client could then see a socket
      // error in place of the end of the stream.
      peer.Read(1 + 16 + 1 + 3 + 16);
      peer.Send(c.reply);
    });
    LocalServerAPIRequester requester(launcher.port());
    EXPECT_EQ(Run(requester.GetClient(kServer, "abc", kKey)).error, c.error);
  }
}

TEST_F(LauncherLinkTest, ALauncherThatNeverAnswersTimesTheRequestOut) {
  TestLauncher launcher([](TestLauncher::Peer& peer) { peer.Stall(); });
  LocalServerAPIRequester requester(launcher.port(), 0.2);
  EXPECT_EQ(Run(requester.GetClient(kServer, "abc", kKey)).error, LauncherLinkError::Kind::TimedOut);
  // A second request after the first has timed out shows that the requester remains usable.
  EXPECT_EQ(Run(requester.ServerStopMatch(kServer)).error, LauncherLinkError::Kind::TimedOut);
}

// The process's end must not wait for a launcher that took the request and went quiet.
TEST_F(LauncherLinkTest, ARequestToAQuietLauncherIsGivenUpWhenTheApplicationQuits) {
  // Set on the launcher's side and read by the test. Declared before the launcher, so it is
  // destroyed after it.
  std::atomic<bool> taken{false};
  TestLauncher launcher([&](TestLauncher::Peer& peer) {
    taken = true;
    peer.Stall();
  });
  LocalServerAPIRequester requester(launcher.port(), 600.0);  // far beyond the test's bound
  Task<bool> stop = requester.ServerStopMatch(kServer);
  // Quitting before the launcher has the connection would test a request that is not yet waiting
  // for its answer.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return taken.load(); }, 0.f));
  engine::Application::Quit(0);
  EXPECT_EQ(Run(stop).error, LauncherLinkError::Kind::Quitting);
}

TEST_F(LauncherLinkTest, ARefusedConnectionFailsEveryRequest) {
  LocalServerAPIRequester requester(TestLauncher::ClosedPort());
  EXPECT_EQ(Run(requester.ServerStopMatch(kServer)).error, LauncherLinkError::Kind::Socket);
  // Even a message without a reply reports that it could not be delivered.
  EXPECT_EQ(RunVoid(requester.WriteMessage("lost")).error, LauncherLinkError::Kind::Socket);
  EXPECT_EQ(Run(requester.GetClient(kServer, "abc", kKey)).error, LauncherLinkError::Kind::Socket);
}

TEST_F(LauncherLinkTest, AHugeLogLineIsCutAtACharacterAndKeepsTheFraming) {
  // Two-byte characters straddle the limit, so a cut in the middle of one would show.
  std::string line = "a";
  while (line.size() < 100000) line += "\xC3\xA9";
  TestLauncher launcher(Listen);
  LocalServerAPIRequester requester(launcher.port());
  EXPECT_TRUE(RunVoid(requester.WriteMessage(line)).value);
  Bytes wire = launcher.WaitForRequests(1).at(0);
  // Parses the message back: nothing may remain after the string, which proves that the length
  // prefix counts the shortened text together with its note.
  engine::NetworkReader reader(wire);
  EXPECT_EQ(reader.ReadByte(), 2);
  std::string sent = reader.ReadPrefixedString();
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.remaining(), 0u);
  // The note gives the size of the original line, here 1 + 50000 * 2 = 100001 bytes, not the size
  // that was kept.
  const std::string note = " [cut: " + std::to_string(line.size()) + " bytes in all]";
  ASSERT_GT(sent.size(), note.size());
  EXPECT_EQ(sent.substr(sent.size() - note.size()), note);
  std::string kept = sent.substr(0, sent.size() - note.size());
  EXPECT_LE(kept.size(), LocalServerAPIRequester::kMaxLogMessageBytes);
  // Backing off to a character boundary costs at most one byte here. After the leading "a" the
  // boundaries fall on odd sizes, so an even limit leaves one byte unused.
  EXPECT_GE(kept.size(), LocalServerAPIRequester::kMaxLogMessageBytes - 1);
  EXPECT_EQ(kept, line.substr(0, kept.size()));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\xEF'), 0);  // no replacement character: nothing broken
  // 0xC3 is the first byte of the pair; ending on it would mean half a character.
  EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xC3);
}

TEST_F(LauncherLinkTest, ABodyThatCannotBeWrittenIsNotSent) {
  testsupport::LogCapture quiet;
  TestLauncher launcher(Listen);
  LocalServerAPIRequester requester(launcher.port());
  // One byte more than the writer accepts, so the failure arises while the body is built.
  std::string id(engine::NetworkWriter::kMaxPrefixedStringBytes + 1, 'i');
  EXPECT_EQ(Run(requester.GetClient(kServer, id, kKey)).error, LauncherLinkError::Kind::Malformed);
  // The next request is the first connection the launcher sees.
  EXPECT_TRUE(RunVoid(requester.PingLaucnher(kServer)).value);
  auto requests = launcher.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  // Tag 15 is the ping. A GetClient that had slipped out would show up as tag 11.
  EXPECT_EQ(requests[0].at(0), 15);
}

// The listening half, as the launcher's side would use it.
class ProviderListenerTest : public LauncherLinkTest {};

TEST_F(ProviderListenerTest, ServesEachTagWithItsHandler) {
  Provider provider(1.0);
  std::mutex mutex;  // the handlers run on the connection threads
  std::vector<std::string> seen;
  auto note = [&](std::string line) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(line));
  };
  // A handler starts after the tag and must read the fields in the order the requester writes
  // them: server, id, key. The added "!" proves that the client's answer came from here and is not
  // its own id handed back.
  LauncherProvider::AddResponceHandler(provider, LauncherProviderMessages::GetClient, [&](LinkConnection& c) {
    Guid server = c.ReadGuid();
    std::string id = c.ReadString();
    Guid key = c.ReadGuid();
    note(server.ToString() + " " + id + " " + key.ToString());
    engine::NetworkWriter reply;
    reply.WriteGuid(key);
    reply.WritePrefixedString(id + "!");
    c.Write(reply.data());
  });
  // Throws something other than a link error, which must not end the listener either.
  LauncherProvider::AddResponceHandler(provider, LauncherProviderMessages::ServerStopMatch, [&](LinkConnection& c) {
    c.ReadGuid();
    throw std::runtime_error("handler failed");
  });
  LauncherProvider::AddResponceHandler(provider, LauncherProviderMessages::LogMessage,
                                       [&](LinkConnection& c) { note(c.ReadString()); });
  // Port 0 lets the system pick a free port, so the number can be read only after the start. The
  // task stays open until the provider is disposed.
  Task<void> listening = provider.StartListener(0);
  ASSERT_NE(provider.port(), 0);
  LocalServerAPIRequester requester(provider.port(), 1.0);

  auto client = Run(requester.GetClient(kServer, "player", kKey));
  ASSERT_TRUE(client.value);
  EXPECT_EQ(client.value->ClientID, "player!");
  EXPECT_EQ(client.value->AccessKey, kKey.ToString());
  // A failing handler closes its connection only: the request sees the end of the stream.
  EXPECT_EQ(Run(requester.ServerStopMatch(kServer)).error, LauncherLinkError::Kind::EndOfStream);
  // A tag without a handler likewise.
  EXPECT_EQ(Run(requester.KickClient(kServer, "player", kKey)).error, LauncherLinkError::Kind::EndOfStream);
  EXPECT_TRUE(RunVoid(requester.WriteMessage("still serving")).value);

  EXPECT_FALSE(listening.IsCompleted());
  // A message without a reply is done for its sender once written; the listener reads it soon after.
  const testsupport::Deadline deadline;
  while (!deadline.passed()) {
    {
      std::lock_guard lock(mutex);
      // Two lines are expected, from GetClient and the log message; the failing handler and the
      // tag without one note nothing.
      if (seen.size() == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  provider.Dispose();
  EXPECT_TRUE(RunVoid(listening).value);
  // Read without the lock, which requires that no handler is still running; hence the dispose and
  // the wait before it.
  ASSERT_EQ(seen.size(), 2u);
  // The order is fixed: GetClient notes its line before it replies, and the log message is sent
  // only after that reply.
  EXPECT_EQ(seen[0], kServer.ToString() + " player " + kKey.ToString());
  EXPECT_EQ(seen[1], "still serving");
}

TEST_F(ProviderListenerTest, DisposeDoesNotWaitForASilentClientBeyondTheTimeOut) {
  // The listener's limit is 0.2 s and the client's own deadline 5 s, so the listener is the first
  // to give up.
  Provider provider(0.2);
  provider.AddResponceHandler(2, [](LinkConnection& c) { c.ReadString(); });
  Task<void> listening = provider.StartListener(0);
  // A client that connects and sends only the tag, then nothing.
  auto silent =
      LinkConnection::Connect("127.0.0.1", provider.port(), LinkConnection::Clock::now() + std::chrono::seconds(5));
  const Bytes tag = {2};
  silent->Write(tag);
  EXPECT_THROW(silent->ReadByte(), LauncherLinkError);  // the listener gives up and closes
  provider.Dispose();
  EXPECT_TRUE(RunVoid(listening).value);
}

// A flood of connections costs no more than the listener's few threads: beyond its limit they
// wait, each with its request intact, until a served one ends; then every one is served.
TEST_F(ProviderListenerTest, ConnectionsBeyondItsLimitWaitForAServedOneToEnd) {
  constexpr std::size_t kMost = 2;
  constexpr int kConnections = 8;
  Provider provider(10.0, kMost);
  // Starts empty, so each handler stays inside until the test releases it.
  std::counting_semaphore<kConnections> gate(0);
  std::atomic<int> inside{0}, most{0}, served{0};
  provider.AddResponceHandler(2, [&](LinkConnection& c) {
    c.ReadString();
    int now = ++inside;
    // Raises the maximum without a lock. A failed exchange reloads the current value into `seen`,
    // and the loop ends once the value is stored or another thread has recorded one at least as
    // high. With now = 2 and seen = 1 it stores 2.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    // Bounded, so a test that stops early cannot leave the handler blocked for good.
    EXPECT_TRUE(gate.try_acquire_for(std::chrono::seconds(10)));
    // Leaves the count before reporting itself served, so a test that sees `served` rise knows
    // this handler is no longer inside.
    --inside;
    ++served;
  });
  Task<void> listening = provider.StartListener(0);
  LocalServerAPIRequester requester(provider.port(), 10.0);
  // All eight sends succeed although no handler can finish yet, because a message without a reply
  // needs only to be written.
  for (int i = 0; i < kConnections; ++i) {
    EXPECT_TRUE(RunVoid(requester.WriteMessage("line " + std::to_string(i))).value) << "the backlog takes it";
  }
  auto waitFor = [&](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Asks once more, so a condition met just at the deadline still counts.
    return done();
  };
  // Both places must be taken before the first release, or the peak checked at the end might never
  // be reached.
  ASSERT_TRUE(waitFor([&] { return inside.load() >= static_cast<int>(kMost); }));
  // One at a time: each end lets one more in.
  for (int i = 1; i <= kConnections; ++i) {
    gate.release();
    ASSERT_TRUE(waitFor([&] { return served.load() == i; })) << "connection " << i << " was not served";
  }
  // Equality checks both sides: the listener used its full limit and did not exceed it.
  EXPECT_EQ(most.load(), static_cast<int>(kMost)) << "served at once";
  // The handlers refer to the gate and the counters, which are declared after the provider and so
  // destroyed before it. They must have ended by then.
  provider.Dispose();
  EXPECT_TRUE(RunVoid(listening).value);
}

TEST_F(ProviderListenerTest, APortInUseFailsTheListener) {
  Provider first;
  Task<void> listening = first.StartListener(0);
  Provider second;
  // The failure arrives through the returned task, not as an exception from the call itself.
  EXPECT_EQ(RunVoid(second.StartListener(first.port())).error, LauncherLinkError::Kind::Socket);
  first.Dispose();
  RunVoid(listening);
}

}  // namespace
