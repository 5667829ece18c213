// The dedicated server's bootstrap against a launcher written in the test, on the manual clock.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/Role.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/services/Backend.h"
#include "seams/Performance.h"
#include "server/GameServer.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/TempFiles.h"
#include "tests/support/TestLauncher.h"

namespace launchertest {
namespace {

using Tag = LauncherProviderMessages;

// The arguments of one LoadServerScene call. An empty optional means that the option was not
// given, and fields left out at the end of a case's braces are empty too: {"Server.Farm", "Farm",
// "Day"} has neither arrangement nor gamemode. The defaulted comparison lets whole lists of calls
// be checked at once.
struct Load {
  std::string scene, config;
  std::optional<std::string> scenario, arrangement, gamemode;
  friend bool operator==(const Load&, const Load&) = default;
};

class RecordingLoader : public IServerSceneLoader {
 public:
  std::vector<Load> loads;
  engine::Task<void> LoadServerScene(std::string sceneName, std::string configSceneName,
                                     std::optional<std::string> scenario, std::optional<std::string> arrangement,
                                     std::optional<std::string> gamemode) override {
    loads.push_back({sceneName, configSceneName, scenario, arrangement, gamemode});
    // The load ends inside the call, so a test can compare the recorded loads straight after
    // adding the bootstrap.
    return engine::CompletedTask();
  }
};

// A scene load that ends only when the test says, as one waiting for a configuration mirror.
class PendingLoader : public IServerSceneLoader {
 public:
  // The test holds this end of the task. Left alone, the load stays open for good; SetException
  // ends it as a failed one.
  engine::TaskCompletionSource<void> done;
  engine::Task<void> LoadServerScene(std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                                     std::optional<std::string>) override {
    return done.Task();
  }
};

class GameServerTest : public ServerTest {};

TEST_F(GameServerTest, TheSceneOptionsChooseTheServerSceneAndTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<Load> loads;
  };
  // The server scene is the name with "Server." in front, while the configuration keeps the bare
  // name: "Farm:Night" gives "Server.Farm", "Farm" and "Night". The scenario is chosen in the
  // order colon, -scenario option, registered default. The position of the options does not
  // matter, except that a repeated one takes its last value.
  const Case cases[] = {
      {"the scenario after the colon wins",
       {"-scenario", "Day", "-scene", "Farm:Night"},
       {{"Server.Farm", "Farm", "Night", {}, {}}}},
      {"without a colon the option's scenario",
       {"-scene", "Farm", "-scenario", "Day"},
       {{"Server.Farm", "Farm", "Day"}}},
      {"arrangement without a scenario",
       {"-arrangement", "Pairs", "-scene", "Farm"},
       {{"Server.Farm", "Farm", {}, "Pairs"}}},
      {"the last of an option wins",
       {"-gamemode", "Boss", "-scene", "Mill", "-gamemode", "Survival"},
       {{"Server.Mill", "Mill", {}, {}, "Survival"}}},
      {"a scene alone plays its default scenario", {"-scene", "Yard"}, {{"Server.Yard", "Yard", "YardDefault"}}},
      {"an option's scenario wins over the default",
       {"-scene", "Yard", "-scenario", "Day"},
       {{"Server.Yard", "Yard", "Day"}}},
      {"no scene loads nothing", {"-scenario", "Day"}, {}},
      {"a scene option standing last loads nothing", {"-scene"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GameServer keeps static state between cases, so each one resets it first and only then sets
    // its loader and default scenario.
    GameServer::ResetForTests();
    auto loader = std::make_shared<RecordingLoader>();
    GameServer::SetSceneLoader(loader);
    GameServer::SetDefaultScenario("Yard", "YardDefault");
    SetCommandLine(c.args);  // a client: the bootstrap still loads, then removes itself
    // Held as a reference because the object destroys itself by the end of the next frame, and the
    // check below needs to ask whether it is still alive.
    engine::Ref<engine::GameObject> object = engine::GameObject::Create("bootstrap");
    object->AddComponent<GameServer>();
    EXPECT_EQ(loader->loads, c.loads);
    Step();
    EXPECT_FALSE(engine::IsAlive(object)) << "a client keeps no bootstrap";
  }
}

TEST_F(GameServerTest, OptionsReadWithTheirDefaultsAndBadValuesAreNamed) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int gamePort;
    int apiPort;
    std::vector<std::string> problems;
  };
  // A bad value never stops the reading: the option falls back to its default and adds one line to
  // the problems. With "-apiport 70000" the launcher port stays 6127, as 70000 is above 65535.
  const Case cases[] = {
      {"defaults", {"-batchmode"}, 10000, 6127, {}},
      {"both ports", {"-server", "-port", "10001", "-apiport", "7000"}, 10001, 7000, {}},
      {"a port standing last", {"-batchmode", "-port"}, 10000, 6127, {"-port has no value"}},
      {"a port that is no number",
       {"-batchmode", "-port", "ten"},
       10000,
       6127,
       {"-port \"ten\" is no port (1 to 65535)"}},
      {"a launcher port out of range",
       {"-batchmode", "-apiport", "70000"},
       10000,
       6127,
       {"-apiport \"70000\" is no port (1 to 65535)"}},
      {"a server id that is no GUID",
       {"-batchmode", "-serverid", "abc"},
       10000,
       6127,
       {"-serverid \"abc\" is no GUID"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCommandLine(c.args);
    EXPECT_TRUE(GameServer::IsDedicatedServer());
    EXPECT_EQ(GameServer::UNetPort(), c.gamePort);
    EXPECT_EQ(GameServer::APIPort(), c.apiPort);
    EXPECT_EQ(GameServer::OptionProblems(), c.problems);
  }
  // A port alone does not make a server; every case above carried -batchmode or -server.
  SetCommandLine({"-port", "10000"});
  EXPECT_FALSE(GameServer::IsDedicatedServer());
  EXPECT_FALSE(GameServer::RestartRoomIfZeroPlayers());
  SetCommandLine({"-batchmode", "-restart_room"});
  EXPECT_TRUE(GameServer::RestartRoomIfZeroPlayers());
}

TEST_F(GameServerTest, TheServerIdComesFromTheDebugIdBeforeTheCommandLineAndIsKept) {
  SetCommandLine({"-serverid", kServerId.ToString()});
  EXPECT_EQ(GameServer::GetServerID(), kServerId);
  // Nothing is reset in between, so this second, well-formed id must be ignored.
  SetCommandLine({"-serverid", "ffffffff-ffff-ffff-ffff-ffffffffffff"});
  EXPECT_EQ(GameServer::GetServerID(), kServerId) << "the first good read is kept";

  GameServer::ResetForTests();
  SetCommandLine({"-batchmode", "-serverid", kServerId.ToString()});
  auto* bootstrap = engine::GameObject::Create("bootstrap")->AddComponent<GameServer>();
  // Set only after the component was added, and it still wins over the command line. So the id
  // must not be read and kept while the bootstrap wakes, but at the first call to GetServerID.
  bootstrap->ServerDebugID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  EXPECT_EQ(GameServer::GetServerID().ToString(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

  // Without this reset the debug id kept above would be returned instead of the empty one.
  GameServer::ResetForTests();
  SetCommandLine({"-batchmode"});
  EXPECT_TRUE(GameServer::GetServerID().IsEmpty());
}

TEST_F(GameServerTest, ADedicatedServerWakesInServerModeWithItsPortForTheLevelsNetworkManager) {
  RecordingLauncher launcher;
  // The launcher has to exist first, since the arguments are built from it, and the command line
  // has to be set before Instanse(), which makes the bootstrap that reads it.
  SetCommandLine(ServerArgs(launcher, {"-port", "10444", "-restart_room"}));
  GameServer::Instanse();
  EXPECT_TRUE(Role::IsDedicatedServer());
  // Ragdolls are on by default and off in server mode, so this one switch shows that
  // SetServerPerformance has run.
  EXPECT_FALSE(Performance::RagdollZombie);
  // The options are left in a static record because the network manager comes only with the level,
  // after the bootstrap has woken.
  EXPECT_EQ(VornhelmNetworkManager::DedicatedServer.UNetPort, 10444);
  EXPECT_TRUE(VornhelmNetworkManager::DedicatedServer.RestartRoomIfZeroPlayers);
}

TEST_F(GameServerTest, PingsTheLauncherTenSecondsAfterStartThenEveryThirty) {
  RecordingLauncher launcher;
  SetCommandLine(ServerArgs(launcher));
  GameServer::Instanse();
  // The four checks fall at 9.9, 10.1, 39.8 and 40.0 s after the start, around the first ping at
  // 10 s and the second at 40 s. A count that must not rise is read after Drain, one that must
  // rise is waited for with Settle.
  Advance(9.9);
  Drain();
  EXPECT_EQ(launcher.count(Tag::PingLaucnher), 0u);
  Advance(0.2);
  ASSERT_TRUE(Settle([&] { return launcher.count(Tag::PingLaucnher) == 1; }));
  EXPECT_EQ(launcher.heard(Tag::PingLaucnher)[0].server, kServerId);
  Advance(29.7);
  Drain();
  EXPECT_EQ(launcher.count(Tag::PingLaucnher), 1u);
  Advance(0.2);
  EXPECT_TRUE(Settle([&] { return launcher.count(Tag::PingLaucnher) == 2; }));
}

TEST_F(GameServerTest, ErrorLinesFromAnyThreadGoToTheLauncherOthersDoNot) {
  RecordingLauncher launcher;
  SetCommandLine(ServerArgs(launcher));
  GameServer::Instanse();
  // The two lines that must not be forwarded are logged first, so they would have had the most
  // time to arrive.
  engine::Debug::LogWarning("a warning");
  engine::Debug::Log("a line");
  engine::Debug::LogError("it broke");
  // Logged from a second thread and joined at once, so the line is certain to be logged before the
  // waiting starts.
  std::thread worker([] { engine::Debug::LogException(std::runtime_error("thrown")); });
  worker.join();
  ASSERT_TRUE(Settle([&] { return launcher.logLines().size() == 2; }));
  std::vector<std::string> lines = launcher.logLines();
  // The two lines may arrive in either order; sorted, "Error" comes before "Exception".
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines[0], "Error: it broke ");
  // rfind with position 0 gives 0 only if the line begins with the prefix. The rest of an
  // exception line is not fixed here, so only the thrown text is looked for.
  EXPECT_EQ(lines[1].rfind("Exception: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("thrown"), std::string::npos) << lines[1];
  // A last look for late arrivals: still two lines means that the warning and the plain line were
  // not sent at all.
  Drain();
  EXPECT_EQ(launcher.logLines().size(), 2u);
}

TEST_F(GameServerTest, ABootstrapPlacedInTheSceneForwardsNothing) {
  RecordingLauncher launcher;
  SetCommandLine(ServerArgs(launcher));
  // Added directly and not through Instanse(), which is what sets this case apart from the one
  // above, where errors are forwarded.
  engine::GameObject::Create("bootstrap")->AddComponent<GameServer>();
  engine::Debug::LogError("it broke");
  GameServer::Instanse()->SendRemainingWaves(4);  // a request after the line, to know it has gone
  ASSERT_TRUE(Settle([&] { return launcher.count(Tag::ServerRemainingWaves) == 1; }));
  EXPECT_EQ(launcher.heard(Tag::ServerRemainingWaves)[0].waves, 4);
  EXPECT_TRUE(launcher.logLines().empty());
}

TEST_F(GameServerTest, ALauncherThatIsDownIsSaidOnceAndItsFailuresAreNotForwarded) {
  // Nobody listens on this port, so every request to the launcher fails.
  SetCommandLine({"-batchmode", "-apiport", std::to_string(TestLauncher::ClosedPort())});
  GameServer::Instanse();
  for (int i = 0; i < 3; ++i) engine::Debug::LogError("it broke");
  Advance(45);  // two pings fail too
  ASSERT_TRUE(Settle([&] { return logs().Count(engine::LogType::Warning, "No launcher answers") > 0; }));
  Drain();
  // Three forwarded lines and the pings at 10 s and 40 s make five failed requests, yet only the
  // first may be reported.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "No launcher answers"), 1);
  EXPECT_EQ(logs().ErrorCount(), 3) << "a failed forward must not make a new error line";
}

TEST_F(GameServerTest, AFailedSceneLoadTellsTheLauncherStopsTheMatchAndExitsNonZero) {
  RecordingLauncher launcher;
  // No loader is set here, so the default one runs and meets a scene that is not registered.
  SetCommandLine(ServerArgs(launcher, {"-scene", "Nowhere:Night"}));
  GameServer::Instanse();
  ASSERT_TRUE(Settle([] { return engine::Application::isQuitting(); }));
  EXPECT_TRUE(Quit(GameServer::kExitSceneLoadFailed));
  // The exit can come before the launcher has recorded the line, so it is waited for as well. The
  // quoted name is the whole option with its scenario, while the reason names only the scene.
  EXPECT_TRUE(Settle([&] {
    return std::ranges::count(launcher.logLines(),
                              "LoadScene \"Server.Nowhere:Night\" Exception: the scene "
                              "Server.Nowhere is not in this build") == 1;
  }));
  // Must be an ASSERT, as the next line reads the first entry.
  ASSERT_EQ(launcher.count(Tag::ServerStopMatch), 1u);
  EXPECT_EQ(launcher.heard(Tag::ServerStopMatch)[0].server, kServerId);
}

// "-server" grants through the backend: without a usable key file it plays no match.
TEST_F(GameServerTest, AServerWithoutAUsableKeyFileSaysWhereTellsTheLauncherAndExits) {
  struct Case {
    const char* name;
    std::optional<std::string> keyFile;  // none: no file
    bool starts;
  };
  // The last two cases differ only in the TitleId, so being valid JSON is not enough for the file
  // to be usable.
  const Case cases[] = {
      {"no key file", std::nullopt, false},
      {"a key file that is no JSON", "key=secret", false},
      {"a key file without a title", R"({"ConfigControllerKey": "k"})", false},
      {"a usable key file", R"({"ConfigControllerKey": "k", "TitleId": "T"})", true},
  };
  testsupport::TempFolder folder("server-key");
  std::filesystem::create_directories(folder.path() / "data");
  engine::Application::SetDataPath(folder.path() / "data");
  // The file is looked for beside the data folder, not inside it: the data path is the subfolder
  // "data", the key file lies in its parent.
  const std::filesystem::path keyFile = folder.path() / "Playfab.cfg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs all of this undone. A quit left over from the case before would satisfy the
    // wait below at once, and an old key file or old backend settings could let a server start
    // that should not.
    engine::Application::ResetRunState();
    GameServer::ResetForTests();
    engine::Backend::Reset();
    std::filesystem::remove(keyFile);
    if (c.keyFile) testsupport::WriteFile(keyFile, *c.keyFile);
    RecordingLauncher launcher;
    SetCommandLine(ServerArgs(launcher, {"-server"}));
    GameServer::Instanse();
    if (c.starts) {
      Drain();
      EXPECT_FALSE(engine::Application::isQuitting());
      EXPECT_EQ(engine::Backend::Settings().titleId, "T");
    } else {
      ASSERT_TRUE(Settle([] { return engine::Application::isQuitting(); }));
      EXPECT_TRUE(Quit(GameServer::kExitNoServerKey));
      EXPECT_TRUE(Settle([&] {
        // The line has to name the file too, so that whoever runs the server can see what to
        // supply.
        return std::ranges::count_if(launcher.logLines(), [&](const std::string& line) {
                 return line.find("The server cannot grant rewards") != std::string::npos &&
                        line.find(keyFile.filename().string()) != std::string::npos;
               }) == 1;
      }));
      EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 1u);
    }
    // Removes this case's bootstrap at once, while its launcher still exists; the next case then
    // gets a new one from Instanse().
    engine::DestroyImmediate(GameServer::Instanse()->gameObject());
  }
  engine::Backend::Reset();
  // The data path is shared by the process and must not go on pointing into the temporary folder,
  // which ends with this test.
  engine::Application::SetDataPath({});
}

TEST_F(GameServerTest, ALevelThatHasNotLoadedByTheStartUpDeadlineOrFailsLaterEndsAsAFailedLoad) {
  struct Case {
    const char* name;
    double failAfter;  // seconds after start; none: the load never ends
    std::optional<std::string> error;
    std::string line;
  };
  const Case cases[] = {
      {"no configuration arrives", 0.0, std::nullopt,
       "LoadScene \"Server.TestLevel\" Exception: the level did not load within 30 s (its configuration did not "
       "arrive)"},
      {"the load fails after a while", 12.0, "no scenario document",
       "LoadScene \"Server.TestLevel\" Exception: no scenario document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Application::ResetRunState();
    GameServer::ResetForTests();
    RecordingLauncher launcher;
    // Shared with GameServer, so the test can still end the load after handing the loader over.
    auto loader = std::make_shared<PendingLoader>();
    GameServer::SetSceneLoader(loader);
    SetCommandLine(ServerArgs(launcher, {"-scene", "TestLevel"}));
    GameServer::Instanse();
    // Each case is checked 0.2 s before and 0.2 s after its moment. Without an error that is the
    // deadline, 29.8 and 30.2 s; with one it is 11.8 and 12.2 s, far enough from the deadline that
    // only the exception can have ended the start.
    double until = c.error ? c.failAfter : GameServer::kStartupDeadlineSeconds;
    Advance(until - 0.2);
    Drain();
    EXPECT_FALSE(engine::Application::isQuitting());
    // Its text has to reach the launcher unchanged, after "Exception: ".
    if (c.error) loader->done.SetException(std::make_exception_ptr(std::runtime_error(*c.error)));
    Advance(0.4);
    ASSERT_TRUE(Settle([] { return engine::Application::isQuitting(); }));
    EXPECT_TRUE(Quit(GameServer::kExitSceneLoadFailed));
    EXPECT_TRUE(Settle([&] { return std::ranges::count(launcher.logLines(), c.line) == 1; }));
    EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 1u);
    engine::DestroyImmediate(GameServer::Instanse()->gameObject());
  }
}

TEST_F(GameServerTest, AStopFromASignalTellsTheLauncherAndExitsZeroAlsoWhenTheLauncherStalls) {
  for (bool stalls : {false, true}) {
    SCOPED_TRACE(stalls ? "stalled launcher" : "launcher answers");
    // Without this the second pass would find the application still quitting from the first and
    // prove nothing.
    engine::Application::ResetRunState();
    GameServer::ResetForTests();
    RecordingLauncher launcher;
    // Stalled before the server starts, so no request gets an answer. The launcher still counts
    // what it receives, which is why one stop message is expected in both passes.
    if (stalls) launcher.Stall();
    SetCommandLine(ServerArgs(launcher));
    GameServer::Instanse();
    GameServer::RequestStopFromSignal();
    ASSERT_TRUE(Settle([] { return engine::Application::isQuitting(); }));
    // A requested stop is a normal end, so the code is 0 and not one of the failure codes.
    EXPECT_TRUE(Quit(0));
    EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 1u);
    GameServer::RequestStopFromSignal();  // a second stop does not tell the launcher again
    Drain();
    EXPECT_EQ(launcher.count(Tag::ServerStopMatch), 1u);
    engine::DestroyImmediate(GameServer::Instanse()->gameObject());
  }
}

// Whoever signals a server that winds down will not wait out its 10 s.
TEST_F(GameServerTest, ASignalWhileTheStoppedMatchWindsDownQuitsAtOnceWithTheStopsCode) {
  struct Case {
    const char* name;
    std::function<void()> stop;
    int code;
  };
  // Three ways into the wind-down, each with the code it should end in. The signal must not
  // replace that code: alone it would exit with 0, but after a failed scene load the exit stays
  // kExitSceneLoadFailed.
  const Case cases[] = {
      {"the emptied match's own steps", [] { GameServer::TryBeginStop(); }, 0},
      {"a stop with a delay", [] { GameServer::StopMatchAndQuit(10.0, 0, "the test"); }, 0},
      {"a failed start's stop",
       [] { GameServer::StopMatchAndQuit(10.0, GameServer::kExitSceneLoadFailed, "the test"); },
       GameServer::kExitSceneLoadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Application::ResetRunState();
    GameServer::ResetForTests();
    RecordingLauncher launcher;
    SetCommandLine(ServerArgs(launcher));
    GameServer::Instanse();
    c.stop();
    Drain();
    // One second into a delay of 10 s, so a quit seen after the signal cannot come from the delay
    // running out.
    Advance(1.0);
    ASSERT_FALSE(engine::Application::isQuitting()) << "the wind-down runs";
    GameServer::RequestStopFromSignal();
    // A single frame is all that is allowed, which is what quitting at once means here.
    Step(0.1f);
    EXPECT_TRUE(Quit(c.code));
    EXPECT_TRUE(HasLog(engine::LogType::Log, "Asked to stop while winding down: quitting now"));
    // At most one and not exactly one: the case only requires that the signal adds no second
    // message.
    EXPECT_LE(launcher.count(Tag::ServerStopMatch), 1u) << "the launcher is not told twice";
    engine::DestroyImmediate(GameServer::Instanse()->gameObject());
  }
}

}  // namespace
}  // namespace launchertest
