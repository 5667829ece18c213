#include "server/MatchmakingPlayerConroller.h"

#include <algorithm>
#include <utility>

#include "analytics/Metrica.h"
#include "foundations/Role.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkConnection.h"
#include "seams/PlayerDataController.h"
#include "server/BackendPlayerStatus.h"
#include "server/GameServer.h"
#include "server/ServerRewardController.h"

namespace {

std::vector<MatchmakingPlayerConroller*>& AllList() {
  static std::vector<MatchmakingPlayerConroller*> all;
  return all;
}

std::string Entry(const GameClientInfo& info) { return info.ClientID + ":" + info.AccessKey; }

// A pair that names nobody: the launcher answers a client it does not know with the empty id
// and the zero key, so such a pair proves nothing, whatever the answer says.
bool NamesNobody(const std::string& id, const engine::Guid& key) { return id.empty() || key.IsEmpty(); }

// The launcher's answer verifies the sent pair only when it names a known client and matches
// the pair exactly.
bool Confirms(const GameClientInfo& answer, const std::string& id, const engine::Guid& key) {
  std::optional<engine::Guid> answered = engine::Guid::Parse(answer.AccessKey);
  if (!answered || NamesNobody(answer.ClientID, *answered)) return false;
  return answer.AccessKey == key.ToString() && answer.ClientID == id;
}

}  // namespace

// What a departure needs once the controller is gone: decided when it leaves, so that the
// counts never depend on how long the launcher takes to answer.
struct MatchmakingPlayerConroller::Departure {
  std::shared_ptr<LocalServerAPIRequester> api;
  engine::Guid serverId;
  int clientsBefore = 0;
  std::size_t authenticatedBefore = 0;
  std::optional<GameClientInfo> verifiedInfo;  // set when a verified player left
  bool emptied = false;                        // it was the last verified player
  bool lastConnection = false;                 // nobody is connected now (dedicated server only)
  int history = 0;
  int generation = 0;
};

const std::vector<MatchmakingPlayerConroller*>& MatchmakingPlayerConroller::All() { return AllList(); }

void MatchmakingPlayerConroller::ResetForTests() {
  ClientSideInfo.reset();
  _serverAPI.reset();
  _authenticatedClients.clear();
  _clientCount = 0;
  _clientHistoryIndex = 0;
  _serials = 0;
  _silentDrops = {};
  ++_generation;
}

void MatchmakingPlayerConroller::OnEnable() { AllList().push_back(this); }

void MatchmakingPlayerConroller::OnDisable() { std::erase(AllList(), this); }

LocalServerAPIRequester& MatchmakingPlayerConroller::ServerAPI() {
  if (!_serverAPI) {
    _serverAPI = std::make_shared<LocalServerAPIRequester>(GameServer::APIPort(), GameServer::LinkTimeoutSeconds);
  }
  return *_serverAPI;
}

engine::Task<void> MatchmakingPlayerConroller::WriteLine(std::shared_ptr<LocalServerAPIRequester> api,
                                                         std::string line) {
  engine::Debug::Log(line);
  engine::Task<void> sent = api->WriteMessage(line);
  co_await sent;
}

engine::Task<void> MatchmakingPlayerConroller::WriteClientCount(std::shared_ptr<LocalServerAPIRequester> api,
                                                                engine::Guid serverId, int clients,
                                                                std::size_t authenticated) {
  engine::Task<void> sent = WriteLine(std::move(api), engine::Format("{0} clients={1} authenticated={2} ",
                                                                     serverId.ToString(), clients, authenticated));
  co_await sent;
}

void MatchmakingPlayerConroller::Start() {
  _started = true;
  _serial = ++_serials;
  _serverSide = isServer();
  // Counted where they are let go: a client's own copies never leave through the server.
  if (_serverSide) {
    ++_clientCount;
    ++_clientHistoryIndex;
  }
  _serverOnly = Role::IsServerOnly(netIdentity());
  _localPlayer = isLocalPlayer();
  if (isClient() && isLocalPlayer()) {
    AnnounceAvatar(this);
    SendAuthentication();
  }
  if (_serverOnly) {
    ServerAPI();
    _timer = StartRoutine(AuthenticationTimer());
    if (Role::IsDedicatedServer()) StartRoutine(CredentialsDeadline());
  }
}

engine::Task<void> MatchmakingPlayerConroller::AnnounceAvatar(engine::Ref<MatchmakingPlayerConroller> self) {
  engine::Task<AnnouncedPlayer> loggedIn = IMatchPlayerServices::Current().LocalPlayer();
  AnnouncedPlayer player = co_await loggedIn;
  if (!self) co_return;
  self->_sync.clientID = player.id;
  self->SendCommand(kCmdCreateAvatar, player.id, player.name, player.skin, static_cast<std::uint32_t>(player.status));
}

void MatchmakingPlayerConroller::SendAuthentication() {
  if (!ClientSideInfo) return;
  SendCommand(kCmdAuthentication, ClientSideInfo->ClientInfo.ClientID, ClientSideInfo->ClientInfo.AccessKey);
}

void MatchmakingPlayerConroller::OnDeserialize(engine::NetworkReader& reader, bool initialState) {
  engine::NetworkBehaviour::OnDeserialize(reader, initialState);
  // The server sets the id only when it has verified the player.
  if (!reader.failed() && !_sync.clientID.empty()) _namedByServer = true;
}

bool MatchmakingPlayerConroller::MayReport() const { return isServer() || !ClientSideInfo || _namedByServer; }

void MatchmakingPlayerConroller::ClientAuthenticationRequest() {
  if (isLocalPlayer()) SendAuthentication();
}

engine::Routine MatchmakingPlayerConroller::AuthenticationTimer() {
  co_await engine::WaitForSecondsRealtime{kAuthenticationRequestSeconds};
  SendRpc(kRpcAuthentication);
  co_await engine::WaitForSecondsRealtime{AuthenticationTimeoutInterval};
  _timer = {};
  engine::Debug::LogWarning(engine::Format("{0} did not authenticate in time; kicked", netIdentity()->name()));
  Kick();
}

std::string MatchmakingPlayerConroller::Who() const {
  engine::NetworkConnection* connection = connectionToClient();
  return connection != nullptr ? connection->Describe() : netIdentity()->name();
}

engine::Routine MatchmakingPlayerConroller::CredentialsDeadline() {
  co_await engine::WaitForSecondsRealtime{kCredentialsSeconds};
  if (_credentialsTaken || _kicked) co_return;
  engine::NetworkConnection* connection = connectionToClient();
  if (connection == nullptr) co_return;
  connection->Drop();
  ++_silentDrops.unsaid;
  if (int count = _silentDrops.Take(engine::Time::realtimeSinceStartup())) {
    engine::Debug::LogWarning(
        engine::Format("Dropped {0} connection(s) that sent no credentials within {1} s", count, kCredentialsSeconds));
  }
}

void MatchmakingPlayerConroller::StopTimer() {
  if (_timer) StopRoutine(_timer);
  _timer = {};
}

void MatchmakingPlayerConroller::Kick() {
  if (_kicked) return;
  _kicked = true;
  StopTimer();
  if (_authenticatedClients.erase(_serial) > 0) _verificatedInServer = false;
  if (engine::NetworkConnection* connection = connectionToClient()) connection->verified = false;
  SendRpc(kRpcKick);
  StartRoutine(DropAfterKick());
}

engine::Routine MatchmakingPlayerConroller::DropAfterKick() {
  co_await engine::WaitForSecondsRealtime{kKickDropSeconds};
  if (engine::NetworkConnection* connection = connectionToClient()) connection->Disconnect();
}

void MatchmakingPlayerConroller::ClientKick() {
  if (!isLocalPlayer()) return;
  KickSequence();
}

engine::Task<void> MatchmakingPlayerConroller::KickSequence() {
  engine::Debug::Log("You are kicked");
  Metrica::ReportEvent("Network.PlayerKicked");
  engine::Task<void> left = IMatchPlayerServices::Current().LeaveAfterKick();
  co_await left;
}

void MatchmakingPlayerConroller::ServerCreateAvatar(std::string id, std::string name, std::string skin,
                                                    std::uint32_t premiumStatus) {
  if (premiumStatus > static_cast<std::uint32_t>(PremiumStatus::Gold)) {
    return RefuseCommand(engine::Format("premium status {0} is no status", premiumStatus));
  }
  // The match record copies the name to every player.
  if (!PlayerDataController::DisplayNameFits(name)) {
    return RefuseCommand(engine::Format("the display name is longer than {0} characters",
                                        PlayerDataController::kMaxDisplayNameCharacters));
  }
  if (!Role::IsServerOnly(netIdentity())) {
    // A host is the player's own game: there is no launcher to ask.
    return MakeRecord({std::move(id), std::move(name), std::move(skin)});
  }
  if (_kicked) return RefuseCommand("the player was kicked");
  if (_recordMade) return RefuseCommand("the player's match record exists");
  if (!_verificatedInServer) {
    // Kept until the launcher has verified the player; only then does the record exist.
    _announcement = Announcement{std::move(id), std::move(name), std::move(skin)};
    return;
  }
  if (id != _serverSideInfo->ClientID) {
    return RefuseCommand(engine::Format("the avatar's id \"{0}\" is not the verified id", id));
  }
  MakeRecord({std::move(id), std::move(name), std::move(skin)});
}

void MatchmakingPlayerConroller::MakeRecord(const Announcement& announcement) {
  _recordMade = true;
  // The status a client claims is not proof: rewards follow the backend's record of the
  // player, and are granted as for no status where there is no backend to ask.
  if (Role::IsServerOnly(netIdentity()) && ServerRewardController::GrantsToBackend()) {
    MakeRecordWithBackendStatus(this, announcement);
    return;
  }
  IMatchPlayerServices::Current().CreateInServer(announcement.id, netIdentity(), announcement.name, announcement.skin,
                                                 PremiumStatus::NoStatus);
}

engine::Task<void> MatchmakingPlayerConroller::MakeRecordWithBackendStatus(engine::Ref<MatchmakingPlayerConroller> self,
                                                                           Announcement announcement) {
  engine::Task<PremiumStatus> read = BackendPlayerStatus::Read(announcement.id);
  PremiumStatus status = co_await read;
  if (!self || self->_kicked) co_return;  // gone meanwhile
  IMatchPlayerServices::Current().CreateInServer(announcement.id, self->netIdentity(), announcement.name,
                                                 announcement.skin, status);
}

void MatchmakingPlayerConroller::ServerAuthentication(std::string id, std::string key) {
  if (_kicked) return RefuseCommand("the player was kicked");
  if (_verificatedInServer || _verifying) return RefuseCommand("the player is verified or being verified");
  if (Role::IsServerOnly(netIdentity()) && GameServer::stopping()) {
    // It would be verified only to be dropped when the process ends.
    _credentialsTaken = true;
    engine::Debug::LogWarning(
        engine::Format("Player {0} on {1} refused: the match is over and the server is stopping; kicked", id, Who()));
    return Kick();
  }
  std::optional<engine::Guid> parsedKey = engine::Guid::Parse(key);
  if (!parsedKey) return RefuseCommand("the access key is no GUID");
  if (Role::IsServerOnly(netIdentity()) && NamesNobody(id, *parsedKey)) {
    // Not worth a question to the launcher: no admitted player has such a pair.
    engine::Debug::LogWarning(
        engine::Format("{0} sent no player's credentials (an empty id or the zero key); kicked", Who()));
    return Kick();
  }
  engine::Guid serverId = GameServer::GetServerID();
  if (serverId.IsEmpty()) {
    engine::Debug::LogError("Error server id");
    StopTimer();
    if (Role::IsServerOnly(netIdentity())) Kick();
    return;
  }
  _verifying = true;
  _credentialsTaken = true;
  ServerAPI();
  Verify(this, _serverAPI, serverId, std::move(id), *parsedKey);
}

engine::Task<void> MatchmakingPlayerConroller::Verify(engine::Ref<MatchmakingPlayerConroller> self,
                                                      std::shared_ptr<LocalServerAPIRequester> api,
                                                      engine::Guid serverId, std::string id, engine::Guid key) {
  GameClientInfo info;
  try {
    engine::Task<GameClientInfo> asked = api->GetClient(serverId, id, key);
    info = co_await asked;
  } catch (const std::exception& error) {
    // No verdict: the timer kicks the player unless a later try passes.
    engine::Debug::LogWarning(engine::Format("The launcher could not check player {0}: {1}", id, error.what()));
    if (self) self->_verifying = false;
    co_return;
  }
  if (!self) co_return;  // the connection left meanwhile
  self->_verifying = false;
  if (self->_kicked) co_return;
  if (Confirms(info, id, key)) {
    self->Verified(info);
  } else {
    engine::Debug::LogWarning(engine::Format("The launcher does not know player {0} with that key; kicked", id));
    self->Kick();
  }
  self->StopTimer();
}

void MatchmakingPlayerConroller::Verified(const GameClientInfo& info) {
  // The same player on an older connection is closed: one player, one place in the match.
  for (MatchmakingPlayerConroller* other : All()) {
    if (other != this && other->_verificatedInServer && other->_serverSideInfo &&
        other->_serverSideInfo->ClientID == info.ClientID) {
      engine::Debug::LogWarning(
          engine::Format("Player {0} joined again on another connection; the older one is closed", info.ClientID));
      other->Kick();
    }
  }
  _serverSideInfo = info;
  _authenticatedClients[_serial] = Entry(info);
  _verificatedInServer = true;
  engine::NetworkConnection* connection = connectionToClient();
  if (connection != nullptr) connection->verified = true;
  engine::Debug::Log(engine::Format("Player {0} verified on {1}", info.ClientID,
                                    connection != nullptr ? connection->Describe() : "no connection"));
  SetSyncVar(_sync.clientID, info.ClientID);
  if (_announcement) {
    Announcement announcement = std::move(*_announcement);
    _announcement.reset();
    if (announcement.id == info.ClientID) {
      MakeRecord(announcement);
    } else {
      engine::Debug::LogWarning(
          engine::Format("Player {0} announced the avatar of \"{1}\"; refused", info.ClientID, announcement.id));
    }
  }
}

void MatchmakingPlayerConroller::OnDestroy() {
  // At the process's end the launcher was told already, and nothing may hold the exit.
  if (!_started || !_serverSide || _localPlayer || engine::Application::isQuitting()) return;
  Departure departure;
  departure.api = _serverAPI;
  departure.serverId = GameServer::GetServerID();
  departure.clientsBefore = _clientCount;
  departure.authenticatedBefore = _authenticatedClients.size();
  --_clientCount;
  if (_verificatedInServer && _serverSideInfo && _authenticatedClients.erase(_serial) > 0) {
    departure.verifiedInfo = _serverSideInfo;
    departure.emptied = _authenticatedClients.empty();
  }
  departure.lastConnection = !departure.emptied && _clientCount == 0 && _serverOnly;
  departure.history = _clientHistoryIndex;
  departure.generation = _generation;
  if (!departure.api) {
    if (!departure.emptied && !departure.lastConnection) return;
    departure.api = std::make_shared<LocalServerAPIRequester>(GameServer::APIPort(), GameServer::LinkTimeoutSeconds);
  }
  Depart(std::move(departure));
}

namespace {

// Awaits a launcher step; its failure is logged and the caller goes on.
engine::Task<void> Logged(engine::Task<void> step, const char* what) {
  try {
    co_await step;
  } catch (const std::exception& error) {
    engine::Debug::LogWarning(engine::Format("Launcher: {0} failed: {1}", what, error.what()));
  }
}
engine::Task<void> Logged(engine::Task<bool> step, const char* what) {
  try {
    co_await step;
  } catch (const std::exception& error) {
    engine::Debug::LogWarning(engine::Format("Launcher: {0} failed: {1}", what, error.what()));
  }
}

// Whether the launcher took the end of the match. Only its "no" keeps the match: a launcher
// that fails to answer must not keep an emptied server alive.
engine::Task<bool> StopTaken(std::shared_ptr<LocalServerAPIRequester> api, engine::Guid serverId) {
  try {
    engine::Task<bool> asked = api->ServerStopMatch(serverId);
    co_return co_await asked;
  } catch (const std::exception& error) {
    engine::Debug::LogWarning(engine::Format("Launcher: the end of the match failed: {0}", error.what()));
  }
  co_return true;
}

}  // namespace

// Each launcher step's failure is logged and the next step still runs: a launcher that is down
// must not keep an emptied server alive.
engine::Task<void> MatchmakingPlayerConroller::Depart(Departure departure) {
  std::shared_ptr<LocalServerAPIRequester> api = departure.api;
  engine::Task<void> counted = Logged(
      WriteClientCount(api, departure.serverId, departure.clientsBefore, departure.authenticatedBefore), "a log line");
  co_await counted;
  if (departure.verifiedInfo) {
    std::optional<engine::Guid> key = engine::Guid::Parse(departure.verifiedInfo->AccessKey);
    engine::Task<void> told =
        Logged(api->KickClient(departure.serverId, departure.verifiedInfo->ClientID, key.value_or(engine::Guid{})),
               "the departure of a player");
    co_await told;
    if (!departure.emptied || !GameServer::TryBeginStop()) co_return;
    engine::Task<bool> stopped = StopTaken(api, departure.serverId);
    if (co_await stopped) {
      engine::Task<void> finished = FinishEmptiedMatch(std::move(departure));
      co_await finished;
      co_return;
    }
    // The launcher has admitted a player who is still on the way (one coming back, whose old
    // connection this was): the match waits for it as for any connection.
    GameServer::CancelStop();
    engine::Task<void> waits =
        Logged(WriteLine(api, "The launcher keeps the match for a player on the way; waiting for it"), "a log line");
    co_await waits;
    engine::Task<void> waited = WaitForAConnection(std::move(departure));
    co_await waited;
    co_return;
  }
  if (!departure.lastConnection) co_return;
  engine::Task<void> waited = WaitForAConnection(std::move(departure));
  co_await waited;
}

engine::Task<void> MatchmakingPlayerConroller::FinishEmptiedMatch(Departure departure) {
  std::shared_ptr<LocalServerAPIRequester> api = departure.api;
  // The grants still on their way go out before the process ends, within a bound.
  engine::Task<bool> sent = ServerRewardController::SendAllHeld(kSendHeldSeconds);
  co_await sent;
  engine::Task<void> recount =
      Logged(WriteClientCount(api, departure.serverId, _clientCount, _authenticatedClients.size()), "a log line");
  co_await recount;
  engine::Task<void> quitting = Logged(WriteLine(api, "Application.Quit1"), "a log line");
  co_await quitting;
  co_await engine::Delay(kQuitDelaySeconds);
  if (departure.generation != _generation) co_return;
  engine::Task<void> completed = Logged(WriteLine(api, "Application.Quit1.Completed"), "a log line");
  co_await completed;
  engine::Application::Quit(0);
}

engine::Task<void> MatchmakingPlayerConroller::WaitForAConnection(Departure departure) {
  std::shared_ptr<LocalServerAPIRequester> api = departure.api;
  engine::Task<void> first = Logged(
      WriteLine(api, engine::Format("1. hist = {0} _clientHistoryIndex = {1}", departure.history, _clientHistoryIndex)),
      "a log line");
  co_await first;
  co_await engine::Delay(kEmptyWaitSeconds);
  if (departure.generation != _generation) co_return;
  engine::Task<void> second = Logged(
      WriteLine(api, engine::Format("2. hist = {0} _clientHistoryIndex = {1}", departure.history, _clientHistoryIndex)),
      "a log line");
  co_await second;
  if (_clientHistoryIndex != departure.history) co_return;  // somebody connected meanwhile
  if (!GameServer::TryBeginStop()) co_return;
  engine::Task<void> stopped = Logged(api->ServerStopMatch(departure.serverId), "the end of the match");
  co_await stopped;
  engine::Task<void> quitting = Logged(WriteLine(api, "Application.Quit2"), "a log line");
  co_await quitting;
  engine::Application::Quit(0);
}
