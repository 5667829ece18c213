/*
 * Start runs one of three paths, server, host or client, from the static hooks and the scene's
 * flags, so those must be filled in before it runs. From then on the pause and focus callbacks
 * feed CheckFocusPause, which stops the client or starts the Reconnect coroutine. A successful
 * rejoin leaves its address in the static MatchAddress and loads the level, where the next Start
 * picks it up. Stops go through IgnoringErrors, so that one failing step doesn't keep the later
 * ones from running.
 */
#include "net/VornhelmNetworkManager.h"

#include <exception>

#include "analytics/Metrica.h"
#include "foundations/Localization.h"
#include "foundations/Role.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "seams/AbstractUIManager.h"
#include "seams/Performance.h"

namespace {

constexpr int kServerFrameRate = 10;
// One fixed step per frame at kServerFrameRate: 1 / 10 = 0.1. Change the two together.
constexpr float kServerFixedStep = 0.1f;  // seconds
constexpr int kClientFrameRate = 60;
constexpr int kFailedRejoinDelayMs = 1000;
constexpr int kDefaultMaxPlayers = 4;
// How a dedicated server keeps its players' places from whoever connects without being one:
// beyond the players' slots, room for kUnverifiedLimit connections not yet verified and for
// kFreeSlots newcomers, which half-open connections make way for; a peer that vanishes frees
// its slot after kPeerTimeoutSeconds.
constexpr int kUnverifiedLimit = 8;
constexpr int kFreeSlots = 4;
// 8 + 2 * 4 = 16 slots beyond the players' own.
constexpr int kSpareSlots = kUnverifiedLimit + 2 * kFreeSlots;
constexpr double kPeerTimeoutSeconds = 5.0;

// Runs one teardown step and turns whatever it throws into a warning, so the caller goes on to its
// next step.
template <class Stop>
void IgnoringErrors(const char* what, Stop&& stop) {
  try {
    stop();
  } catch (const std::exception& error) {
    engine::Debug::LogWarning(engine::Format("Network manager: {0} failed: {1}", what, error.what()));
  } catch (...) {
    engine::Debug::LogWarning(engine::Format("Network manager: {0} failed", what));
  }
}

}  // namespace

VornhelmNetworkManager::DedicatedServerStart VornhelmNetworkManager::DedicatedServer;
// Static, so an address stored by one level's manager is still there when the next level's manager
// starts.
std::optional<VornhelmNetworkManager::MatchServerAddress> VornhelmNetworkManager::MatchAddress;

void VornhelmNetworkManager::Close() {
  if (auto* manager = engine::FindObjectOfType<VornhelmNetworkManager>()) manager->CloseConnect();
}

void VornhelmNetworkManager::CloseConnect() {
  IgnoringErrors("stopping the client", [this] { StopClient(); });
  IgnoringErrors("stopping the host", [this] { StopHost(); });
  SetCameraAndListener(true);
  // Disabled, the manager fails the isActiveAndEnabled test in CheckFocusPause, so a later return
  // to focus starts no rejoin.
  SetEnabled(false);
}

void VornhelmNetworkManager::DisableCamera() {
  if (_camera) _camera->SetEnabled(false);
}

void VornhelmNetworkManager::SetCameraAndListener(bool on) {
  if (_camera) _camera->SetEnabled(on);
  if (_listener) _listener->SetEnabled(on);
}

void VornhelmNetworkManager::Awake() {
  _camera = gameObject()->GetComponentInChildren<engine::Camera>(true);
  if (_camera) _camera->SetDepth(1.f);
  _listener = gameObject()->GetComponentInChildren<engine::AudioListener>(true);
}

void VornhelmNetworkManager::Start() {
  serverFrameRate = kServerFrameRate;
  clientFrameRate = kClientFrameRate;
  if (Role::IsDedicatedServer() || Server) {
    // A server asked for by the scene alone has to tell Role what this process is; the dedicated
    // one is known there already.
    if (!Role::IsDedicatedServer()) Role::SetProcess(Role::Process::SceneServer);
    Performance::SetServerPerformance();
    Server = true;
    // The hook can switch this on but not off: a value set in the scene stays.
    if (DedicatedServer.RestartRoomIfZeroPlayers) RestartRoomIfZeroPlayers = true;
    // A scene-flagged server still shows its scene.
    if (Role::IsDedicatedServer()) {
      SetCameraAndListener(false);
      maxConnections = DedicatedServer.MaxPlayers;
      if (maxConnections < 1) {
        engine::Debug::LogError(
            engine::Format("Network manager: {0} players per match; {1} taken", maxConnections, kDefaultMaxPlayers),
            this);
        maxConnections = kDefaultMaxPlayers;
      }
      GuardSlots();
    }
    engine::Time::SetFixedDeltaTime(kServerFixedStep);
    // Limits and port are in place before StartServer. A scene server takes this port as well,
    // 10000 unless the hook was changed.
    networkPort = DedicatedServer.UNetPort;
    if (StartServer()) {
      engine::Debug::Log(engine::Format("Serving the game on UDP port {0}", server()->port()), this);
    } else if (Role::IsDedicatedServer() && DedicatedServer.CannotListen) {
      DedicatedServer.CannotListen();
    }
    return;
  }
  engine::Application::SetTargetFrameRate(kClientFrameRate);
  // A match address outranks LocalGame: with both set, this peer joins as a client instead of
  // hosting.
  if (LocalGame && !MatchAddress) {
    StartHost();
    return;
  }
  // Without an address the client starts with the port and host the manager already holds.
  if (MatchAddress) {
    networkPort = MatchAddress->Port;
    networkAddress = MatchAddress->Host;
    engine::Debug::Log(engine::Format("Connect to {0}:{1}", networkAddress, networkPort), this);
  }
  Metrica::ReportEvent("Network.StartClient");
  StartClient();
}

void VornhelmNetworkManager::GuardSlots() {
  enetLimits.spareSlots = kSpareSlots;
  enetLimits.freeSlots = kFreeSlots;
  enetLimits.peerTimeout = kPeerTimeoutSeconds;
  unverifiedLimit = kUnverifiedLimit;
}

void VornhelmNetworkManager::OnApplicationPause(bool paused) {
  Metrica::ReportEvent(paused ? "Network.OnApplicationPause" : "Network.OnApplicationResume");
  _pause = paused;
  CheckFocusPause();
}

void VornhelmNetworkManager::OnApplicationFocus(bool focused) {
  Metrica::ReportEvent(focused ? "Network.OnApplicationFocus" : "Network.OnApplicationLoseFocus");
  _focus = focused;
  CheckFocusPause();
}

// Pause and focus arrive in separate callbacks, in either order, so each one stores its flag and
// calls this; it acts when both flags agree.
void VornhelmNetworkManager::CheckFocusPause() {
  // A closed manager (the match is over) has nothing to drop or rejoin.
  if (LocalGame || Server || !isActiveAndEnabled()) return;
  if (_pause && !_focus) {
    // Remembered for the way back: the return from a video then skips the rejoin below.
    _isAdvertisementsShowing = IsAdvertisementShowing && IsAdvertisementShowing();
    if (_isAdvertisementsShowing) return;  // the video gives the game back: keep the connection
    Metrica::ReportEvent("Network.ApplicationFocus.Disconnect");
    IgnoringErrors("stopping the client", [this] { StopClient(); });
    return;
  }
  // Only a client that is gone rejoins: one kept through a focus loss without a pause, or one
  // still connecting, is left alone, and so is a rejoin under way.
  if (_focus && !_pause && !_isAdvertisementsShowing && client() == nullptr && !_reconnecting) {
    Metrica::ReportEvent("Network.ApplicationFocus.TryReconnect");
    engine::Task<void> reconnect = TryReconnect();  // runs on; it ends on its own
  }
}

// Raises _reconnecting for the whole rejoin, so that further focus changes don't start a second
// one. Reconnect lowers it where the manager lives on; the failed end destroys the manager
// instead.
engine::Task<void> VornhelmNetworkManager::TryReconnect() {
  _reconnecting = true;
  engine::Task<void> run = Reconnect();
  co_await run;
}

// The scene, and this manager with it, may go away during a wait. Members are therefore touched
// after a wait only once `self` has been checked.
engine::Task<void> VornhelmNetworkManager::Reconnect() {
  engine::Ref<VornhelmNetworkManager> self(this);
  engine::Task<OneButtonDialogRef> shown = AbstractUIManager::MessageDialog(MessageLocalization("ConnectionLoss"));
  OneButtonDialogRef box = co_await shown;
  if (!self) co_return;
  _messageBox = box;
  if (Rejoin == nullptr || !Rejoin->HasClientSideInfo()) {
    // Not a matchmaking game: nothing to rejoin, the window stays.
    _reconnecting = false;
    co_return;
  }
  Localization* texts = Localization::Instanse();
  if (_messageBox) _messageBox->SetMessage(texts->Item("DialogWindows.ConnectionLoss.ReconnectionMatchmaking"));
  engine::Task<RejoinReply> join = Rejoin->JoinStoredMatch();
  RejoinReply reply;
  try {
    reply = co_await join;
  } catch (const std::exception& error) {
    // Matchmaking's side promises a reply; a fault still ends as a failed rejoin.
    reply = RejoinReply{.Success = false, .State = error.what()};
  }
  if (!self) co_return;
  if (_messageBox) {
    _messageBox->SetMessage(texts->Item("DialogWindows.ConnectionLoss.State", "{state}", reply.State));
  }
  if (reply.Success) {
    // Stored before the level loads, because the new level's Start reads it to choose the client
    // path.
    MatchAddress = reply.Address;
    Metrica::ReportEvent("Network.OnClientDisconnect.Reconnect");
    _reconnecting = false;
    if (SceneRoutes != nullptr) {
      SceneRoutes->Load(reply.Level);
    } else {
      engine::Debug::LogError("Network manager: no scene loader to open the rejoined level", this);
    }
    co_return;
  }
  engine::Debug::LogWarning(engine::Format("Network manager: the rejoin failed: {0}", reply.State), this);
  // With the stored match forgotten, a later attempt finds no client-side info and stops at the
  // window.
  Rejoin->ClearClientSideInfo();
  IgnoringErrors("stopping the client", [this] { StopClient(); });
  engine::Destroy(gameObject());
  // The window shows the result until the first scene replaces it.
  engine::Task<void> wait = engine::Delay(kFailedRejoinDelayMs);
  // The manager is already marked for destruction here, so nothing after this wait may use its
  // members.
  co_await wait;
  engine::SceneManager::LoadSceneAsync(0);
}

void VornhelmNetworkManager::OnClientConnect(engine::NetworkConnection& connection) {
  Metrica::ReportEvent("Network.OnClientConnect");
  NetworkManager::OnClientConnect(connection);
  // The listener goes off on connecting; the camera stays on until DisableCamera.
  if (_listener) _listener->SetEnabled(false);
  if (_messageBox) engine::Destroy(_messageBox->gameObject());
  _messageBox = nullptr;
}

void VornhelmNetworkManager::OnClientDisconnect(engine::NetworkConnection& connection) {
  NetworkManager::OnClientDisconnect(connection);
  if (SceneRoutes != nullptr) {
    SceneRoutes->LoadBase();
  } else {
    engine::Debug::LogError("Network manager: no scene loader to go back to the home base", this);
  }
}

// An exception from the base class's clean-up is logged and stays inside this callback.
void VornhelmNetworkManager::OnServerDisconnect(engine::NetworkConnection& connection) {
  IgnoringErrors("removing a closed connection's objects", [&] { NetworkManager::OnServerDisconnect(connection); });
}
