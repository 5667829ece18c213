/*
 * Carries backend calls from typed request records to a transport and back to typed results. A
 * request becomes JSON, MakeCall adds the title and timeout, SendAndDecode awaits the transport
 * and Decode rebuilds the record, with a refused or malformed answer returned as a BackendError.
 * The client needs a login before its other calls, because Login stores the session ticket that
 * Call attaches; the server attaches the developer key from the settings instead. Backend keeps
 * one client and one server for the process, both reading the same settings object.
 */
#include "platform/services/Backend.h"

#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"

namespace engine {

namespace {

// The answer's record; a body of another shape counts as no answer from the backend.
template <class Result>
BackendResult<Result> Decode(const std::string& operation, BackendResult<nlohmann::json> answer) {
  // The transport's error is passed on unchanged; past this line the answer has a value to read.
  if (!answer.ok()) return *answer.error();
  try {
    Result result{};
    // The unqualified call picks the from_json overload for the record type. JSON exceptions, such
    // as one for a field of the wrong type, become a ConnectionError below; exceptions of other
    // kinds pass through.
    from_json(*answer.value(), result);
    return result;
  } catch (const nlohmann::json::exception& error) {
    return BackendError::Make(BackendErrorCode::ConnectionError,
                              "the answer to " + operation + " is malformed: " + error.what());
  }
}

// Title and timeout are copied here, so a later change of settings affects only calls made after
// it. The session ticket or developer key is left for the caller to fill in.
BackendCall MakeCall(std::string operation, nlohmann::json body, const BackendSettings& settings) {
  BackendCall call;
  call.operation = std::move(operation);
  call.body = std::move(body);
  call.titleId = settings.titleId;
  call.timeoutSeconds = settings.requestTimeoutSeconds;
  return call;
}

// Sends one call and reads its answer as the call's result record.
template <class Result>
Task<BackendResult<Result>> SendAndDecode(std::shared_ptr<BackendTransport> transport, BackendCall call) {
  // Copied out first, because `call` is moved into Send and the name is needed afterwards for the
  // error text. `transport` is taken by value, which keeps it alive during the wait even if the
  // client switches to another one.
  std::string operation = call.operation;
  BackendResult<nlohmann::json> answer = co_await transport->Send(std::move(call));
  co_return Decode<Result>(operation, std::move(answer));
}

}  // namespace

// ---- Client ----

BackendClient::BackendClient(std::shared_ptr<BackendTransport> transport, std::shared_ptr<BackendSettings> settings)
    : _transport(std::move(transport)), _settings(std::move(settings)) {}

// Raising the generation also makes a login that is still waiting for its answer unable to store
// its session afterwards.
void BackendClient::ForgetSession() {
  _playerId.clear();
  _sessionTicket.clear();
  ++_generation;
}

void BackendClient::UseTransport(std::shared_ptr<BackendTransport> transport) {
  _transport = std::move(transport);
  // The stored ticket came through the previous transport, so the player has to log in again on
  // the new one.
  ForgetSession();
}

template <class Result, class Request>
Task<BackendResult<Result>> BackendClient::Call(std::string operation, Request request) {
  // Without a ticket the call ends here and the transport is not contacted.
  if (_sessionTicket.empty()) {
    co_return BackendError::Make(BackendErrorCode::NotAuthenticated, operation + " needs a login first");
  }
  BackendCall call = MakeCall(operation, nlohmann::json(request), *_settings);
  // The ticket is copied into the call, so a login or ForgetSession during the wait doesn't alter
  // a request already under way.
  call.sessionTicket = _sessionTicket;
  co_return co_await SendAndDecode<Result>(_transport, std::move(call));
}

Task<BackendResult<LoginResult>> BackendClient::Login(std::string operation, nlohmann::json body) {
  // Remembered to detect a session change during the wait. If two logins both read 3, the first
  // good answer stores its session and moves the count to 4; the second finds 3 against 4 and
  // leaves the session alone, though its caller still gets the result. Members are used again
  // after the wait, so the client must outlive a pending login.
  unsigned generation = _generation;
  BackendResult<LoginResult> result =
      co_await SendAndDecode<LoginResult>(_transport, MakeCall(operation, std::move(body), *_settings));
  // An answer without a ticket is turned into an error, since storing it would report a login
  // while Call went on refusing for lack of a ticket.
  if (result.ok() && result->sessionTicket.empty()) {
    result = BackendError::Make(BackendErrorCode::ConnectionError, "the answer to " + operation + " has no session");
  }
  if (result.ok() && generation == _generation) {
    _playerId = result->playerId;
    _sessionTicket = result->sessionTicket;
    ++_generation;
  }
  co_return result;
}

// Logins go to Login and not to Call, which would refuse them for want of the very ticket they are
// meant to fetch.
Task<BackendResult<LoginResult>> BackendClient::LoginWithAndroidDeviceId(LoginWithAndroidDeviceIdRequest request) {
  return Login(BackendOperation::LoginWithAndroidDeviceId, nlohmann::json(request));
}
Task<BackendResult<LoginResult>> BackendClient::LoginWithCustomId(LoginWithCustomIdRequest request) {
  return Login(BackendOperation::LoginWithCustomId, nlohmann::json(request));
}
Task<BackendResult<CombinedInfoResult>> BackendClient::GetCombinedInfo(CombinedInfoRequest request) {
  return Call<CombinedInfoResult>(BackendOperation::GetCombinedInfo, std::move(request));
}
Task<BackendResult<UpdateUserDataResult>> BackendClient::UpdateUserData(UpdateUserDataRequest request) {
  return Call<UpdateUserDataResult>(BackendOperation::UpdateUserData, std::move(request));
}
Task<BackendResult<GetUserDataResult>> BackendClient::GetUserReadOnlyData(GetUserDataRequest request) {
  return Call<GetUserDataResult>(BackendOperation::GetUserReadOnlyData, std::move(request));
}
Task<BackendResult<GetUserInventoryResult>> BackendClient::GetUserInventory(GetUserInventoryRequest request) {
  return Call<GetUserInventoryResult>(BackendOperation::GetUserInventory, std::move(request));
}
Task<BackendResult<GetStoreItemsResult>> BackendClient::GetStoreItems(GetStoreItemsRequest request) {
  return Call<GetStoreItemsResult>(BackendOperation::GetStoreItems, std::move(request));
}
Task<BackendResult<PurchaseItemResult>> BackendClient::PurchaseItem(PurchaseItemRequest request) {
  return Call<PurchaseItemResult>(BackendOperation::PurchaseItem, std::move(request));
}
Task<BackendResult<UnlockContainerItemResult>> BackendClient::UnlockContainerItem(UnlockContainerItemRequest request) {
  return Call<UnlockContainerItemResult>(BackendOperation::UnlockContainerItem, std::move(request));
}
Task<BackendResult<UpdateDisplayNameResult>> BackendClient::UpdateUserTitleDisplayName(
    UpdateDisplayNameRequest request) {
  return Call<UpdateDisplayNameResult>(BackendOperation::UpdateUserTitleDisplayName, std::move(request));
}
// Shares its result record with GetLeaderboard; only the request and the operation differ.
Task<BackendResult<GetLeaderboardResult>> BackendClient::GetLeaderboardAroundPlayer(
    GetLeaderboardAroundPlayerRequest request) {
  return Call<GetLeaderboardResult>(BackendOperation::GetLeaderboardAroundPlayer, std::move(request));
}
Task<BackendResult<GetLeaderboardResult>> BackendClient::GetLeaderboard(GetLeaderboardRequest request) {
  return Call<GetLeaderboardResult>(BackendOperation::GetLeaderboard, std::move(request));
}
Task<BackendResult<GetPlayerStatisticsResult>> BackendClient::GetPlayerStatistics(GetPlayerStatisticsRequest request) {
  return Call<GetPlayerStatisticsResult>(BackendOperation::GetPlayerStatistics, std::move(request));
}
// The server has an operation of the same name, so the constant carries a Client prefix here and a
// Server prefix there. Mixing them up would still compile, as both are passed as the operation
// text.
Task<BackendResult<GetTitleDataResult>> BackendClient::GetTitleData(GetTitleDataRequest request) {
  return Call<GetTitleDataResult>(BackendOperation::ClientGetTitleData, std::move(request));
}
Task<BackendResult<ExecuteCloudScriptResult>> BackendClient::ExecuteCloudScript(ExecuteCloudScriptRequest request) {
  return Call<ExecuteCloudScriptResult>(BackendOperation::ClientExecuteCloudScript, std::move(request));
}

// ---- Server ----

BackendServer::BackendServer(std::shared_ptr<BackendTransport> transport, std::shared_ptr<BackendSettings> settings)
    : _transport(std::move(transport)), _settings(std::move(settings)) {}

template <class Result, class Request>
Task<BackendResult<Result>> BackendServer::Call(std::string operation, Request request) {
  // The key is looked up at each call, so one put into the settings later works without rebuilding
  // the server. While it is empty, nothing is sent.
  if (_settings->developerSecretKey.empty()) {
    co_return BackendError::Make(BackendErrorCode::InvalidDeveloperKey, operation + " needs the developer key");
  }
  BackendCall call = MakeCall(operation, nlohmann::json(request), *_settings);
  call.developerKey = _settings->developerSecretKey;
  co_return co_await SendAndDecode<Result>(_transport, std::move(call));
}

Task<BackendResult<ModifyUserVirtualCurrencyResult>> BackendServer::AddUserVirtualCurrency(
    AddUserVirtualCurrencyRequest request) {
  return Call<ModifyUserVirtualCurrencyResult>(BackendOperation::AddUserVirtualCurrency, std::move(request));
}
Task<BackendResult<UpdatePlayerStatisticsResult>> BackendServer::UpdatePlayerStatistics(
    UpdatePlayerStatisticsRequest request) {
  return Call<UpdatePlayerStatisticsResult>(BackendOperation::UpdatePlayerStatistics, std::move(request));
}
Task<BackendResult<ExecuteCloudScriptResult>> BackendServer::ExecuteCloudScript(
    ServerExecuteCloudScriptRequest request) {
  return Call<ExecuteCloudScriptResult>(BackendOperation::ServerExecuteCloudScript, std::move(request));
}
Task<BackendResult<GetTitleDataResult>> BackendServer::GetTitleData(GetTitleDataRequest request) {
  return Call<GetTitleDataResult>(BackendOperation::ServerGetTitleData, std::move(request));
}
Task<BackendResult<SetTitleDataResult>> BackendServer::SetTitleData(SetTitleDataRequest request) {
  return Call<SetTitleDataResult>(BackendOperation::SetTitleData, std::move(request));
}
Task<BackendResult<AuthenticateSessionTicketResult>> BackendServer::AuthenticateSessionTicket(
    AuthenticateSessionTicketRequest request) {
  return Call<AuthenticateSessionTicketResult>(BackendOperation::AuthenticateSessionTicket, std::move(request));
}

Task<BackendResult<GetUserInventoryResult>> BackendServer::GetUserInventory(ServerGetUserInventoryRequest request) {
  return Call<GetUserInventoryResult>(BackendOperation::ServerGetUserInventory, std::move(request));
}

// ---- The server key file ----

std::optional<BackendServerKey> BackendServerKey::ReadFile(const std::filesystem::path& path, std::string* error) {
  // Gives each failure the same exit: `error` may be null, in which case the reason is dropped and
  // the caller just sees nullopt.
  auto fail = [&](std::string why) -> std::optional<BackendServerKey> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  std::optional<std::string> text = Files::ReadAllText(path);
  if (!text) return fail("can't read " + path.string());
  std::string why;
  std::optional<nlohmann::json> document = JsonUtility::Parse(*text, path.filename().string(), &why);
  // An empty `why` is taken to mean that the text parsed but was something else, such as a list.
  // The full path is put in front because Parse was given just the file name.
  if (!document || !document->is_object())
    return fail(path.string() + ": " + (why.empty() ? "not a JSON object" : why));
  auto key = document->find("ConfigControllerKey");
  auto title = document->find("TitleId");
  // Both fields must be present as texts, but an empty one is accepted. A server whose settings
  // hold an empty key then refuses its calls with InvalidDeveloperKey.
  if (key == document->end() || !key->is_string() || title == document->end() || !title->is_string()) {
    return fail(path.string() + ": \"ConfigControllerKey\" and \"TitleId\" must be texts");
  }
  std::error_code statusError;
  auto permissions = std::filesystem::status(path, statusError).permissions();
  using P = std::filesystem::perms;
  // A readable file only causes a warning, and the key is still returned. Mode 0640 warns because
  // of the group bit, 0600 doesn't. The error_code form of status doesn't throw, and when it fails
  // the test is skipped.
  if (!statusError && (permissions & (P::group_read | P::others_read)) != P::none) {
    Debug::LogWarning(
        Format("The server key file {0} can be read by other users; allow only its owner", path.string()));
  }
  return BackendServerKey{.developerSecretKey = key->get<std::string>(), .titleId = title->get<std::string>()};
}

// ---- The process's SDK ----

namespace {

// `settings` has to stay the first member: members are initialised in the order of declaration,
// and the client and server copy this pointer. They start with a transport each and share one
// after Install.
struct BackendState {
  std::shared_ptr<BackendSettings> settings = std::make_shared<BackendSettings>();
  BackendClient client{MakeHttpsBackendTransport({}), settings};
  BackendServer server{MakeHttpsBackendTransport({}), settings};
};

// Built on first use, so no transport is made in a process that never touches Backend.
BackendState& State() {
  static BackendState state;
  return state;
}

}  // namespace

BackendSettings& Backend::Settings() { return *State().settings; }
BackendClient& Backend::Client() { return State().client; }
BackendServer& Backend::Server() { return State().server; }

// Switching the transport ends the client's session, so a login has to follow. The pointer is
// passed by copy both times because client and server share the transport.
void Backend::Install(std::shared_ptr<BackendTransport> transport) {
  if (!transport) transport = MakeHttpsBackendTransport({});
  State().client.UseTransport(transport);
  State().server.UseTransport(transport);
}

// Goes through Install, so changing the HTTPS settings also logs the client out.
void Backend::UseHttps(BackendHttpsSettings settings) { Install(MakeHttpsBackendTransport(std::move(settings))); }

// The defaults are assigned into the existing settings object and the pointer is left alone.
// Client and server hold that same object, and with a new one they would go on reading the old
// values.
void Backend::Reset() {
  *State().settings = BackendSettings{};
  Install(nullptr);
}

}  // namespace engine
