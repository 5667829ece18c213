#pragma once
// How the backend SDK's calls travel: one call is a named operation with a JSON body and the
// credentials it goes with; its answer is the JSON result or a BackendError. The HTTPS
// transport talks to the backend service; tests install a recording one instead.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Task.h"
#include "platform/services/BackendError.h"

namespace engine {

// The operations, as they are named on the wire (POST /<operation>).
namespace BackendOperation {
inline constexpr const char* LoginWithAndroidDeviceId = "client/login-android-device";
inline constexpr const char* LoginWithCustomId = "client/login-custom-id";
inline constexpr const char* GetCombinedInfo = "client/combined-info";
inline constexpr const char* UpdateUserData = "client/update-user-data";
inline constexpr const char* GetUserReadOnlyData = "client/read-only-data";
inline constexpr const char* GetUserInventory = "client/inventory";
inline constexpr const char* GetStoreItems = "client/store-items";
inline constexpr const char* PurchaseItem = "client/purchase-item";
inline constexpr const char* UnlockContainerItem = "client/unlock-container";
inline constexpr const char* UpdateUserTitleDisplayName = "client/display-name";
inline constexpr const char* GetLeaderboardAroundPlayer = "client/leaderboard-around-player";
inline constexpr const char* GetLeaderboard = "client/leaderboard";
inline constexpr const char* GetPlayerStatistics = "client/player-statistics";
inline constexpr const char* ClientGetTitleData = "client/title-data";
inline constexpr const char* ClientExecuteCloudScript = "client/cloud-function";
inline constexpr const char* AddUserVirtualCurrency = "server/add-currency";
inline constexpr const char* UpdatePlayerStatistics = "server/update-statistics";
inline constexpr const char* ServerExecuteCloudScript = "server/cloud-function";
inline constexpr const char* ServerGetTitleData = "server/title-data";
inline constexpr const char* SetTitleData = "server/set-title-data";
inline constexpr const char* AuthenticateSessionTicket = "server/authenticate-session-ticket";
inline constexpr const char* ServerGetUserInventory = "server/inventory";
}  // namespace BackendOperation

// Request headers of the credentials.
inline constexpr const char* kBackendSessionHeader = "X-Session-Ticket";
inline constexpr const char* kBackendDeveloperKeyHeader = "X-Developer-Key";
inline constexpr const char* kBackendTitleHeader = "X-Title-Id";

// An answer's body: the result record for a success (HTTP 200); for a refusal (HTTP 4xx or 5xx)
// {"errorCode": <int>, "error": "<name>", "errorMessage": "<text>"}.

struct BackendCall {
  std::string operation;  // "client/login-custom-id", "server/add-currency", ...
  nlohmann::json body;    // the request record
  // Credentials: never logged. A client call carries the session ticket of its login (none for
  // the logins themselves), a server call the developer key.
  std::string sessionTicket;
  std::string developerKey;
  std::string titleId;
  double timeoutSeconds = 0;  // the whole request's deadline (connecting, sending, the answer)
};

class BackendTransport {
 public:
  virtual ~BackendTransport() = default;
  // Completes on the main thread. A request that gets no answer within `timeoutSeconds`, or an
  // answer that is cut off or not the backend's, completes with the connection error (code 2).
  virtual Task<BackendResult<nlohmann::json>> Send(BackendCall call) = 0;
};

// The backend service's address and the authority its certificate must chain to.
struct BackendHttpsSettings {
  std::string baseUrl;  // "https://127.0.0.1:8443"; empty: every call fails with code 2
  // PEM authority trusted beside the system's, installed as the HTTP client's extra authority
  // (process-wide); empty leaves that setting as it is.
  std::string caFile;
};

// The transport that talks HTTPS to the backend service, validating its certificate and name.
// Requests run on worker threads.
std::shared_ptr<BackendTransport> MakeHttpsBackendTransport(BackendHttpsSettings settings);

}  // namespace engine
