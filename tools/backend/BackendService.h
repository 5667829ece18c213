#pragma once
// A local stand-in of the online game backend: the SDK's calls over HTTPS on a loopback address,
// each one transaction on an SQLite database in a data folder, against the title's rules. It is
// the authority over an account: it charges its own prices, grants what its catalogue says,
// once, and never credits an amount or a player because a caller named it.
//
// Its cloud functions take no amount on a client's word: a client adds at most the title's
// limit of a currency it may add, claims only a level in its pending list (at the title's
// reward, once), and books a level at the factor the backend allows (its premium status, or
// the advert's once a level, else 1); negative amounts are refused and 0 changes nothing.
//
// Besides the SDK's operations it answers, for tests and with the developer key only:
//   POST /admin/faults         {"dropNext": N, "refuseNext": N, "refuseCode": C, "loseAnswerNext": N}
//                              (loseAnswerNext: booked, but the answer is lost on the way;
//                              with "only": "client/purchase-item" the faults are kept for
//                              that operation's requests, the others pass)
//   POST /admin/account-state  {"playerId": P, "banned": b, "deleted": b}
//   POST /admin/advance-clock  {"hours": H}
//   POST /admin/requests       the request log: {"requests": [{"operation", "status", "errorCode"}]}
//   POST /admin/clear-requests

#include <filesystem>
#include <memory>
#include <string>

namespace tools {

struct BackendOptions {
  std::filesystem::path dataFolder;   // holds "backend.sqlite"
  std::filesystem::path titleFile;    // the title's rules (JSON)
  std::filesystem::path certificate;  // PEM server certificate
  std::filesystem::path privateKey;   // PEM key of the certificate
  std::string titleId;
  std::string developerKey;  // never logged
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  int threads = 8;
  std::size_t maxBodyBytes = std::size_t{1} << 20;
  bool logRequests = false;  // one line per request on stdout (operation, status, code)
};

class BackendService {
 public:
  explicit BackendService(BackendOptions options);
  ~BackendService();  // stops it
  BackendService(const BackendService&) = delete;
  BackendService& operator=(const BackendService&) = delete;

  // Reads the title, opens the database and serves on threads of its own; false (with the
  // reason on stderr) when something of it fails.
  bool Start();
  void Stop();
  int port() const;
  std::string baseUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace tools
