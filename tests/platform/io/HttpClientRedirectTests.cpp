// Redirects: every hop is held to the address rules, and a loop ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/io/HttpClient.h"
#include "tests/platform/io/HttpTestServers.h"
#include "tests/support/TempFiles.h"
#include "tests/support/TestCertificates.h"

using engine::HttpClient;
using httptest::HttpClientTest;
using httptest::LocalServer;
namespace fs = std::filesystem;

namespace {

// `location` is read when the request comes, once every server has its port.
void Redirect(httplib::Server& server, const std::string& path, std::function<std::string()> location,
              int status = 302) {
  // Both values are captured by copy because the handler runs long after this function has
  // returned.
  server.Get(path, [location, status](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(location(), status);
  });
}

// Wraps a fixed location for Redirect; targets that contain another server's port use a lambda of
// their own instead.
std::function<std::string()> To(std::string location) {
  return [location] { return location; };
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhereTheAddressRulesAllow) {
  const auto& certs = testsupport::TestCertificates::Get();
  // The secure server's certificate is signed by the tests' own authority, so without this the
  // HTTPS cases would fail on the certificate before any redirect was followed.
  HttpClient::SetExtraTrustedCaFile(certs.caFile);
  LocalServer plain;
  LocalServer secure(std::make_unique<httplib::SSLServer>(certs.serverCertFile.c_str(), certs.serverKeyFile.c_str()));
  auto arrived = [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); };
  plain.routes().Get("/target", arrived);
  plain.routes().Get("/dir/target", arrived);
  // Sends back method and body, so the test can see that a 307 repeats the POST with its JSON; a
  // client that switched to GET would not get this answer.
  plain.routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.body, "text/plain");
  });
  secure.routes().Get("/sealed",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("sealed", "text/plain"); });
  Redirect(plain.routes(), "/same", To("/target"));
  // A location without a leading slash is resolved against the hop's own path: `target` seen from
  // /dir/hop is /dir/target.
  Redirect(plain.routes(), "/dir/hop", To("target"), 301);
  Redirect(plain.routes(), "/up", [&] { return secure.Url("/sealed", "https"); });
  // TEST-NET-1: never reached, whatever the client does.
  Redirect(plain.routes(), "/away", To("http://192.0.2.1:9/bundle"));
  Redirect(plain.routes(), "/loop-a", To("/loop-b"));
  // The two paths point at each other, so each hop is allowed in itself and only the count of
  // redirects can end the chase.
  Redirect(plain.routes(), "/loop-b", To("/loop-a"));
  Redirect(plain.routes(), "/elsewhere", To("ftp://127.0.0.1/bundle"));
  plain.routes().Post("/moved",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 307); });
  // The target is on this machine, where plain HTTP is otherwise allowed. The refusal therefore
  // comes from leaving HTTPS and not from the host.
  Redirect(secure.routes(), "/down", [&] { return plain.Url("/target"); });
  // Both servers start before the table below is built, because its addresses contain their ports.
  plain.Start();
  secure.Start();

  enum class Kind { Get, Download, Post };
  struct Case {
    const char* name;
    std::string url;
    Kind kind;
    const char* body;  // what arrives, or null when the request must fail
    const char* says;  // in the failure's message
  };
  const Case cases[] = {
      {"to a path on the same server", plain.Url("/same"), Kind::Get, "arrived", ""},
      {"to a path beside the hop", plain.Url("/dir/hop"), Kind::Get, "arrived", ""},
      {"to HTTPS", plain.Url("/up"), Kind::Get, "sealed", ""},
      {"a download to a path on the same server", plain.Url("/same"), Kind::Download, "arrived", ""},
      {"a post that is to be repeated", plain.Url("/moved"), Kind::Post, "POST {\"a\":1}", ""},
      {"to plain HTTP elsewhere", plain.Url("/away"), Kind::Get, nullptr,
       "redirect to http://192.0.2.1:9/bundle refused: plain HTTP is only allowed on this machine"},
      {"a download to plain HTTP elsewhere", plain.Url("/away"), Kind::Download, nullptr, "refused"},
      {"from HTTPS to plain HTTP", secure.Url("/down", "https"), Kind::Get, nullptr,
       "refused: it would leave HTTPS for plain HTTP"},
      {"to no http address", plain.Url("/elsewhere"), Kind::Get, nullptr, "not an http or https address"},
      {"round in a loop", plain.Url("/loop-a"), Kind::Get, nullptr, "more than 10 redirects"},
  };
  testsupport::TempFolder folder("http-redirects");
  HttpClient client(5.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = folder.path() / "bundle";
    // Written anew for each case, since a download that succeeds replaces it and a later failure
    // must find the old content again.
    testsupport::WriteFile(target, "old");
    std::optional<std::string> body;
    std::exception_ptr error;
    // A download reports only an error, so its body is read back from the file; the other kinds
    // bring body and error in one outcome. After this branch all kinds are judged alike.
    if (c.kind == Kind::Download) {
      error = RunVoid(client.DownloadFile(c.url, target));
      if (!error) body = testsupport::ReadFile(target);
    } else {
      auto outcome = Run(c.kind == Kind::Get ? client.GetString(c.url) : client.PostJson(c.url, "{\"a\":1}"));
      body = outcome.value;
      error = outcome.error;
    }
    if (c.body != nullptr) {
      // An empty optional never equals a text, so a request that failed without a body is caught
      // here too.
      EXPECT_EQ(body, c.body);
      continue;
    }
    ASSERT_NE(AsHttpError(error), nullptr);
    // A refused redirect has to fail by rule and at once, not by running into the 5 s time-out.
    EXPECT_FALSE(AsHttpError(error)->timedOut());
    EXPECT_NE(std::string(AsHttpError(error)->what()).find(c.says), std::string::npos) << AsHttpError(error)->what();
    EXPECT_EQ(testsupport::ReadFile(target), "old");
  }
}

}  // namespace
