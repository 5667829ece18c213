#pragma once
// The online backend SDK: the client interface (a player logged in on this device, one session
// per login) and the server interface (any player by id, with the title's developer key). Every
// call is asynchronous and completes on the main thread with a BackendResult; every request has
// a whole-request deadline, after which it completes with the connection error (code 2).
// Secrets (device ids, session tickets, the developer key) are never written to a log.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/Task.h"
#include "platform/services/BackendError.h"
#include "platform/services/BackendModels.h"
#include "platform/services/BackendTransport.h"

namespace engine {

struct BackendSettings {
  static constexpr double kDefaultRequestTimeoutSeconds = 30.0;
  std::string titleId;
  std::string developerSecretKey;  // server processes only; never logged
  double requestTimeoutSeconds = kDefaultRequestTimeoutSeconds;
};

// The client interface. A login replaces the session: the calls after it carry its ticket.
// A call other than a login made without a session completes with NotAuthenticated and sends
// nothing.
class BackendClient {
 public:
  BackendClient(std::shared_ptr<BackendTransport> transport, std::shared_ptr<BackendSettings> settings);

  Task<BackendResult<LoginResult>> LoginWithAndroidDeviceId(LoginWithAndroidDeviceIdRequest request);
  Task<BackendResult<LoginResult>> LoginWithCustomId(LoginWithCustomIdRequest request);
  Task<BackendResult<CombinedInfoResult>> GetCombinedInfo(CombinedInfoRequest request);
  Task<BackendResult<UpdateUserDataResult>> UpdateUserData(UpdateUserDataRequest request);
  Task<BackendResult<GetUserDataResult>> GetUserReadOnlyData(GetUserDataRequest request);
  Task<BackendResult<GetUserInventoryResult>> GetUserInventory(GetUserInventoryRequest request = {});
  Task<BackendResult<GetStoreItemsResult>> GetStoreItems(GetStoreItemsRequest request);
  Task<BackendResult<PurchaseItemResult>> PurchaseItem(PurchaseItemRequest request);
  Task<BackendResult<UnlockContainerItemResult>> UnlockContainerItem(UnlockContainerItemRequest request);
  Task<BackendResult<UpdateDisplayNameResult>> UpdateUserTitleDisplayName(UpdateDisplayNameRequest request);
  Task<BackendResult<GetLeaderboardResult>> GetLeaderboardAroundPlayer(GetLeaderboardAroundPlayerRequest request);
  Task<BackendResult<GetLeaderboardResult>> GetLeaderboard(GetLeaderboardRequest request);
  Task<BackendResult<GetPlayerStatisticsResult>> GetPlayerStatistics(GetPlayerStatisticsRequest request);
  Task<BackendResult<GetTitleDataResult>> GetTitleData(GetTitleDataRequest request);
  Task<BackendResult<ExecuteCloudScriptResult>> ExecuteCloudScript(ExecuteCloudScriptRequest request);

  bool IsLoggedIn() const { return !_sessionTicket.empty(); }
  const std::string& playerId() const { return _playerId; }
  const std::string& sessionTicket() const { return _sessionTicket; }  // never log it
  void ForgetSession();
  // Sends later calls through `transport` and forgets the session; a login still in flight on
  // the earlier transport then leaves the session alone.
  void UseTransport(std::shared_ptr<BackendTransport> transport);

 private:
  template <class Result, class Request>
  Task<BackendResult<Result>> Call(std::string operation, Request request);
  Task<BackendResult<LoginResult>> Login(std::string operation, nlohmann::json body);

  std::shared_ptr<BackendTransport> _transport;
  std::shared_ptr<BackendSettings> _settings;
  std::string _playerId;
  std::string _sessionTicket;
  unsigned _generation = 0;  // counts transports and forgotten sessions
};

// The server interface. Without a developer key a call completes with InvalidDeveloperKey and
// sends nothing.
class BackendServer {
 public:
  BackendServer(std::shared_ptr<BackendTransport> transport, std::shared_ptr<BackendSettings> settings);

  Task<BackendResult<ModifyUserVirtualCurrencyResult>> AddUserVirtualCurrency(AddUserVirtualCurrencyRequest request);
  Task<BackendResult<UpdatePlayerStatisticsResult>> UpdatePlayerStatistics(UpdatePlayerStatisticsRequest request);
  Task<BackendResult<ExecuteCloudScriptResult>> ExecuteCloudScript(ServerExecuteCloudScriptRequest request);
  Task<BackendResult<GetTitleDataResult>> GetTitleData(GetTitleDataRequest request);
  Task<BackendResult<SetTitleDataResult>> SetTitleData(SetTitleDataRequest request);
  Task<BackendResult<AuthenticateSessionTicketResult>> AuthenticateSessionTicket(
      AuthenticateSessionTicketRequest request);
  Task<BackendResult<GetUserInventoryResult>> GetUserInventory(ServerGetUserInventoryRequest request);

  bool HasDeveloperKey() const { return !_settings->developerSecretKey.empty(); }
  void UseTransport(std::shared_ptr<BackendTransport> transport) { _transport = std::move(transport); }

 private:
  template <class Result, class Request>
  Task<BackendResult<Result>> Call(std::string operation, Request request);

  std::shared_ptr<BackendTransport> _transport;
  std::shared_ptr<BackendSettings> _settings;
};

// The server key file: a JSON object with "ConfigControllerKey" (the developer key) and
// "TitleId".
struct BackendServerKey {
  std::string developerSecretKey;  // never logged
  std::string titleId;
  // None, with the reason in `error`, when the file is missing or not such an object. A file
  // that the group or others may read is named in a warning (the key is still used).
  static std::optional<BackendServerKey> ReadFile(const std::filesystem::path& path, std::string* error = nullptr);
};

// The process's SDK: one settings record (title id, developer key, deadline) shared by its
// client and server interfaces, over one transport.
class Backend {
 public:
  Backend() = delete;

  static BackendSettings& Settings();
  static BackendClient& Client();
  static BackendServer& Server();
  // Replaces the transport (and so the client's session); null goes back to an HTTPS transport
  // without an address, on which every call fails with the connection error.
  static void Install(std::shared_ptr<BackendTransport> transport);
  // Installs the HTTPS transport for `settings`.
  static void UseHttps(BackendHttpsSettings settings);
  // Back to the state at start: no transport, default settings.
  static void Reset();
};

}  // namespace engine
