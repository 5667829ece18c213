#include "platform/io/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"

namespace engine {

std::string PercentEncode(std::string_view text, std::string_view keep) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved || keep.find(c) != std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 0x0F];
    }
  }
  return encoded;
}

namespace {

using Clock = std::chrono::steady_clock;

// How soon a request notices that it was given up or that the application quits.
constexpr auto kWatchSlice = std::chrono::milliseconds(20);
// httplib's own per-operation time-outs only back the watch up: they are never the first to act.
constexpr double kBackstopSeconds = 1.0;
constexpr const char* kJsonType = "application/json; charset=utf-8";

std::mutex g_caMutex;
std::filesystem::path g_extraCa;

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string SecondsText(double seconds) {
  std::ostringstream out;
  out << seconds;
  return out.str();
}

Clock::duration ToDuration(double seconds) {
  // Longer than this is for ever; the cap keeps the clock arithmetic from overflowing.
  constexpr double kLongest = 1e8;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, kLongest)));
}

double PositiveOr(double seconds, double fallback, const char* what) {
  if (std::isfinite(seconds) && seconds > 0) return seconds;
  Debug::LogError("HTTP client " + std::string(what) + " of " + SecondsText(seconds) + " s is not a positive number; " +
                  SecondsText(fallback) + " s instead");
  return fallback;
}

bool Succeeded(int status) { return status >= 200 && status < 300; }

struct Limits {
  double answerSeconds;  // from the start to the final answer's headers, through the redirects
  double wholeSeconds;   // from the start to the end of the body
  double stallSeconds;   // the longest gap in the body; 0: none
};

enum class Verdict { None, NoAnswer, Overrun, Stalled, Abandoned, Quitting };

std::string Describe(Verdict verdict, const Limits& limits) {
  switch (verdict) {
    case Verdict::NoAnswer:
      return "timed out: no answer within " + SecondsText(limits.answerSeconds) + " s";
    case Verdict::Overrun:
      return "timed out: not complete within " + SecondsText(limits.wholeSeconds) + " s";
    case Verdict::Stalled:
      return "timed out: nothing arrived for " + SecondsText(limits.stallSeconds) + " s";
    case Verdict::Abandoned:
      return "abandoned";
    case Verdict::Quitting:
      return "abandoned: the application is quitting";
    case Verdict::None:
      break;
  }
  return {};
}

bool IsTimeOut(Verdict verdict) {
  return verdict == Verdict::NoAnswer || verdict == Verdict::Overrun || verdict == Verdict::Stalled;
}

// Watches one request from a thread of its own and ends it from outside once it runs out of
// time or is given up. httplib's time-outs apply to each socket operation, so a server that
// trickles a byte at a time never trips them; shutting the request's sockets down wakes the
// transfer wherever it waits (connecting, the TLS handshake, reading, writing). The watch cuts
// its own duplicates of the sockets: a descriptor httplib has closed and the system has handed
// out again is never touched.
class Watch {
 public:
  // Throws std::system_error when no thread can be started.
  Watch(const Limits& limits, std::stop_token cancel, const std::atomic<bool>* abandon)
      : _limits(limits), _start(Clock::now()), _abandon(abandon), _cancel(std::move(cancel)), _lastData(_start) {
    _thread = std::thread([this] { Run(); });
    _onCancel.emplace(_cancel, [this] { Wake(); });
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  ~Watch() {
    _onCancel.reset();  // outside the lock: this waits for a callback that is running
    {
      std::lock_guard lock(_mutex);
      _finished = true;
    }
    _wake.notify_all();
    _thread.join();
    for (int socket : _sockets) ::close(socket);
  }

  // httplib's socket hook: a new socket of the request, before it connects.
  void Adopt(int socket) {
    int mine = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (mine < 0) {
      Debug::LogWarning("An HTTP request's socket can't be watched; only the per-operation time-outs bound it");
      return;
    }
    std::lock_guard lock(_mutex);
    _sockets.push_back(mine);
    if (_verdict != Verdict::None) ::shutdown(mine, SHUT_RDWR);
  }

  // After each hop, once httplib has closed its sockets.
  void ReleaseSockets() {
    std::lock_guard lock(_mutex);
    for (int socket : _sockets) ::close(socket);
    _sockets.clear();
  }

  // The final answer's headers are in: from here the body's limits apply.
  void AnswerStarted() {
    std::lock_guard lock(_mutex);
    _answered = true;
    _lastData = Clock::now();
  }

  void DataArrived() {
    std::lock_guard lock(_mutex);
    _lastData = Clock::now();
  }

  // Why the request was ended; also a give-up the transfer noticed before the watch did.
  Verdict verdict() const {
    std::lock_guard lock(_mutex);
    return _verdict != Verdict::None ? _verdict : GivenUp();
  }

 private:
  Verdict GivenUp() const {
    if (_cancel.stop_requested() || (_abandon != nullptr && _abandon->load())) return Verdict::Abandoned;
    if (Application::isQuitting()) return Verdict::Quitting;
    return Verdict::None;
  }

  Verdict Judge(Clock::time_point now) const {
    if (Verdict given = GivenUp(); given != Verdict::None) return given;
    if (!_answered && now >= _start + ToDuration(_limits.answerSeconds)) return Verdict::NoAnswer;
    if (now >= _start + ToDuration(_limits.wholeSeconds)) return Verdict::Overrun;
    if (_answered && _limits.stallSeconds > 0 && now >= _lastData + ToDuration(_limits.stallSeconds)) {
      return Verdict::Stalled;
    }
    return Verdict::None;
  }

  Clock::time_point NextLimit() const {
    Clock::time_point next = _start + ToDuration(_limits.wholeSeconds);
    if (!_answered) next = std::min(next, _start + ToDuration(_limits.answerSeconds));
    if (_answered && _limits.stallSeconds > 0) next = std::min(next, _lastData + ToDuration(_limits.stallSeconds));
    return next;
  }

  void Wake() {
    std::lock_guard lock(_mutex);
    _wake.notify_all();
  }

  void Run() {
    std::unique_lock lock(_mutex);
    while (!_finished) {
      Clock::time_point now = Clock::now();
      if (_verdict == Verdict::None) _verdict = Judge(now);
      // Cut on every round: a socket made after the first cut may have been connecting.
      if (_verdict != Verdict::None) {
        for (int socket : _sockets) ::shutdown(socket, SHUT_RDWR);
      }
      Clock::time_point wake = now + kWatchSlice;
      if (_verdict == Verdict::None) wake = std::min(wake, NextLimit());
      _wake.wait_until(lock, wake);
    }
  }

  const Limits _limits;
  const Clock::time_point _start;
  const std::atomic<bool>* const _abandon;
  const std::stop_token _cancel;
  mutable std::mutex _mutex;
  std::condition_variable _wake;
  bool _finished = false;
  bool _answered = false;
  Clock::time_point _lastData;
  Verdict _verdict = Verdict::None;
  std::vector<int> _sockets;
  std::thread _thread;
  std::optional<std::stop_callback<std::function<void()>>> _onCancel;
};

// A write to a socket that was cut or that the server hung up raises SIGPIPE in the writing
// thread, which would end the program: the signal is held back for the request and dropped,
// leaving the process's own handling of it alone.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigemptyset(&_pipe);
    sigaddset(&_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &_pipe, &_previous);
  }
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;
  ~NoBrokenPipeSignal() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigismember(&_previous, SIGPIPE) != 1 && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      timespec now{0, 0};
      sigtimedwait(&_pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
  }

 private:
  sigset_t _pipe;
  sigset_t _previous;
};

// The authorities https connections trust: the system's default authority file plus the extra
// one, parsed once (reading and parsing the system's bundle takes tens of milliseconds) and
// shared. After the load the certificates are only read: each connection gets a store of its
// own holding them, since its context owns its store and httplib adds a folder to it.
class Authorities {
 public:
  Authorities() = default;
  Authorities(const Authorities&) = delete;
  Authorities& operator=(const Authorities&) = delete;
  ~Authorities() {
    for (X509* certificate : _certificates) X509_free(certificate);
    for (X509_CRL* revocations : _revocations) X509_CRL_free(revocations);
  }

  // What `loaded` holds, kept beyond it.
  void Take(X509_STORE& loaded) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(&loaded);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
      X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
      if (X509* certificate = X509_OBJECT_get0_X509(object); certificate != nullptr && X509_up_ref(certificate) == 1) {
        _certificates.push_back(certificate);
      } else if (X509_CRL* list = X509_OBJECT_get0_X509_CRL(object); list != nullptr && X509_CRL_up_ref(list) == 1) {
        _revocations.push_back(list);
      }
    }
  }

  // A new store with these authorities for one connection; null when it can't be made.
  X509_STORE* NewStore() const {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    bool whole = true;
    for (X509* certificate : _certificates) whole = whole && X509_STORE_add_cert(store, certificate) == 1;
    for (X509_CRL* list : _revocations) whole = whole && X509_STORE_add_crl(store, list) == 1;
    if (whole) return store;
    X509_STORE_free(store);
    return nullptr;
  }

 private:
  std::vector<X509*> _certificates;
  std::vector<X509_CRL*> _revocations;
};

// The authorities loaded last and the extra file they were loaded with.
struct TrustCache {
  std::mutex mutex;  // one load at a time: requests that start together wait for it
  std::filesystem::path extra;
  std::shared_ptr<const Authorities> authorities;
};

// Never destroyed: OpenSSL cleans itself up at exit, possibly before this file's statics go.
TrustCache& TheTrustCache() {
  static auto* cache = new TrustCache;
  return *cache;
}

std::atomic<std::uint64_t> g_trustLoads{0};

// OpenSSL's last reason, and the queue cleared for the next caller on this thread.
std::string OpenSslReason() {
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return "no reason given";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The authorities for the extra file set now, loaded on first use; null and `error` when the
// file can't be read. A failure is not kept: the next request tries again.
std::shared_ptr<const Authorities> TrustedAuthorities(std::string& error) {
  std::filesystem::path extra = HttpClient::extraTrustedCaFile();
  TrustCache& cache = TheTrustCache();
  std::lock_guard lock(cache.mutex);
  if (cache.authorities != nullptr && cache.extra == extra) return cache.authorities;
  ++g_trustLoads;
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> loaded(X509_STORE_new(), &X509_STORE_free);
  if (loaded == nullptr || X509_STORE_set_default_paths(loaded.get()) != 1) {
    error = "can't load the system's certificate authorities: " + OpenSslReason();
    return nullptr;
  }
  if (!extra.empty() && X509_STORE_load_locations(loaded.get(), extra.c_str(), nullptr) != 1) {
    error = Format("can't read the certificate authority file {0}: {1}", extra.string(), OpenSslReason());
    return nullptr;
  }
  ERR_clear_error();  // a missing default file or folder is not an error: they are optional
  auto authorities = std::make_shared<Authorities>();
  authorities->Take(*loaded);
  cache.extra = std::move(extra);
  cache.authorities = authorities;
  return authorities;
}

// The system's folder of hashed authority files, looked up by need (nothing is read up front).
std::string SystemAuthorityFolder() {
  const char* set = std::getenv(X509_get_default_cert_dir_env());
  return set != nullptr && *set != '\0' ? set : X509_get_default_cert_dir();
}

// One connection for one hop; certificate checks on for every https address.
// `trusted` is the connection's own store of authorities for an https address.
std::unique_ptr<httplib::Client> Connect(const Url& url, double backstopSeconds, Watch& watch, X509_STORE* trusted) {
  auto client = std::make_unique<httplib::Client>(url.origin());
  auto backstop = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(backstopSeconds));
  client->set_connection_timeout(backstop);
  client->set_read_timeout(backstop);
  client->set_write_timeout(backstop);
  // Redirects are taken hop by hop below, each checked against the address rules.
  client->set_follow_location(false);
  // Headers and body leave in separate writes: without this the body waits for the server's
  // delayed acknowledgement of the headers (40 ms on Linux) on every POST.
  client->set_tcp_nodelay(true);
  client->set_socket_options([&watch](socket_t socket) { watch.Adopt(socket); });
  if (url.scheme == "https") {
    client->enable_server_certificate_verification(true);
    // The client's context takes the store over. With a folder named, httplib loads no default
    // authorities of its own (the system's bundle again, on every connection); the folder is
    // the system's, which the default store also looks in.
    client->set_ca_cert_store(trusted);
    client->set_ca_cert_path("", SystemAuthorityFolder());
  }
  return client;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string Text(const Url& url) { return url.origin() + url.path; }

// The address a redirect's Location names, read against the address that answered.
std::optional<Url> Resolve(const Url& from, const std::string& location) {
  // A scheme is a first segment with a colon in it; a relative reference has none there.
  auto colon = location.find(':');
  auto delimiter = location.find_first_of("/?#");
  if (colon != std::string::npos && (delimiter == std::string::npos || colon < delimiter)) return Url::Parse(location);
  if (location.rfind("//", 0) == 0) return Url::Parse(from.scheme + ":" + location);
  if (location.front() == '/') return Url::Parse(from.origin() + location);
  std::string directory = from.path.substr(0, from.path.find('?'));
  directory.erase(directory.rfind('/') + 1);
  return Url::Parse(from.origin() + directory + location);
}

// Plain HTTP only ever runs on this machine, and a request that came over HTTPS stays on it.
std::string RefusedHop(const Url& from, const Url& to) {
  if (to.scheme == "https") return {};
  if (!to.isLoopback()) return "plain HTTP is only allowed on this machine";
  if (from.scheme == "https") return "it would leave HTTPS for plain HTTP";
  if (!from.isLoopback()) return "a remote address may not send the request to this machine";
  return {};
}

// What one request sends and where its body goes.
struct Exchange {
  std::string method = "GET";
  std::string json;                      // a POST's body
  HttpHeaders headers;                   // sent with the request, beside the content type
  std::ofstream* file = nullptr;         // a download: the body of a successful answer goes here
  std::string fileName;                  // for the message when it can't be written
  DownloadProgress* progress = nullptr;  // a download's counts
  bool writeFailed = false;
};

// What one hop brought back.
struct Hop {
  bool whole = false;  // the answer arrived complete
  httplib::Error error = httplib::Error::Success;
  int status = 0;        // 0 when no answer arrived
  std::string location;  // a redirect's target, as sent
  std::string failure;   // why nothing was sent
};

// One exchange with one server; a plain request's body lands in `body`.
Hop SendOnce(const Url& url, Exchange& exchange, std::string& body, double backstopSeconds, Watch& watch,
             const Authorities* authorities) {
  Hop hop;
  X509_STORE* trusted = nullptr;
  if (url.scheme == "https") {
    trusted = authorities->NewStore();
    if (trusted == nullptr) {
      hop.failure = "can't make the connection's store of certificate authorities: " + OpenSslReason();
      return hop;
    }
  }
  {
    std::unique_ptr<httplib::Client> client = Connect(url, backstopSeconds, watch, trusted);
    httplib::Request request;
    request.method = exchange.method;
    request.path = url.path;
    if (exchange.method == "POST") {
      request.headers.emplace("Content-Type", kJsonType);
      request.body = exchange.json;
    }
    for (const auto& [name, value] : exchange.headers) request.headers.emplace(name, value);
    request.response_handler = [&](const httplib::Response& answer) {
      hop.status = answer.status;
      if (IsRedirect(hop.status)) {
        hop.location = answer.get_header_value("Location");
        if (!hop.location.empty()) return false;  // its body is of no use
      }
      watch.AnswerStarted();
      return exchange.file == nullptr || Succeeded(hop.status);  // no body of a failure into the file
    };
    request.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
      watch.DataArrived();
      if (exchange.progress != nullptr && exchange.progress->abandon) return false;
      if (exchange.file == nullptr) {
        body.append(data, length);
        return true;
      }
      exchange.file->write(data, static_cast<std::streamsize>(length));
      exchange.writeFailed = !*exchange.file;
      return !exchange.writeFailed;
    };
    if (exchange.progress != nullptr) {
      request.progress = [&](uint64_t current, uint64_t total) {
        exchange.progress->received = current;
        exchange.progress->total = total;
        return true;
      };
    }
    httplib::Result result = client->send(request);
    hop.whole = static_cast<bool>(result);
    hop.error = result.error();
  }
  watch.ReleaseSockets();
  return hop;
}

// Why an answer did not arrive whole.
std::string Shortfall(const Hop& hop, const Exchange& exchange, const Limits& limits, Verdict verdict) {
  if (verdict != Verdict::None) return Describe(verdict, limits);
  if (!hop.failure.empty()) return hop.failure;
  if (exchange.writeFailed) return "can't write " + exchange.fileName;
  // A download's failure status: its body was not read.
  if (hop.status != 0 && !Succeeded(hop.status)) return "HTTP " + std::to_string(hop.status);
  if (hop.status != 0) return "the answer was cut short";
  return httplib::to_string(hop.error);
}

// Takes the request to where a redirect points; the reason when it may not go there.
std::string Follow(Url& url, Exchange& exchange, const Hop& hop, int redirects) {
  std::optional<Url> next = Resolve(url, hop.location);
  if (!next) return "redirected to " + hop.location + ", which is not an http or https address";
  if (std::string why = RefusedHop(url, *next); !why.empty()) return "redirect to " + Text(*next) + " refused: " + why;
  if (redirects == HttpClient::kMaxRedirects)
    return "more than " + std::to_string(HttpClient::kMaxRedirects) + " redirects";
  // Only 307 and 308 ask for the same request again; after the others it is a GET.
  if (hop.status != 307 && hop.status != 308) {
    exchange.method = "GET";
    exchange.json.clear();
  }
  url = std::move(*next);
  return {};
}

// One request through its redirects, all under one watch.
HttpResponse Perform(Url url, Exchange& exchange, const Limits& limits, Watch& watch) {
  const double backstop = std::max({limits.answerSeconds, limits.wholeSeconds, limits.stallSeconds}) + kBackstopSeconds;
  for (int redirects = 0;; ++redirects) {
    HttpResponse response;
    // Given up before it began (the application quits): nothing is sent.
    if (Verdict verdict = watch.verdict(); verdict != Verdict::None) {
      response.error = Describe(verdict, limits);
      return response;
    }
    // Without its authorities an https request is not sent at all.
    std::shared_ptr<const Authorities> authorities;
    if (url.scheme == "https") {
      authorities = TrustedAuthorities(response.error);
      if (authorities == nullptr) return response;
    }
    Hop hop = SendOnce(url, exchange, response.body, backstop, watch, authorities.get());
    response.status = hop.status;
    if (!hop.location.empty()) {
      response.error = Follow(url, exchange, hop, redirects);
      if (response.error.empty()) continue;
      return response;
    }
    if (hop.whole) {
      if (!Succeeded(hop.status)) response.error = "HTTP " + std::to_string(hop.status);
      return response;
    }
    Verdict verdict = watch.verdict();
    response.body.clear();
    response.error = Shortfall(hop, exchange, limits, verdict);
    response.timedOut = verdict == Verdict::None ? hop.error == httplib::Error::ConnectionTimeout : IsTimeOut(verdict);
    return response;
  }
}

HttpResponse Send(const Url& url, Exchange& exchange, const Limits& limits, std::stop_token cancel,
                  const std::atomic<bool>* abandon) {
  NoBrokenPipeSignal quiet;
  std::optional<Watch> watch;
  try {
    watch.emplace(limits, std::move(cancel), abandon);
  } catch (const std::system_error& error) {
    HttpResponse response;
    response.error = std::string("can't start the request's watch: ") + error.what();
    return response;
  }
  return Perform(url, exchange, limits, *watch);
}

HttpResponse BadUrl(const std::string& url) {
  HttpResponse response;
  response.error = "not an http or https address: " + url;
  return response;
}

void ThrowUnlessOk(const std::string& url, const HttpResponse& response) {
  if (!response.ok()) throw HttpError(url + ": " + response.error, response.status, response.timedOut);
}

}  // namespace

std::optional<Url> Url::Parse(std::string_view text) {
  auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  Url url;
  url.scheme = Lower(text.substr(0, schemeEnd));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(schemeEnd + 3);
  auto pathStart = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, pathStart);
  url.path = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
  if (url.path.front() != '/') url.path.insert(url.path.begin(), '/');
  if (auto hash = url.path.find('#'); hash != std::string::npos) url.path.erase(hash);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  url.host = Lower(host);
  url.port = url.scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    int value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    url.port = value;
  }
  for (unsigned char c : url.path) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;  // would change the request line
  }
  return url;
}

std::string Url::origin() const {
  bool v6 = host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool Url::isLoopback() const {
  if (host == "localhost" || host == "::1") return true;
  return host.rfind("127.", 0) == 0 &&
         std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

void HttpClient::SetExtraTrustedCaFile(std::filesystem::path file) {
  std::lock_guard lock(g_caMutex);
  g_extraCa = std::move(file);
}

std::filesystem::path HttpClient::extraTrustedCaFile() {
  std::lock_guard lock(g_caMutex);
  return g_extraCa;
}

std::uint64_t HttpClient::trustedAuthorityLoads() { return g_trustLoads.load(); }

HttpClient::HttpClient(double timeoutSeconds, double downloadLimitSeconds)
    : _timeoutSeconds(PositiveOr(timeoutSeconds, kDefaultTimeoutSeconds, "time-out")),
      _downloadLimitSeconds(PositiveOr(downloadLimitSeconds, kDefaultDownloadLimitSeconds, "download limit")) {}

HttpResponse HttpClient::SendGet(const std::string& text, std::stop_token cancel) const {
  return SendGet(text, {}, std::move(cancel));
}

HttpResponse HttpClient::SendGet(const std::string& text, const HttpHeaders& headers, std::stop_token cancel) const {
  auto url = Url::Parse(text);
  if (!url) return BadUrl(text);
  Exchange exchange{.headers = headers};
  return Send(*url, exchange, {_timeoutSeconds, _timeoutSeconds, 0.0}, std::move(cancel), nullptr);
}

HttpResponse HttpClient::SendPostJson(const std::string& text, const std::string& json, std::stop_token cancel) const {
  return SendPostJson(text, json, {}, std::move(cancel));
}

HttpResponse HttpClient::SendPostJson(const std::string& text, const std::string& json, const HttpHeaders& headers,
                                      std::stop_token cancel) const {
  auto url = Url::Parse(text);
  if (!url) return BadUrl(text);
  Exchange exchange{.method = "POST", .json = json, .headers = headers};
  return Send(*url, exchange, {_timeoutSeconds, _timeoutSeconds, 0.0}, std::move(cancel), nullptr);
}

HttpResponse HttpClient::SendDownload(const std::string& text, const std::filesystem::path& target,
                                      const std::shared_ptr<DownloadProgress>& progress) const {
  auto url = Url::Parse(text);
  if (!url) return BadUrl(text);
  std::filesystem::path partial = target;
  partial += ".download";
  std::error_code fsError;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), fsError);
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  HttpResponse response;
  if (!out) {
    response.error = "can't write " + partial.string();
    return response;
  }
  Exchange exchange{.file = &out, .fileName = partial.string(), .progress = progress.get()};
  // The time-out bounds the wait for the answer and every pause in its body; only the download
  // limit bounds the whole, as a large file on a slow link takes long.
  response = Send(*url, exchange, {_timeoutSeconds, _downloadLimitSeconds, _timeoutSeconds}, {},
                  progress ? &progress->abandon : nullptr);
  out.close();
  if (response.ok() && !out) response.error = "can't write " + partial.string();
  if (response.ok()) {
    std::filesystem::rename(partial, target, fsError);
    if (!fsError) return response;
    response.error = "can't move the download into place: " + fsError.message();
  }
  std::filesystem::remove(partial, fsError);
  return response;
}

// The work is started in its own statement: g++ 12 destroys a capturing lambda twice when it is
// a temporary of the co_await expression itself.
Task<std::string> HttpClient::GetString(std::string url, std::stop_token cancel) const {
  HttpClient self = *this;
  Task<HttpResponse> work = RunOnWorker([self, url, cancel] { return self.SendGet(url, cancel); });
  HttpResponse response = co_await work;
  ThrowUnlessOk(url, response);
  co_return response.body;
}

Task<HttpResponse> HttpClient::Get(std::string url, std::stop_token cancel) const {
  HttpClient self = *this;
  Task<HttpResponse> work = RunOnWorker([self, url, cancel] { return self.SendGet(url, cancel); });
  HttpResponse response = co_await work;
  if (response.timedOut) throw HttpError(url + ": " + response.error, 0, true);
  co_return response;
}

Task<std::string> HttpClient::PostJson(std::string url, std::string json, std::stop_token cancel) const {
  HttpClient self = *this;
  Task<HttpResponse> work = RunOnWorker([self, url, json, cancel] { return self.SendPostJson(url, json, cancel); });
  HttpResponse response = co_await work;
  ThrowUnlessOk(url, response);
  co_return response.body;
}

Task<void> HttpClient::DownloadFile(std::string url, std::filesystem::path target,
                                    std::shared_ptr<DownloadProgress> progress) const {
  HttpClient self = *this;
  Task<HttpResponse> work =
      RunOnWorker([self, url, target, progress] { return self.SendDownload(url, target, progress); });
  HttpResponse response = co_await work;
  ThrowUnlessOk(url, response);
}

}  // namespace engine
