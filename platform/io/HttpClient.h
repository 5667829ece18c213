#pragma once
// The HTTP client: requests run on worker threads and their results come back on the main thread
// as tasks. HTTPS always validates the server's certificate and name, against the system's
// authorities plus, when set, one more authority file (a test or a private CA).
//
// Limits: a request fails with "timed out" once it has run `timeoutSeconds` in all (connecting,
// the answer's headers and its body, through any redirects). A download's body may take long:
// it gets `timeoutSeconds` until its answer starts, then fails when nothing arrives for
// `timeoutSeconds` or when the whole takes longer than `downloadLimitSeconds`.
//
// Giving up: a request in flight fails with "abandoned" within a few hundredths of a second of
// its stop token being stopped (a download: of its progress's `abandon` being set), or of
// Application::Quit, even while its server sends nothing; a request started after the quit
// fails at once.
//
// Redirects, at most kMaxRedirects, are followed to an https address, or to plain http on this
// machine from plain http on this machine; any other hop fails the request, naming the address.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Task.h"

namespace engine {

// `text` with every byte but the unreserved ones (letters, digits, "-._~") and those in `keep`
// as %XX, for a piece of a request address.
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// The parts of an absolute http or https address.
struct Url {
  std::string scheme;  // "http" or "https"
  std::string host;
  int port = 0;
  std::string path;  // with the query, "/" at least

  // None for anything but a well-formed absolute http(s) address.
  static std::optional<Url> Parse(std::string_view text);
  std::string origin() const;  // "scheme://host:port"
  bool isLoopback() const;     // 127.0.0.0/8, ::1 or localhost
};

// Extra request headers, as name and value.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;  // 0 when no answer arrived
  std::string body;
  std::string error;  // empty, or what went wrong (no answer, a failure status, a cut-off body)
  bool timedOut = false;
  bool ok() const { return status >= 200 && status < 300 && error.empty(); }
};

class HttpError : public std::runtime_error {
 public:
  HttpError(const std::string& message, int status, bool timedOut)
      : std::runtime_error(message), _status(status), _timedOut(timedOut) {}
  int status() const { return _status; }
  bool timedOut() const { return _timedOut; }

 private:
  int _status;
  bool _timedOut;
};

// Bytes of a download so far, readable from the main thread while it runs.
struct DownloadProgress {
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> total{0};  // 0 while the length is unknown
  // Set by the caller to give the download up: it stops within a few hundredths of a second,
  // also while nothing arrives, and fails with "abandoned", leaving the target as it was.
  std::atomic<bool> abandon{false};
};

class HttpClient {
 public:
  // As the platform's web client: a request that takes longer than this fails.
  static constexpr double kDefaultTimeoutSeconds = 100.0;
  // An hour: a 300 MB bundle still arrives at 100 kB/s, and no download holds its worker for
  // ever on a server that trickles just fast enough never to stall.
  static constexpr double kDefaultDownloadLimitSeconds = 3600.0;
  static constexpr int kMaxRedirects = 10;

  // A limit that is not a positive number is logged and replaced by its default.
  explicit HttpClient(double timeoutSeconds = kDefaultTimeoutSeconds,
                      double downloadLimitSeconds = kDefaultDownloadLimitSeconds);
  double timeoutSeconds() const { return _timeoutSeconds; }
  double downloadLimitSeconds() const { return _downloadLimitSeconds; }

  // The body of a successful answer; anything else fails the task with HttpError.
  Task<std::string> GetString(std::string url, std::stop_token cancel = {}) const;
  // Any answer, whatever its status; only the time-out fails the task (HttpError).
  Task<HttpResponse> Get(std::string url, std::stop_token cancel = {}) const;
  // Posts a JSON text; the body of a successful answer, else HttpError.
  Task<std::string> PostJson(std::string url, std::string json, std::stop_token cancel = {}) const;
  // Streams the body to a temporary file beside `target` and renames it over `target` only when
  // the whole answer arrived with success; else the temporary file is removed and the task
  // fails with HttpError, leaving `target` as it was.
  Task<void> DownloadFile(std::string url, std::filesystem::path target,
                          std::shared_ptr<DownloadProgress> progress = nullptr) const;

  // Blocking forms for worker threads and tools.
  HttpResponse SendGet(const std::string& url, std::stop_token cancel = {}) const;
  HttpResponse SendGet(const std::string& url, const HttpHeaders& headers, std::stop_token cancel = {}) const;
  HttpResponse SendPostJson(const std::string& url, const std::string& json, std::stop_token cancel = {}) const;
  // The same with extra headers; a failure status keeps the answer's body for the caller.
  HttpResponse SendPostJson(const std::string& url, const std::string& json, const HttpHeaders& headers,
                            std::stop_token cancel = {}) const;
  HttpResponse SendDownload(const std::string& url, const std::filesystem::path& target,
                            const std::shared_ptr<DownloadProgress>& progress) const;

  // One more certificate authority (PEM file) trusted beside the system's; empty clears it.
  // The authorities are read from disk on the first https request after the file is set and
  // kept for the process: a file changed later under the same name is not read again. One that
  // can't be read fails each https request, naming the file, until it can.
  static void SetExtraTrustedCaFile(std::filesystem::path file);
  static std::filesystem::path extraTrustedCaFile();
  // How many times this process has read the trusted authorities from disk.
  static std::uint64_t trustedAuthorityLoads();

 private:
  double _timeoutSeconds;
  double _downloadLimitSeconds;
};

}  // namespace engine
