// The HTTPS transport: one POST per call, through the HTTP client (certificate and host name
// validated, the whole request under its deadline), on a worker thread.

#include <memory>
#include <string>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Json.h"
#include "platform/io/HttpClient.h"
#include "platform/services/BackendTransport.h"

namespace engine {

namespace {

// The status stays 0 when nothing came back at all. An answer that arrived but could not be used
// keeps its HTTP status, so callers can tell the two apart although both carry ConnectionError.
BackendError NoAnswer(const std::string& operation, const std::string& why, int status = 0) {
  BackendError error = BackendError::Make(BackendErrorCode::ConnectionError, operation + ": " + why);
  error.httpStatus = status;
  return error;
}

// What an answer means: the result, the backend's refusal, or no usable answer (code 2).
BackendResult<nlohmann::json> Interpret(const std::string& operation, const HttpResponse& response) {
  if (response.status == 0) return NoAnswer(operation, response.error.empty() ? "no answer" : response.error);
  // Parsed before the status is looked at, because a success and a refusal both carry their
  // details as JSON.
  std::optional<nlohmann::json> body = JsonUtility::Parse(response.body, operation);
  if (response.ok()) {
    // A success whose body is an array, plain text or broken JSON ends here, with the success
    // status still in httpStatus.
    if (!body || !body->is_object()) return NoAnswer(operation, "the answer is not a JSON object", response.status);
    return std::move(*body);
  }
  if (body && body->is_object()) {
    auto code = body->find("errorCode");
    // Only an integer code makes this a refusal; {"errorCode": "12"} falls through to the plain
    // HTTP error at the end.
    if (code != body->end() && code->is_number_integer()) {
      BackendError error = BackendError::Make(code->get<int>(), body->value("errorMessage", std::string{}));
      // A missing, empty or non-text name leaves the one that Make gave.
      if (auto name = body->find("error");
          name != body->end() && name->is_string() && !name->get<std::string>().empty())
        error.name = name->get<std::string>();
      error.httpStatus = response.status;
      return error;
    }
  }
  // A 502 with an HTML body, for example, becomes "client/inventory: HTTP 502" with httpStatus
  // 502.
  return NoAnswer(operation, "HTTP " + std::to_string(response.status), response.status);
}

class HttpsBackendTransport final : public BackendTransport {
 public:
  // Trailing slashes go because Send puts its own "/" between base and operation.
  explicit HttpsBackendTransport(BackendHttpsSettings settings) : _settings(std::move(settings)) {
    while (!_settings.baseUrl.empty() && _settings.baseUrl.back() == '/') _settings.baseUrl.pop_back();
    if (!_settings.caFile.empty()) HttpClient::SetExtraTrustedCaFile(_settings.caFile);
  }

  // The call is taken by value so that it lives in the coroutine's frame. After the await only
  // locals are used, not the transport's members.
  Task<BackendResult<nlohmann::json>> Send(BackendCall call) override {
    if (_settings.baseUrl.empty()) {
      co_return NoAnswer(call.operation, "no backend address is set");
    }
    std::string url = _settings.baseUrl + "/" + call.operation;
    HttpHeaders headers;
    if (!call.titleId.empty()) headers.emplace_back(kBackendTitleHeader, call.titleId);
    if (!call.sessionTicket.empty()) headers.emplace_back(kBackendSessionHeader, call.sessionTicket);
    if (!call.developerKey.empty()) headers.emplace_back(kBackendDeveloperKeyHeader, call.developerKey);
    // The default error handler would throw on text that is not UTF-8; this one writes replacement
    // characters.
    std::string body = call.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Zero, the default in BackendCall, and negative values select the client's own timeout.
    double timeout = call.timeoutSeconds > 0 ? call.timeoutSeconds : HttpClient::kDefaultTimeoutSeconds;
    std::string operation = call.operation;
    // The lambda captures copies, so the worker thread shares nothing with the transport or the
    // call.
    Task<HttpResponse> work =
        RunOnWorker([url, body, headers, timeout] { return HttpClient(timeout).SendPostJson(url, body, headers); });
    HttpResponse response = co_await work;
    co_return Interpret(operation, response);
  }

 private:
  BackendHttpsSettings _settings;
};

}  // namespace

std::shared_ptr<BackendTransport> MakeHttpsBackendTransport(BackendHttpsSettings settings) {
  return std::make_shared<HttpsBackendTransport>(std::move(settings));
}

}  // namespace engine
