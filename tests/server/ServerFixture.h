#pragma once
// What the dedicated server's tests share: the command line placed in the scene, a launcher
// written in the test, and stepping that waits for the link's worker threads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/CommandLineArgs.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "seams/Performance.h"
#include "server/GameServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/launcher/RecordingLauncher.h"
#include "tests/support/seams/ClientPerformance.h"

namespace launchertest {

inline const engine::Guid kServerId = *engine::Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");

class ServerTest : public testsupport::EngineTest {
 protected:
  ServerTest() {
    engine::Debug::SetConsoleOutput(false);
    GameServer::ResetForTests();
    GameServer::LinkTimeoutSeconds = 0.5;
  }
  ~ServerTest() override {
    GameServer::ResetForTests();
    // A dedicated bootstrap switched these for the process; the next test starts as a client.
    VornhelmNetworkManager::DedicatedServer = {};
    testsupport::RestoreClientPerformance();
    GameServer::LinkTimeoutSeconds = Provider::kDefaultTimeoutSeconds;
    engine::Debug::SetConsoleOutput(true);
  }

  // The process's command line as the scene's holder; element 0 is the program.
  void SetCommandLine(std::vector<std::string> args) {
    args.insert(args.begin(), "game");
    if (_args == nullptr) _args = engine::GameObject::Create("[CommandLineArgs]")->AddComponent<CommandLineArgs>();
    _args->CommandLine = std::move(args);
  }
  // A dedicated server's options, talking to `launcher`.
  std::vector<std::string> ServerArgs(const RecordingLauncher& launcher, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"-batchmode", "-apiport", std::to_string(launcher.port()), "-serverid",
                                     kServerId.ToString()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Steps frames without moving the clock until `done`.
  template <class Pred>
  bool Settle(Pred done) {
    return StepUntilWorkersFinish(done, 0.f);
  }
  // Steps frames without moving the clock until the link's requests are done, for what must
  // not happen.
  void Drain() { StepUntilWorkersIdle(); }
  // Advances the manual clock by `seconds` in steps of 0.1 s.
  void Advance(double seconds) {
    int steps = static_cast<int>(seconds * 10.0 + 0.5);
    for (int i = 0; i < steps; ++i) Step(0.1f);
  }
  bool Quit(int code) { return engine::Application::isQuitting() && engine::Application::exitCode() == code; }

 private:
  CommandLineArgs* _args = nullptr;
};

}  // namespace launchertest
