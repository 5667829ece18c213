#pragma once
// Servers on 127.0.0.1 for the HTTP client's tests, and the fixture that runs its tasks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/io/HttpClient.h"
#include "tests/support/EngineFixture.h"

namespace httptest {

// A real server on a free port, run on its own thread for one test.
class LocalServer {
 public:
  explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : _server(std::move(server)) {}
  ~LocalServer() { Stop(); }
  httplib::Server& routes() { return *_server; }
  void Start();
  void Stop();
  std::string Url(const std::string& path, const char* scheme = "http") const;

 private:
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  int _port = 0;
};

// A server that writes raw bytes on cue, for answers no well-behaved server gives: headers a
// byte at a time, or a connection that goes quiet. Each connection runs the script on a thread
// of its own; stopping the server cuts every script's pauses short.
class ScriptedServer {
 public:
  class Peer {
   public:
    // Reads the request up to the end of its headers; false when the client went away.
    bool ReadRequest();
    bool Send(std::string_view bytes);
    // Each byte on its own, `gap` apart; false once the server stops or the client went away.
    bool Trickle(std::string_view bytes, std::chrono::milliseconds gap);
    // False when the server stopped during the pause.
    bool Pause(std::chrono::milliseconds gap);
    // Keeps the connection open and silent until the server stops.
    void Stall();

   private:
    friend class ScriptedServer;
    Peer(ScriptedServer& server, int socket) : _server(server), _socket(socket) {}
    ScriptedServer& _server;
    int _socket;
  };
  using Script = std::function<void(Peer&)>;

  explicit ScriptedServer(Script script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  std::string Url(const std::string& path, const char* scheme = "http") const;
  int connections() const { return _connections.load(); }

 private:
  void Accept();

  Script _script;
  int _listener = -1;
  int _port = 0;
  std::atomic<int> _connections{0};
  std::mutex _mutex;
  std::condition_variable _stopped;
  bool _stopping = false;
  std::vector<int> _peers;
  std::vector<std::thread> _threads;
  std::thread _acceptor;
};

// The outcome of a task run to its end on the engine.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

class HttpClientTest : public testsupport::EngineTest {
 protected:
  ~HttpClientTest() override { engine::HttpClient::SetExtraTrustedCaFile({}); }

  // Steps with the clock standing still until `task` completes. `mustEndWithin`, when given, is
  // part of the check: real seconds in which a request held up by its server has to give up by
  // its own limits; otherwise only the test's deadline bounds the wait.
  template <class T>
  Outcome<T> Run(engine::Task<T> task, std::optional<double> mustEndWithin = std::nullopt) {
    EXPECT_TRUE(StepUntilDone(task, mustEndWithin));
    Outcome<T> outcome;
    if (!task.IsCompleted()) return outcome;
    if (task.IsFaulted())
      outcome.error = task.Exception();
    else
      outcome.value = task.Result();
    return outcome;
  }
  std::exception_ptr RunVoid(engine::Task<void> task, std::optional<double> mustEndWithin = std::nullopt) {
    EXPECT_TRUE(StepUntilDone(task, mustEndWithin));
    return task.IsCompleted() && task.IsFaulted() ? task.Exception() : nullptr;
  }
  template <class T>
  bool StepUntilDone(const engine::Task<T>& task, std::optional<double> mustEndWithin) {
    if (!mustEndWithin) return StepUntilWorkersFinish([&] { return task.IsCompleted(); }, 0.f);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(*mustEndWithin);
    return StepUntilWorkersFinish([&] { return task.IsCompleted() || std::chrono::steady_clock::now() >= until; },
                                  0.f) &&
           task.IsCompleted();
  }
  static const engine::HttpError* AsHttpError(std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const engine::HttpError& e) {
      static thread_local engine::HttpError copy("", 0, false);
      copy = e;
      return &copy;
    } catch (...) {
    }
    return nullptr;
  }
};

}  // namespace httptest
