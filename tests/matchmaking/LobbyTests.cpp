// The pre-match lobby: it fetches the level's scenario, loads the level behind its window, waits
// for the level's units and, in a matchmaking game, for the service's Play, then says the local
// player is ready and goes away. The level is a host (server and local client in one process)
// on the manual clock; the matchmaking service is the stand-in, in process.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/MapsConfig.h"
#include "flow/LoadScene.h"
#include "match/LevelProgressManager.h"
#include "match/MatchServices.h"
#include "matchmaking/Lobby.h"
#include "matchmaking/Matchmaking.h"
#include "matchmaking/MatchmakingConfig.h"
#include "net/NetworkCommands.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Scene.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "player/RemotePersonConroller.h"
#include "program/GameMatchServices.h"
#include "rules/Arrangement.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/OneButtonDialog.h"
#include "tests/support/config/ScenarioMirror.h"
#include "tools/matchmaker/MatchmakerServer.h"

namespace {

class NamedPlayer : public EmptyPlayerDataConroller {
 public:
  std::string id = "p1";
  std::string ID() const override { return id; }
};

// Starts the level's host when the level starts, as the game's network manager does offline.
class TestHost : public engine::Component {
 public:
  void Start() override { GetComponent<engine::NetworkManager>()->StartHost(); }
};

class RecordingAnimation : public AbstractAnimationController {
 public:
  int played = 0;
  void Animate() override { ++played; }
};

class LobbyTest : public testsupport::ScenarioDownloadTest {
 protected:
  LobbyTest() : service({.firstMatchPort = 21000, .maxPlayersPerMatch = 4}) {
    EXPECT_TRUE(service.Start());
    analytics = std::make_shared<engine::RecordingAnalyticsService>();
    engine::AnalyticsServices::Install(analytics, nullptr);
    // The configuration's start made the offline store; this test's store takes its place.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    engine::GameObject* kept = engine::GameObject::Create("Kept");
    engine::DontDestroyOnLoad(kept);
    player = kept->AddComponent<NamedPlayer>();
    player->ActualDisplayName.SetValue(std::string("Alice"));
    kept->AddComponent<MatchmakingConfig>()->MatchmakingHost = service.baseUrl();
    // With a catalogue a level opens through the lobby.
    kept->AddComponent<MapsConfig>()->SystemScenes.LevelBase = "LVL_BASE";

    GameMatchServices::Register();
    engine::SceneManager::RegisterScene("StartScene", [](engine::Scene&) {});
    engine::SceneManager::RegisterScene("Lobby", [this](engine::Scene&) { BuildLobby(); });
    engine::SceneManager::RegisterScene("Level1", [this](engine::Scene&) { BuildLevel(); });
  }
  ~LobbyTest() override {
    VornhelmNetworkManager::MatchAddress.reset();
    LoadScene::CurrentScene.clear();
    LoadScene::CurrentScenario.clear();
    LoadScene::CurrentGamemode.clear();
    LoadScene::CurrentConfig.reset();
    LoadScene::CurrentGameRules.reset();
    LoadScene::ConfigsIsLoaded = false;
    engine::AnalyticsServices::Install(nullptr, nullptr);
    MatchServices::Reset();
    RemotePersonConroller::links = {};
    service.Stop();
  }

  void BuildLobby() {
    engine::GameObject* window = engine::GameObject::Create("LobbyWindow");
    lobbyObject = window;
    // Fields first: the lobby wakes as it is added.
    auto bar = engine::GameObject::Create("Bar", window->transform())->AddComponent<engine::Image>();
    auto percent = engine::GameObject::Create("Percent", window->transform())->AddComponent<engine::Text>();
    engine::GameObject* players = engine::GameObject::Create("Players", window->transform());
    auto* own = engine::GameObject::Create("Own", players->transform())->AddComponent<LobbyPlayerSlot>();
    own->_progress = engine::GameObject::Create("Fill", own->transform())->AddComponent<engine::AtlasImage>();
    own->_playerNameText = engine::GameObject::Create("Name", own->transform())->AddComponent<engine::Text>();
    own->_frame = engine::GameObject::Create("Frame", own->transform());
    animation = window->AddComponent<RecordingAnimation>();
    engine::GameObject* coins = engine::GameObject::Create("Coins", window->transform());
    engine::GameObject* experience = engine::GameObject::Create("Experience", window->transform());
    experience->transform()->SetPosition({10.f, 0.f, 0.f});
    window->SetActive(false);
    lobby = window->AddComponent<Lobby>();
    lobby->_progressBar = bar;
    lobby->_progressText = percent;
    lobby->_playerSlotTemplate = own;
    lobby->subPlayersAnimationController = animation;
    lobby->missionName = engine::GameObject::Create("Name", window->transform())->AddComponent<engine::Text>();
    lobby->gameModeImage = engine::GameObject::Create("Mode", window->transform())->AddComponent<engine::AtlasImage>();
    lobby->coinsReward = engine::GameObject::Create("Value", coins->transform())->AddComponent<engine::Text>();
    lobby->experienceReward =
        engine::GameObject::Create("Value", experience->transform())->AddComponent<engine::Text>();
    window->SetActive(true);
  }

  void BuildLevel() {
    auto* root = engine::GameObject::Create("network");
    engine::GameObject* playerObject = engine::GameObject::CreateTemplate("Player");
    playerObject->AddComponent<engine::NetworkIdentity>();
    playerObject->AddComponent<NetworkCommands>();
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = playerObject;
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    root->AddComponent<TestHost>();
    auto* arrangement = engine::GameObject::Create("Arrangement", root->transform());
    arrangement->AddComponent<Arrangement>()->GameMode = "Clearing";
    auto* level = engine::GameObject::Create("Level", arrangement->transform());
    level->AddComponent<engine::NetworkIdentity>()->ForceSceneId(1);
    level->AddComponent<LevelProgressManager>();
  }

  std::string ActiveScene() const {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr ? active->name() : "";
  }

  bool LocalReady() const {
    NetworkCommands* local = NetworkCommands::LocalPlayer();
    return local != nullptr && local->LobbyReady();
  }

  int Reported(const std::string& name, const std::string& key) const {
    return static_cast<int>(std::count_if(analytics->events().begin(), analytics->events().end(),
                                          [&](const auto& e) { return e.name == name && e.parameters.contains(key); }));
  }

  // Alice's match of Level1, started through the matchmaking client, which Bob ("p2") joins on
  // the service; the match's address is set. Its id; empty (with a failure) when it fails.
  std::string StartMatchWithBob() {
    MatchmakingRequest request;
    request.ClientName = "Alice";
    request.SortedMatchRequest = {{.Scene = "Level1", .Scenario = "Level1"}};
    MatchConnectionInfo match = AwaitValue(Matchmaking::StartGame(request));
    if (!match.IsSuccess()) {
      ADD_FAILURE() << "Alice got no match";
      return {};
    }
    httplib::Client client("127.0.0.1", service.port());
    auto joined = client.Get("/p2/startgame?s=Level1");
    if (!joined || joined->status != 200) {
      ADD_FAILURE() << "Bob did not join";
      return {};
    }
    VornhelmNetworkManager::MatchAddress = VornhelmNetworkManager::MatchServerAddress{"127.0.0.1", 1};
    return match.MatchPublicInfo.MatchPublicID;
  }

  // Runs frames of 0.1 s, letting workers (HTTP) finish, until `done`.
  template <class Pred>
  bool Run(Pred done) {
    return StepUntilWorkersFinish(done, 0.1f);
  }

  tools::MatchmakerServer service;
  std::shared_ptr<engine::RecordingAnalyticsService> analytics;
  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  NamedPlayer* player = nullptr;
  engine::GameObject* lobbyObject = nullptr;
  Lobby* lobby = nullptr;
  RecordingAnimation* animation = nullptr;
};

TEST_F(LobbyTest, OfflineTheLobbyHandsOverOnceTheUnitsArePooledAndReportsOnePlayer) {
  LoadScene::Load("Level1", false, "Level1", "Clearing", "");
  ASSERT_TRUE(Run([&] { return lobby != nullptr; }));
  EXPECT_TRUE(Lobby::LobbyIsActive());
  EXPECT_EQ(animation->played, 1) << "without matchmaking the players panel shows at once";
  EXPECT_TRUE(lobby->playerSlots().empty()) << "the own row is the only one";
  ASSERT_TRUE(Run([&] { return ActiveScene() == "Level1"; }));
  ASSERT_TRUE(Run([&] { return LocalReady(); }));
  EXPECT_EQ(Reported("Missions.LobbyState", "Completed"), 0) << "the report waits 1.1 s after the ready flag";
  ASSERT_TRUE(Run([&] { return !Lobby::LobbyIsActive(); }));
  EXPECT_EQ(Reported("Missions.LobbyState", "Completed"), 1);
  EXPECT_EQ(Reported("Missions.LobbyState", "Start"), 1);
}

// Bob's side of the match, straight over HTTP, so that the store's id stays Alice's.
std::optional<MatchLobbyInfo> BobState(const tools::MatchmakerServer& service, const std::string& match, bool ready) {
  httplib::Client client("127.0.0.1", service.port());
  std::string body = ready ? R"({"Progress":1,"Ready":true})" : R"({"Progress":0,"Ready":false})";
  auto reply = client.Post("/p2/state/" + match, body, "application/json");
  if (!reply || reply->status != 200) return std::nullopt;
  return engine::JsonUtility::FromJson<MatchLobbyInfo>(reply->body);
}

TEST_F(LobbyTest, AMatchmakingGameWaitsForPlayAndShowsTheOtherPlayers) {
  const std::string id = StartMatchWithBob();
  ASSERT_FALSE(id.empty());

  LoadScene::Load("Level1", false, "Level1", "Clearing", "");
  ASSERT_TRUE(Run([&] { return lobby != nullptr && lobby->playerSlots().contains("p2"); }));
  EXPECT_EQ(animation->played, 1) << "the players panel shows with the first state";
  // Bob's row is a copy of the own row with widgets of its own.
  const engine::Ref<LobbyPlayerSlot>& bob = lobby->playerSlots().at("p2");
  ASSERT_TRUE(bob && bob->_playerNameText);
  EXPECT_NE(bob->_playerNameText.get(), lobby->_playerSlotTemplate->_playerNameText.get());
  EXPECT_EQ(bob->_playerNameText->gameObject()->transform()->parent(), bob->transform());
  EXPECT_EQ(lobby->_playerSlotTemplate->_playerNameText->text, "Alice");
  EXPECT_FALSE(bob->isCurrentPlayer());
  ASSERT_TRUE(Run([&] { return lobby->loadingReady(); }));
  // Alice's lobby has told the service it is ready; Bob is not, so there is no Play.
  ASSERT_TRUE(Run([&] {
    std::optional<MatchLobbyInfo> state = BobState(service, id, false);
    return state && std::any_of(state->Players.begin(), state->Players.end(),
                                [](const auto& p) { return p.PublicID == "p1" && p.Ready; });
  }));
  StepFrames(3, 0.1f);
  EXPECT_FALSE(LocalReady());
  EXPECT_TRUE(Lobby::LobbyIsActive());

  ASSERT_TRUE(BobState(service, id, true).has_value());
  ASSERT_TRUE(Run([&] { return LocalReady(); }));
  ASSERT_TRUE(Run([&] { return !Lobby::LobbyIsActive(); }));
  EXPECT_EQ(Reported("Missions.LobbyState", "Completed"), 1);
}

TEST_F(LobbyTest, AScenarioThatDoesNotComeIsAskedForEverMoreRarelyBehindOneDownloadErrorBox) {
  mirror->SetMode(tools::MirrorMode::Fail);
  logs().Clear();
  LoadScene::Load("Level1", false, "Level1", "Clearing", "");
  auto boxes = [] { return engine::FindObjectsOfType<OneButtonDialog>().size(); };
  ASSERT_TRUE(Run([&] { return boxes() == 1; }));
  // Each failed pass over the mirror is a warning.
  auto passes = [this] { return logs().Count(engine::LogType::Warning, "Error download json from"); };
  const int first = passes();
  ASSERT_TRUE(Run([&] { return passes() >= first + 2; }));
  EXPECT_EQ(boxes(), 1u) << "the player is told once";
  EXPECT_EQ(ActiveScene(), "Lobby");

  mirror->SetMode(tools::MirrorMode::Serve);
  ASSERT_TRUE(Run([&] { return ActiveScene() == "Level1"; }));
  StepFrames(2, 0.1f);
  EXPECT_EQ(boxes(), 0u) << "the box goes when the scenario comes";
  ASSERT_TRUE(LoadScene::CurrentConfig);
  EXPECT_EQ(LoadScene::CurrentConfig->Clearing->RewardCoins, 300);
}

// The lobby asks the service again 1.5 s after each answer. The clock stands still while a poll
// is on its way, so between two polls only the lobby's own wait moves it; each answer carries
// the other player's progress as it was set for that poll, which tells when it has arrived.
TEST_F(LobbyTest, TheLobbyPollsTheServiceOneAndAHalfSecondsAfterEachAnswer) {
  const std::string id = StartMatchWithBob();
  ASSERT_FALSE(id.empty());
  LoadScene::Load("Level1", false, "Level1", "Clearing", "");
  ASSERT_TRUE(Run([&] { return lobby != nullptr && lobby->lobbyState().has_value(); }));

  auto bobProgress = [&]() -> std::optional<float> {
    if (!lobby->lobbyState()) return std::nullopt;
    for (const auto& p : lobby->lobbyState()->Players) {
      if (p.PublicID == "p2") return p.Progress;
    }
    return std::nullopt;
  };
  auto polls = [&] { return logs().Count(engine::LogType::Log, "/state/"); };
  constexpr float kFrame = 1.f / 64.f;  // exact in binary, so the waits add up exactly
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<float> sentAt;
  int seen = polls();
  float mark = 0.125f;
  ASSERT_TRUE(service.SetLobbyState("p2", id, {.Progress = mark, .Ready = false}).has_value());
  while (sentAt.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    Step(kFrame);
    if (polls() == seen) continue;
    seen = polls();
    sentAt.push_back(engine::Time::time());
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return bobProgress() == mark; }, 0.f)) << "poll " << sentAt.size();
    mark += 0.125f;
    ASSERT_TRUE(service.SetLobbyState("p2", id, {.Progress = mark, .Ready = false}).has_value());
  }
  ASSERT_EQ(sentAt.size(), 4u);
  for (std::size_t i = 1; i < sentAt.size(); ++i) {
    EXPECT_GE(sentAt[i] - sentAt[i - 1], 1.5f - 1e-4f) << "poll " << i;
    EXPECT_LE(sentAt[i] - sentAt[i - 1], 1.5f + kFrame + 1e-4f) << "poll " << i;
  }
}

TEST_F(LobbyTest, TheMissionPanelShowsTheModeAndTheRewardsOfTheRules) {
  LoadScene::Load("Level1", false, "Level1", "Clearing", "");
  ASSERT_TRUE(Run([&] { return lobby != nullptr && ActiveScene() == "Level1"; }));
  EXPECT_EQ(lobby->gameModeImage->spriteName(), Lobby::clearingModeSpriteName);
  EXPECT_EQ(lobby->missionName->text.front(), '"');
  // The scenario's rules: its coins, and the mode's default experience; both blocks show.
  EXPECT_EQ(lobby->coinsReward->text, "+300<color=#FDD13C>£</color>");
  EXPECT_EQ(lobby->experienceReward->text, "+100<color=#2FC5FD>€</color>");
  EXPECT_TRUE(lobby->experienceReward->transform()->parent()->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(lobby->coinsReward->transform()->parent()->position().x, 0.f);
}

}  // namespace
