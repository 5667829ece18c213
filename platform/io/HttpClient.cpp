#include "platform/io/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <system_error>

#include <httplib.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "platform/core/Debug.h"

namespace engine {

namespace {

std::mutex g_caMutex;
std::filesystem::path g_extraCa;

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// One connection for one request; certificate checks on for every https address.
std::unique_ptr<httplib::Client> Connect(const Url& url, double timeoutSeconds) {
  auto client = std::make_unique<httplib::Client>(url.origin());
  auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeoutSeconds));
  client->set_connection_timeout(timeout);
  client->set_read_timeout(timeout);
  client->set_write_timeout(timeout);
  client->set_follow_location(true);
  if (url.scheme == "https") {
    client->enable_server_certificate_verification(true);
    std::filesystem::path extra = HttpClient::extraTrustedCaFile();
    if (!extra.empty()) {
      // The system's authorities plus ours; the client's context takes the store over.
      X509_STORE* store = X509_STORE_new();
      X509_STORE_set_default_paths(store);
      if (X509_STORE_load_locations(store, extra.c_str(), nullptr) != 1) {
        Debug::LogError(Format("Can't read the certificate authority file {0}", extra.string()));
      }
      client->set_ca_cert_store(store);
    }
  }
  return client;
}

HttpResponse Failure(const Url& url, const httplib::Result& result, std::chrono::steady_clock::time_point start,
                     double timeoutSeconds) {
  HttpResponse response;
  httplib::Error error = result.error();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The library reports a read that ran out of time as a read error; the clock tells them apart.
  response.timedOut = error == httplib::Error::ConnectionTimeout ||
                      ((error == httplib::Error::Read || error == httplib::Error::Connection) &&
                       elapsed >= timeoutSeconds * 0.95);
  response.error = response.timedOut ? "timed out" : httplib::to_string(error);
  (void)url;
  return response;
}

HttpResponse FromResult(const Url& url, httplib::Result& result, std::chrono::steady_clock::time_point start,
                        double timeoutSeconds) {
  if (!result) return Failure(url, result, start, timeoutSeconds);
  HttpResponse response;
  response.status = result->status;
  response.body = std::move(result->body);
  if (!response.ok()) response.error = "HTTP " + std::to_string(response.status);
  return response;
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
  return host.rfind("127.", 0) == 0 && std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

void HttpClient::SetExtraTrustedCaFile(std::filesystem::path file) {
  std::lock_guard lock(g_caMutex);
  g_extraCa = std::move(file);
}

std::filesystem::path HttpClient::extraTrustedCaFile() {
  std::lock_guard lock(g_caMutex);
  return g_extraCa;
}

HttpResponse HttpClient::SendGet(const std::string& text) const {
  auto url = Url::Parse(text);
  if (!url) return BadUrl(text);
  auto start = std::chrono::steady_clock::now();
  auto client = Connect(*url, _timeoutSeconds);
  auto result = client->Get(url->path);
  return FromResult(*url, result, start, _timeoutSeconds);
}

HttpResponse HttpClient::SendPostJson(const std::string& text, const std::string& json) const {
  auto url = Url::Parse(text);
  if (!url) return BadUrl(text);
  auto start = std::chrono::steady_clock::now();
  auto client = Connect(*url, _timeoutSeconds);
  auto result = client->Post(url->path, json, "application/json; charset=utf-8");
  return FromResult(*url, result, start, _timeoutSeconds);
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
  auto start = std::chrono::steady_clock::now();
  auto client = Connect(*url, _timeoutSeconds);
  int status = 0;
  bool writeFailed = false;
  auto result = client->Get(
      url->path,
      [&](const httplib::Response& answer) {
        status = answer.status;
        return answer.status >= 200 && answer.status < 300;  // no body of an error into the file
      },
      [&](const char* data, size_t length) {
        if (progress && progress->abandon) return false;
        out.write(data, static_cast<std::streamsize>(length));
        writeFailed = !out;
        return !writeFailed;
      },
      [&](uint64_t current, uint64_t total) {
        if (progress) {
          progress->received = current;
          progress->total = total;
        }
        return true;
      });
  out.close();
  if (result && !writeFailed && status >= 200 && status < 300 && out) {
    std::filesystem::rename(partial, target, fsError);
    if (!fsError) {
      response.status = status;
      return response;
    }
    response.error = "can't move the download into place: " + fsError.message();
  } else if (progress && progress->abandon) {
    response.status = status;
    response.error = "abandoned";
  } else if (writeFailed || !out) {
    response.error = "can't write " + partial.string();
  } else if (!result && status == 0) {
    response = Failure(*url, result, start, _timeoutSeconds);
  } else {
    response.status = status;
    response.error = status != 0 && (status < 200 || status >= 300) ? "HTTP " + std::to_string(status)
                                                                     : "the answer was cut short";
  }
  std::filesystem::remove(partial, fsError);
  return response;
}

// The work is started in its own statement: g++ 12 destroys a capturing lambda twice when it is
// a temporary of the co_await expression itself.
Task<std::string> HttpClient::GetString(std::string url) const {
  HttpClient self = *this;
  Task<HttpResponse> work = RunOnWorker([self, url] { return self.SendGet(url); });
  HttpResponse response = co_await work;
  ThrowUnlessOk(url, response);
  co_return response.body;
}

Task<HttpResponse> HttpClient::Get(std::string url) const {
  HttpClient self = *this;
  Task<HttpResponse> work = RunOnWorker([self, url] { return self.SendGet(url); });
  HttpResponse response = co_await work;
  if (response.timedOut) throw HttpError(url + ": timed out", 0, true);
  co_return response;
}

Task<std::string> HttpClient::PostJson(std::string url, std::string json) const {
  HttpClient self = *this;
  Task<HttpResponse> work = RunOnWorker([self, url, json] { return self.SendPostJson(url, json); });
  HttpResponse response = co_await work;
  ThrowUnlessOk(url, response);
  co_return response.body;
}

Task<void> HttpClient::DownloadFile(std::string url, std::filesystem::path target,
                                    std::shared_ptr<DownloadProgress> progress) const {
  HttpClient self = *this;
  Task<HttpResponse> work = RunOnWorker([self, url, target, progress] { return self.SendDownload(url, target, progress); });
  HttpResponse response = co_await work;
  ThrowUnlessOk(url, response);
}

}  // namespace engine
