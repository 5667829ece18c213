#pragma once
// The records the matchmaking service and its client exchange, as JSON objects whose keys are
// the field names in declaration order (ToJson). Enumerations travel as their integers.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "matchmaking/LauncherRecords.h"
#include "matchmaking/OrderedJson.h"
#include "platform/core/Json.h"

// The request header that carries the player's backend session ticket, by which the service
// learns that the player id in the address is the sender's own. Never logged.
inline constexpr const char* kMatchmakingSessionHeader = "X-Session-Ticket";

// Flags of the players a player may be matched with.
enum class MatchmakingGroups : std::uint64_t {
  Tutorial = 1,
  All = 2,
};

struct MatchmakingRequest {
  struct MatchRequest {
    std::string Scene;
    std::string GameMode;
    std::string Arrangement;
    std::string Scenario;
    TARNBY_JSON_FIELDS(MatchRequest, Scene, GameMode, Arrangement, Scenario)
    MATCHMAKING_ORDERED_JSON(MatchRequest, Scene, GameMode, Arrangement, Scenario)
  };

  std::string ClientName;
  std::string ClientAvatar;  // the client sends it empty
  bool AllowConnectionToAnyMatch = false;
  std::uint64_t PlayersGroup = std::numeric_limits<std::uint64_t>::max();  // every group until set
  std::vector<MatchRequest> SortedMatchRequest;                            // the wanted levels, most wanted first

  // For the receiving side: every entry names a scene.
  bool IsValid() const;
  // For the receiving side: the request in `text`, with a missing or null text of an entry read
  // as empty; none (the reason in `error`) when the text is no request, the list or an entry
  // is missing or null, or the request is not valid.
  static std::optional<MatchmakingRequest> ReadValid(std::string_view text, std::string* error = nullptr);

  TARNBY_JSON_FIELDS(MatchmakingRequest, ClientName, ClientAvatar, AllowConnectionToAnyMatch, PlayersGroup,
                     SortedMatchRequest)
  MATCHMAKING_ORDERED_JSON(MatchmakingRequest, ClientName, ClientAvatar, AllowConnectionToAnyMatch, PlayersGroup,
                           SortedMatchRequest)
};

struct MatchLobbyInfo {
  enum LobbyState : std::int32_t {
    WaitingForPlayers = 0,
    Loading = 1,
    ReadyToPlay = 2,
    Play = 3,
    Close = 4,
  };

  struct PlayerInfo {
    std::string Name;
    std::string PublicID;  // the player's backend id
    float Progress = 0;    // loading progress, 0 to 1
    bool Ready = false;
    std::string Avatar;
    float JoinTime = 0;
    float UpdateTime = 0;
    TARNBY_JSON_FIELDS(PlayerInfo, Name, PublicID, Progress, Ready, Avatar, JoinTime, UpdateTime)
    MATCHMAKING_ORDERED_JSON(PlayerInfo, Name, PublicID, Progress, Ready, Avatar, JoinTime, UpdateTime)
  };

  // The body of a lobby state request.
  struct ChangeInfoRequest {
    float Progress = 0;
    bool Ready = false;
    TARNBY_JSON_FIELDS(ChangeInfoRequest, Progress, Ready)
    MATCHMAKING_ORDERED_JSON(ChangeInfoRequest, Progress, Ready)
  };

  std::vector<PlayerInfo> Players;
  LobbyState State = WaitingForPlayers;
  float CurrentTime = 0;  // the service's clock
  TARNBY_JSON_FIELDS(MatchLobbyInfo, Players, State, CurrentTime)
  MATCHMAKING_ORDERED_JSON(MatchLobbyInfo, Players, State, CurrentTime)
};

struct MatchPublicInfo {
  std::string MatchPublicID;  // a GUID in its 36-character text form
  MatchAddress Address;
  std::string Scene;
  std::string GameMode;
  std::string Arrangement;
  std::string Scenario;
  MatchLobbyInfo LobbyInfo;
  TARNBY_JSON_FIELDS(MatchPublicInfo, MatchPublicID, Address, Scene, GameMode, Arrangement, Scenario, LobbyInfo)
  MATCHMAKING_ORDERED_JSON(MatchPublicInfo, MatchPublicID, Address, Scene, GameMode, Arrangement, Scenario, LobbyInfo)
};

struct MatchConnectionInfo {
  enum Result : std::int32_t {
    Success = 2,
    ThisVersionIsNotSupported = 4,
    NotHaveAvailableScenes = 8,
    CreateMatchError = 16,
    CretedNewMatch = 32,
    JoinedTheMatch = 64,
    NotFoundSceneName = 128,
    NotFoundMatch = 256,
    RoomIsFull = 512,
    ServerNotFound = 1024,
    InvalidRequest = 2048,
    TimeoutException = 4096,
  };

  ::MatchPublicInfo MatchPublicInfo;
  GameClientInfo ClientInfo;       // the credentials for the match server
  std::int32_t MessageResult = 0;  // Result flags
  std::string TextMessage;

  bool IsSuccess() const { return (MessageResult & Success) != 0; }
  bool HasError() const { return !IsSuccess(); }
  static MatchConnectionInfo Error(std::int32_t result, std::string message);

  // The names of the set flags in ascending value order, ", " between them; bits of no flag
  // follow as their number, and no bit at all is "0".
  static std::string ResultText(std::int32_t result);

  TARNBY_JSON_FIELDS(MatchConnectionInfo, MatchPublicInfo, ClientInfo, MessageResult, TextMessage)
  MATCHMAKING_ORDERED_JSON(MatchConnectionInfo, MatchPublicInfo, ClientInfo, MessageResult, TextMessage)
};

// The service side's hosts; the client does not use it.
struct HostsConfig {
  struct HostConfig {
    std::uint16_t MaxGameServersCount = 0;
    std::uint16_t StartPort = 10000;
    std::string Host;
    TARNBY_JSON_FIELDS(HostConfig, MaxGameServersCount, StartPort, Host)
    MATCHMAKING_ORDERED_JSON(HostConfig, MaxGameServersCount, StartPort, Host)
  };
  std::vector<HostConfig> Hosts;
  TARNBY_JSON_FIELDS(HostsConfig, Hosts)
  MATCHMAKING_ORDERED_JSON(HostsConfig, Hosts)
};

// The JSON text of a record, keys in declaration order.
template <class T>
std::string ToJson(const T& record) {
  nlohmann::ordered_json document;
  to_json(document, record);
  return document.dump();
}

// True for a text that may name a configuration document (ConfigKeys::IsSafeName), and for the
// empty text, which names none.
bool IsConfigurationKey(std::string_view name);
