#pragma once
// The per-player connection controller, on every player's networked player object. The client
// announces its player and proves with the client id and access key that matchmaking handed
// out that it was admitted to this match. The dedicated server checks that pair with the
// launcher, kicks players who fail or do not answer in time, and ends the process once the
// match has emptied.
//
// On a dedicated server nothing of a player counts before the launcher verified it: its match
// record is made (or taken over) only then, under the verified client id; a connection not yet
// verified, or kicked, has its commands refused (NetworkConnection::verified is the gate other
// command bodies read). A second connection verified as the same player closes the older one.
// When the last verified player leaves, the match ends unless the launcher refuses the stop (it
// has let in a player not here yet): then the server waits for a connection as an empty one does.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "matchmaking/LauncherRecords.h"
#include "matchmaking/MatchmakingRecords.h"
#include "platform/core/Routine.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkLog.h"
#include "server/LocalServerAPIRequester.h"
#include "server/MatchPlayerServices.h"

class MatchmakingPlayerConroller : public engine::NetworkBehaviour {
 public:
  static constexpr float kAuthenticationRequestSeconds = 1.f;
  static constexpr float kKickDropSeconds = 10.f;
  static constexpr double kQuitDelaySeconds = 10.0;  // after the last verified player left
  static constexpr double kSendHeldSeconds = 30.0;   // the longest the grants held may take then
  static constexpr double kEmptyWaitSeconds = 10.0;  // for a new connection after the last one left
  // A dedicated server drops a connection whose client has sent no credentials this long after
  // it came: an honest client sends them as soon as its player object starts, and a silent one
  // must not hold a place meanwhile.
  static constexpr float kCredentialsSeconds = 5.f;

  // Seconds a client has to authenticate after the server's request.
  float AuthenticationTimeoutInterval = 30.f;

  // Client: matchmaking's reply for the joined match (its ClientInfo is the proof of admission).
  static inline std::optional<MatchConnectionInfo> ClientSideInfo;
  // Every enabled controller.
  static const std::vector<MatchmakingPlayerConroller*>& All();

  // The player's backend id: on the server the verified one, empty before.
  const std::string& ClientID() const { return _sync.clientID; }
  // Server: the launcher's record of this player once verified.
  const std::optional<GameClientInfo>& ServerSideInfo() const { return _serverSideInfo; }
  bool verified() const { return _verificatedInServer; }
  bool kicked() const { return _kicked; }
  // The local player's own controller: whether the server takes the player's reports yet. A
  // client that proves its admission waits for the server's word that it verified the player
  // (the server names the verified id); a host, or a client without matchmaking's credentials,
  // has nothing to wait for.
  bool MayReport() const;

  // Server: sends the kick to the client and closes its connection 10 s later.
  void Kick();

  // Class-wide counts of this process's server: controllers started, minus those gone; ever started.
  static int clientCount() { return _clientCount; }
  static int clientHistoryIndex() { return _clientHistoryIndex; }
  static std::size_t authenticatedCount() { return _authenticatedClients.size(); }
  static void ResetForTests();

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnDestroy() override;
  void OnDeserialize(engine::NetworkReader& reader, bool initialState) override;

 protected:
  struct SyncState {
    std::string clientID;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::clientID>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  struct Announcement {
    std::string id, name, skin;
  };
  struct Departure;

  void ServerCreateAvatar(std::string id, std::string name, std::string skin, std::uint32_t premiumStatus);
  void ServerAuthentication(std::string id, std::string key);
  void ClientAuthenticationRequest();
  void ClientKick();

  // The player's connection for log lines.
  std::string Who() const;
  void SendAuthentication();
  void Verified(const GameClientInfo& info);
  void MakeRecord(const Announcement& announcement);
  void StopTimer();
  engine::Routine AuthenticationTimer();
  engine::Routine CredentialsDeadline();
  engine::Routine DropAfterKick();
  static engine::Task<void> Verify(engine::Ref<MatchmakingPlayerConroller> self,
                                   std::shared_ptr<LocalServerAPIRequester> api, engine::Guid serverId, std::string id,
                                   engine::Guid key);
  static engine::Task<void> AnnounceAvatar(engine::Ref<MatchmakingPlayerConroller> self);
  static engine::Task<void> MakeRecordWithBackendStatus(engine::Ref<MatchmakingPlayerConroller> self,
                                                        Announcement announcement);
  static engine::Task<void> KickSequence();
  static engine::Task<void> Depart(Departure departure);
  static engine::Task<void> FinishEmptiedMatch(Departure departure);
  // Stops the match unless somebody connects within kEmptyWaitSeconds.
  static engine::Task<void> WaitForAConnection(Departure departure);
  static LocalServerAPIRequester& ServerAPI();
  static engine::Task<void> WriteClientCount(std::shared_ptr<LocalServerAPIRequester> api, engine::Guid serverId,
                                             int clients, std::size_t authenticated);
  static engine::Task<void> WriteLine(std::shared_ptr<LocalServerAPIRequester> api, std::string line);

  static inline const engine::Command<&MatchmakingPlayerConroller::ServerCreateAvatar> kCmdCreateAvatar{
      "CmdCreateAvatar"};
  static inline const engine::Command<&MatchmakingPlayerConroller::ServerAuthentication> kCmdAuthentication{
      "CmdAuthentication"};
  static inline const engine::ClientRpc<&MatchmakingPlayerConroller::ClientAuthenticationRequest> kRpcAuthentication{
      "RpcAuthentication"};
  static inline const engine::ClientRpc<&MatchmakingPlayerConroller::ClientKick> kRpcKick{"RpcKick"};

  static inline std::shared_ptr<LocalServerAPIRequester> _serverAPI;
  // One entry per verified connection (by controller serial): its client id, a colon, its key.
  static inline std::map<int, std::string> _authenticatedClients;
  static inline int _clientCount = 0;
  static inline int _clientHistoryIndex = 0;
  static inline int _serials = 0;
  static inline int _generation = 0;                       // ResetForTests leaves the departures under way behind
  static inline engine::netlog::CountedLine _silentDrops;  // connections dropped for sending no credentials

  SyncState _sync;
  std::optional<GameClientInfo> _serverSideInfo;
  bool _verificatedInServer = false;
  bool _verifying = false;
  bool _credentialsTaken = false;  // the client sent credentials worth checking
  bool _namedByServer = false;     // client: the server's copy of the id has come, so it verified the player
  bool _kicked = false;
  bool _recordMade = false;
  bool _started = false;
  bool _serverSide = false;  // as it was at start: the departure runs when the identity is gone
  bool _serverOnly = false;
  bool _localPlayer = false;
  int _serial = 0;
  engine::RoutineHandle _timer;
  std::optional<Announcement> _announcement;
};
