#pragma once
// Servers on 127.0.0.1 for the HTTP client's tests, and the fixture that runs its tasks.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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

// The outcome of a task run to its end on the engine.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

class HttpClientTest : public testsupport::EngineTest {
 protected:
  ~HttpClientTest() override { engine::HttpClient::SetExtraTrustedCaFile({}); }

  // `wallSeconds` bounds a stuck test; it is no timing.
  template <class T>
  Outcome<T> Run(engine::Task<T> task, double wallSeconds = 10.0) {
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }, wallSeconds));
    Outcome<T> outcome;
    if (!task.IsCompleted()) return outcome;
    if (task.IsFaulted()) outcome.error = task.Exception();
    else outcome.value = task.Result();
    return outcome;
  }
  std::exception_ptr RunVoid(engine::Task<void> task, double wallSeconds = 10.0) {
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }, wallSeconds));
    return task.IsCompleted() && task.IsFaulted() ? task.Exception() : nullptr;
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
