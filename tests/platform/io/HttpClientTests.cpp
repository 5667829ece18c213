/*
 * Checks the HTTP client against servers run by the tests themselves: address parsing, plain and
 * JSON requests, downloads to a file, and trust in HTTPS certificates. A test adds its routes or
 * script, starts the server, and only then asks for an address, since that holds the port.
 * Requests are tasks that the fixture runs to an outcome holding either a value or an error. The
 * extra authority file is a setting shared by all clients, so the HTTPS tests set it before they
 * send.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/io/HttpClient.h"
#include "tests/platform/io/HttpTestServers.h"
#include "tests/support/TempFiles.h"
#include "tests/support/TestCertificates.h"

using engine::HttpClient;
using engine::HttpError;
using engine::HttpResponse;
using engine::Task;
using engine::Url;
using httptest::HttpClientTest;
using httptest::LocalServer;
using httptest::ScriptedServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(UrlTest, ParsesOnlyWellFormedHttpAddresses) {
  struct Case {
    const char* text;
    bool valid;
    const char* origin;
    const char* path;
  };
  // The refused entries each break one rule: another scheme, user information, a port of 0, above
  // 65535 or with a letter in it, an empty host, or a space or line break in the path. A line
  // break let through would end the request line early and begin a header.
  const Case cases[] = {
      {"http://127.0.0.1:8080/configs/a.json", true, "http://127.0.0.1:8080", "/configs/a.json"},
      {"HTTPS://Example.COM/x?y=1#frag", true, "https://example.com:443", "/x?y=1"},
      {"http://[::1]:9/", true, "http://[::1]:9", "/"},
      {"http://host", true, "http://host:80", "/"},
      {"ftp://host/file", false, "", ""},
      {"http://user@host/", false, "", ""},
      {"http://host:0/", false, "", ""},
      {"http://host:99999/", false, "", ""},
      {"http://host:8a/", false, "", ""},
      {"http:///nohost", false, "", ""},
      {"http://host/a b", false, "", ""},
      {"http://host/a\r\nX: y", false, "", ""},
      {"no scheme", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::Parse(c.text);
    ASSERT_EQ(url.has_value(), c.valid);
    // A refused text has no parts to compare, and reading them from an empty optional would be
    // undefined.
    if (!url) continue;
    EXPECT_EQ(url->origin(), c.origin);
    EXPECT_EQ(url->path, c.path);
  }
  EXPECT_TRUE(Url::Parse("http://127.0.0.9/")->isLoopback());
  EXPECT_TRUE(Url::Parse("http://localhost/")->isLoopback());
  EXPECT_FALSE(Url::Parse("http://127.example.com/")->isLoopback());
  EXPECT_FALSE(Url::Parse("http://10.0.0.1/")->isLoopback());
}

TEST_F(HttpClientTest, GetStringGivesTheBodyOrFailsWithTheStatus) {
  LocalServer server;
  server.routes().Get("/ok",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  server.routes().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Start();
  HttpClient client(5.0);

  auto ok = Run(client.GetString(server.Url("/ok")));
  EXPECT_EQ(ok.value, "hello");

  auto gone = Run(client.GetString(server.Url("/gone")));
  ASSERT_NE(AsHttpError(gone.error), nullptr);
  EXPECT_EQ(AsHttpError(gone.error)->status(), 404);
  EXPECT_FALSE(AsHttpError(gone.error)->timedOut());

  // The address is taken while the server still runs, then the server is stopped, which leaves a
  // port where nobody listens.
  std::string closed = server.Url("/ok");
  server.Stop();
  auto refused = Run(client.GetString(closed));
  ASSERT_NE(AsHttpError(refused.error), nullptr);
  // Zero means that no HTTP answer came at all, unlike the 404 above, which is a server's answer.
  EXPECT_EQ(AsHttpError(refused.error)->status(), 0);
}

// Get hands back a response where GetString fails: an error status, and even an unusable address,
// arrive as a value. Callers have to look at the status, and only a time-out comes as an error.
TEST_F(HttpClientTest, PlainGetFailsOnlyOnTheTimeout) {
  LocalServer server;
  server.routes().Get("/error", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    // Four times the client's 0.2 s, so the answer can't arrive before the time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    res.set_content("late", "text/plain");
  });
  server.Start();
  HttpClient client(0.2);

  auto error = Run(client.Get(server.Url("/error")));
  ASSERT_TRUE(error.value.has_value());
  EXPECT_EQ(error.value->status, 500);

  auto slow = Run(client.Get(server.Url("/slow")));
  ASSERT_NE(AsHttpError(slow.error), nullptr);
  EXPECT_TRUE(AsHttpError(slow.error)->timedOut());

  // Nothing can be sent to this address, so the response carries status 0 and the reason in its
  // error text.
  auto bad = Run(client.Get("not a url"));
  ASSERT_TRUE(bad.value.has_value());
  EXPECT_EQ(bad.value->status, 0);
  EXPECT_NE(bad.value->error.find("not an http"), std::string::npos);
}

TEST_F(HttpClientTest, PostJsonSendsTheJsonContentType) {
  LocalServer server;
  // Filled in by the handler on the server's side and read only after Run has returned, when the
  // request is over.
  std::string seenType, seenBody;
  server.routes().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seenType = req.get_header_value("Content-Type");
    seenBody = req.body;
    res.set_content("{\"ok\":true}", "application/json");
  });
  server.Start();
  auto answer = Run(HttpClient(5.0).PostJson(server.Url("/echo"), "{\"a\":1}"));
  EXPECT_EQ(answer.value, "{\"ok\":true}");
  EXPECT_EQ(seenType, "application/json; charset=utf-8");
  EXPECT_EQ(seenBody, "{\"a\":1}");
}

class DownloadTest : public HttpClientTest {
 protected:
  // The process number in the folder's name keeps test processes that run at the same time out of
  // each other's files.
  DownloadTest() : _dir(fs::temp_directory_path() / ("tarnby-dl-" + std::to_string(getpid()))) {
    fs::create_directories(_dir);
  }
  ~DownloadTest() override { fs::remove_all(_dir); }
  fs::path file(const char* name) const { return _dir / name; }
  static std::string Read(const fs::path& p) {
    // Binary mode keeps the bytes as they are, so the comparison with the payload is exact on
    // platforms that translate line ends as well.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path _dir;
};

TEST_F(DownloadTest, CompleteDownloadReplacesTheFileAndReportsProgress) {
  LocalServer server;
  std::string payload(200'000, 'x');
  server.routes().Get("/bundle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/octet-stream");
  });
  server.Start();
  fs::path target = file("bundle");
  // The stream is a temporary, so the file is written and closed at the end of this line, before
  // the download needs the path.
  std::ofstream(target) << "old";
  auto progress = std::make_shared<engine::DownloadProgress>();
  EXPECT_EQ(RunVoid(HttpClient(5.0).DownloadFile(server.Url("/bundle"), target, progress)), nullptr);
  EXPECT_EQ(Read(target), payload);
  // Received and total both end at the full 200000 bytes, so a progress bar drawn from the two
  // reaches its end.
  EXPECT_EQ(progress->received.load(), payload.size());
  EXPECT_EQ(progress->total.load(), payload.size());
  EXPECT_FALSE(fs::exists(file("bundle.download")));
}

TEST_F(DownloadTest, FailedDownloadsLeaveTheOldFileAndNoPartialOne) {
  LocalServer server;
  server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.routes().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // Promises 100000 bytes, sends part of them, then breaks off.
    res.set_content_provider(100000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
      // Chunks go out at offsets 0, 10000 and 20000; at 30000 the provider gives up. The client
      // has then received 30000 of the promised 100000 bytes and must not take the short body for
      // a whole file.
      if (offset >= 30000) return false;
      std::string chunk(10000, 'y');
      sink.write(chunk.data(), chunk.size());
      return true;
    });
  });
  server.Start();
  for (const char* path : {"/missing", "/cut"}) {
    SCOPED_TRACE(path);
    fs::path target = file("kept");
    std::ofstream(target) << "old";
    auto error = RunVoid(HttpClient(5.0).DownloadFile(server.Url(path), target));
    ASSERT_NE(error, nullptr);
    // Both ways of failing, a status and a broken connection, reach the caller as the same error
    // type.
    EXPECT_NE(AsHttpError(error), nullptr);
    EXPECT_EQ(Read(target), "old");
    EXPECT_FALSE(fs::exists(file("kept.download")));
  }
}

TEST_F(DownloadTest, AnAbandonedDownloadStopsAtOnceAndLeavesNoFile) {
  const std::string headers = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  struct Case {
    const char* name;
    ScriptedServer::Script script;
  };
  const Case cases[] = {
      {"while chunks arrive",
       [&](ScriptedServer::Peer& peer) {
         // Ten chunks of 10000 bytes, 50 ms apart.
         if (!peer.ReadRequest() || !peer.Send(headers)) return;
         // The ten chunks would finish the download in about half a second, so the abandon has to
         // take effect between chunks. A send that fails once the client has gone ends the loop
         // early.
         for (int i = 0; i < 10 && peer.Send(std::string(10000, 'z')) && peer.Pause(50ms); ++i) {
         }
       }},
      {"while nothing arrives",
       [&](ScriptedServer::Peer& peer) {
         // After one chunk the server falls silent, so the client has to notice the flag while it
         // waits and not just when data arrives.
         if (peer.ReadRequest() && peer.Send(headers + std::string(10000, 'z'))) peer.Stall();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    fs::path target = file("given-up");
    auto progress = std::make_shared<engine::DownloadProgress>();
    // A time-out far beyond the test's patience: only the abandon can end it in time.
    Task<void> download = HttpClient(60.0).DownloadFile(server.Url("/slow"), target, progress);
    // Waits for the first bytes, so the flag is set in the middle of the body and not before the
    // download has begun.
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return progress->received.load() > 0; }, 0.f));
    progress->abandon = true;
    auto error = RunVoid(download, 5.0);
    ASSERT_NE(AsHttpError(error), nullptr);
    EXPECT_NE(std::string(AsHttpError(error)->what()).find("abandoned"), std::string::npos);
    EXPECT_FALSE(AsHttpError(error)->timedOut());
    EXPECT_LT(progress->received.load(), 100000u);
    // No old file was there this time, so the target must not exist afterwards, not even with part
    // of the content.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(file("given-up.download")));
  }
}

TEST_F(HttpClientTest, HttpsValidatesTheServerCertificate) {
  const auto& certs = testsupport::TestCertificates::Get();
  LocalServer server(std::make_unique<httplib::SSLServer>(certs.serverCertFile.c_str(), certs.serverKeyFile.c_str()));
  server.routes().Get("/secure",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("sealed", "text/plain"); });
  server.Start();
  std::string url = server.Url("/secure", "https");
  // One client serves all the cases although it was made before the first setting, so a change of
  // authority file has to reach clients that already exist.
  HttpClient client(5.0);

  struct Case {
    const char* name;
    fs::path trusted;
    bool accepted;
  };
  // Only the first case names the authority that signed the server's certificate. The empty path
  // in the second leaves just the system's own authorities, which don't know it.
  const Case cases[] = {
      {"its authority trusted", certs.caFile, true},
      {"only the system's authorities", {}, false},
      {"another authority trusted", certs.otherCaFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpClient::SetExtraTrustedCaFile(c.trusted);
    auto answer = Run(client.GetString(url));
    EXPECT_EQ(answer.value.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(answer.value, "sealed");
    }
  }
}

// A TLS stand-in on 127.0.0.1 signed by the tests' authority, counting the requests it answers.
class TlsStandIn {
 public:
  TlsStandIn()
      : _server(std::make_unique<httplib::SSLServer>(testsupport::TestCertificates::Get().serverCertFile.c_str(),
                                                     testsupport::TestCertificates::Get().serverKeyFile.c_str())) {
    // Only requests that get through the TLS handshake reach this handler, so the count shows
    // whether a client that refused the server sent anything all the same.
    _server.routes().Get("/secure", [this](const httplib::Request&, httplib::Response& res) {
      ++_answered;
      res.set_content("sealed", "text/plain");
    });
    _server.Start();
  }
  std::string Url() const { return _server.Url("/secure", "https"); }
  int answered() const { return _answered.load(); }

 private:
  // Declared before the server, so it is destroyed after it: the handler runs on the server's side
  // and must not outlive the counter it adds to.
  std::atomic<int> _answered{0};
  LocalServer _server;
};

// A copy of the tests' authority under a name of this test's own, so that it is read afresh.
fs::path CopyOfTheAuthority(const testsupport::TempFolder& folder, const char* name) {
  // The content is the same under each name, so tests can tell a fresh load from a kept one by the
  // path alone.
  fs::path copy = folder.path() / name;
  fs::copy_file(testsupport::TestCertificates::Get().caFile, copy, fs::copy_options::overwrite_existing);
  return copy;
}

TEST_F(HttpClientTest, TheTrustedAuthoritiesAreReadOnceAndSharedByTheConnectionsAfter) {
  testsupport::TempFolder folder("http-trust");
  TlsStandIn server;
  HttpClient client(10.0);
  HttpClient::SetExtraTrustedCaFile(CopyOfTheAuthority(folder, "authority.pem"));
  // The counter is shared by the whole process and other tests may have raised it, so the checks
  // below compare with this starting value.
  const std::uint64_t before = HttpClient::trustedAuthorityLoads();

  // Two requests at once: one load, both verified against it.
  Task<std::string> first = client.GetString(server.Url());
  Task<std::string> second = client.GetString(server.Url());
  EXPECT_EQ(Run(std::move(first)).value, "sealed");
  EXPECT_EQ(Run(std::move(second)).value, "sealed");
  // The second request has to wait for or share the first one's load; two loads would give before
  // + 2.
  EXPECT_EQ(HttpClient::trustedAuthorityLoads(), before + 1);

  // Nothing is read again: with the file gone the kept authorities still verify the server.
  fs::remove(HttpClient::extraTrustedCaFile());
  EXPECT_EQ(Run(client.GetString(server.Url())).value, "sealed");
  EXPECT_EQ(HttpClient::trustedAuthorityLoads(), before + 1);
  // Two requests at once and one after the deletion: all three reached the server.
  EXPECT_EQ(server.answered(), 3);

  // Another file is another set of authorities, read once.
  HttpClient::SetExtraTrustedCaFile(CopyOfTheAuthority(folder, "again.pem"));
  EXPECT_EQ(Run(client.GetString(server.Url())).value, "sealed");
  EXPECT_EQ(Run(client.GetString(server.Url())).value, "sealed");
  // The two requests after the change add a single load between them, which makes two since the
  // start.
  EXPECT_EQ(HttpClient::trustedAuthorityLoads(), before + 2);
}

TEST_F(HttpClientTest, AnAuthorityFileThatCantBeReadFailsTheRequestNamingItUntilItCan) {
  testsupport::TempFolder folder("http-trust");
  HttpClient client(10.0);
  struct Case {
    const char* name;
    const char* text;  // the file's content; null: no file
  };
  const Case cases[] = {
      {"no such file", nullptr},
      {"not a certificate", "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n"},
      {"no certificate in it", "just some words\n"},
  };
  // Gives each case a path of its own, so nothing remembered about an earlier file can decide a
  // later case.
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case starts its count at zero, as the checks for 0 and then 1 need.
    TlsStandIn server;
    fs::path path = folder.path() / ("authority-" + std::to_string(++file) + ".pem");
    // With no text the file is never created; the settings call below still takes the path, and
    // the failure comes only with the request.
    if (c.text != nullptr) std::ofstream(path) << c.text;
    HttpClient::SetExtraTrustedCaFile(path);

    auto refused = Run(client.GetString(server.Url()));
    ASSERT_NE(AsHttpError(refused.error), nullptr);
    const std::string message = AsHttpError(refused.error)->what();
    // The message has to hold the full path, so whoever set it can see which file to mend.
    EXPECT_NE(message.find("can't read the certificate authority file " + path.string()), std::string::npos) << message;
    EXPECT_EQ(server.answered(), 0) << "nothing is sent without the authorities";

    // Readable at last: the next request loads it and goes through.
    fs::copy_file(testsupport::TestCertificates::Get().caFile, path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Run(client.GetString(server.Url())).value, "sealed");
    EXPECT_EQ(server.answered(), 1);
  }
}

}  // namespace
