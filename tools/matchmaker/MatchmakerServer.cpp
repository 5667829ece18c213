/*
 * Pairs players with matches over HTTP and, when a game program is set, starts one server process
 * for each match. A request is checked first, then given an open or new match under the one lock,
 * and then waits outside it until the match's server holds its UDP port. That server reports back
 * over its own launcher link, whose handlers change the same match state under the same lock. Poll
 * has to be called again and again: it notices ended servers, ends those nobody joined and follows
 * SIGTERM with SIGKILL. Launchers are disposed outside the lock, since their handlers take it.
 */
#include "tools/matchmaker/MatchmakerServer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <httplib.h>

#include "platform/core/Json.h"
#include "platform/io/Guid.h"
#include "platform/io/NetworkWriter.h"

namespace tools {

namespace {

using Result = MatchConnectionInfo::Result;

// 65536 bytes; Start gives it to the HTTP server as the limit for a request's body.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// Takes eight bytes from each draw, low byte first, so the Guid's size must be a multiple of
// eight. The generator is shared and has a lock of its own, so a caller may hold the matchmaker's
// lock or not.
engine::Guid NewGuid() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex);
  engine::Guid guid;
  for (std::size_t i = 0; i < guid.bytes.size(); i += 8) {
    std::uint64_t bits = random();
    for (std::size_t j = 0; j < 8; ++j) guid.bytes[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
  }
  // Only the high four bits are replaced: 0xAB becomes 0x4B.
  guid.bytes[6] = static_cast<std::uint8_t>((guid.bytes[6] & 0x0F) | 0x40);  // version 4
  // Only the high two bits are replaced: 0xFF becomes 0xBF.
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);  // variant 1
  return guid;
}

// An empty field of the request takes any value.
bool Fits(const std::string& wanted, const std::string& value) { return wanted.empty() || wanted == value; }

// Leaves the status alone: a refused match goes out as HTTP 200 with the error in its record,
// unless the caller sets another status.
void AnswerJson(httplib::Response& response, const std::string& json) {
  response.set_content(json, "application/json; charset=utf-8");
}

void Reply(LinkConnection& connection, const std::function<void(engine::NetworkWriter&)>& body) {
  engine::NetworkWriter writer;
  body(writer);
  connection.Write(writer.data());
}

// The dedicated server's command line for a match. With a backend the server grants through
// it ("-server"), with the key file beside its data folder.
std::vector<std::string> ServerArguments(const MatchPublicInfo& match, const ServerProcessInfo& server,
                                         bool grantsToBackend) {
  // Both ports and the id must be set in `server` by now, which is why StartServer opens the
  // launcher's port first.
  std::vector<std::string> args = {grantsToBackend ? "-server" : "-batchmode",
                                   "-port",
                                   std::to_string(server.gamePort),
                                   "-apiport",
                                   std::to_string(server.launcherPort),
                                   "-serverid",
                                   server.serverId.ToString(),
                                   "-scene",
                                   match.Scene};
  // A level field left empty is no option: the server keeps its own selection then.
  for (auto [option, value] : {std::pair{"-scenario", &match.Scenario}, std::pair{"-arrangement", &match.Arrangement},
                               std::pair{"-gamemode", &match.GameMode}}) {
    if (value->empty()) continue;
    args.push_back(option);
    args.push_back(*value);
  }
  return args;
}

// A fraction counts: 0.25 gives 250 ms. What is finer than the clock's tick is cut off.
MatchmakerServer::Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<MatchmakerServer::Clock::duration>(std::chrono::duration<double>(seconds));
}

// %g drops needless zeros: 30.0 reads "30 s", 0.5 reads "0.5 s".
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// For the log only: nothing is quoted, so an argument with a space looks like two. The process
// itself gets the vector.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

MatchConnectionInfo OptionLikeRefusal(const std::string& why) {
  return MatchConnectionInfo::Error(Result::InvalidRequest, why);
}

// An option-like name is refused with a status that says so, the reply's record in the body.
bool RefusedAsOption(httplib::Response& response, const MatchmakingRequest& request, const std::string& partyId) {
  // True means the response is already filled and the handler must return. Request makes the same
  // check for callers that do not come over HTTP, but there is no status to set there.
  std::string why = OptionLikeName(request, partyId);
  if (why.empty()) return false;
  response.status = 400;
  AnswerJson(response, ToJson(OptionLikeRefusal(why)));
  return true;
}

}  // namespace

// Gives the first problem found, or an empty text when the hosts can be used; the message counts
// hosts from 1. StartPort 0 is refused because binding port 0 asks the system for any port, so the
// check for a free port would say nothing about it.
std::string HostsProblem(const HostsConfig& hosts) {
  if (hosts.Hosts.empty()) return "no host is given";
  for (std::size_t i = 0; i < hosts.Hosts.size(); ++i) {
    const HostsConfig::HostConfig& host = hosts.Hosts[i];
    if (host.Host.empty()) return "host " + std::to_string(i + 1) + " has no Host";
    if (host.StartPort == 0) return "host " + std::to_string(i + 1) + " (" + host.Host + ") has StartPort 0";
  }
  return {};
}

// Returns the reason for refusing, or an empty text. The names become arguments of their own on
// the server's command line, so only the first character matters: "-port" is refused, "a-b"
// passes. The levels further down the list are checked as well as the first.
std::string OptionLikeName(const MatchmakingRequest& request, const std::string& partyId) {
  auto optionLike = [](const std::string& name) { return !name.empty() && name.front() == '-'; };
  auto refusal = [](const char* what, const std::string& name) {
    return std::string("the ") + what + " \"" + name + "\" begins with \"-\", which would read as an option: refused";
  };
  if (optionLike(partyId)) return refusal("party", partyId);
  for (const auto& level : request.SortedMatchRequest) {
    for (auto [what, name] : {std::pair{"scene", &level.Scene}, std::pair{"game mode", &level.GameMode},
                              std::pair{"arrangement", &level.Arrangement}, std::pair{"scenario", &level.Scenario}}) {
      if (optionLike(*name)) return refusal(what, *name);
    }
  }
  return {};
}

// Opens and starts nothing. Without a list of hosts the single-host options make one, so the rest
// of the code always has a host to look at.
MatchmakerServer::MatchmakerServer(MatchmakerOptions options)
    : _options(std::move(options)), _server(std::make_unique<httplib::Server>()) {
  HostsConfig hosts = _options.hosts;
  if (hosts.Hosts.empty()) {
    hosts.Hosts.push_back(
        {.MaxGameServersCount = _options.maxServers, .StartPort = _options.firstMatchPort, .Host = _options.matchHost});
  }
  for (const auto& host : hosts.Hosts) _hosts.push_back({.config = host, .nextPort = host.StartPort});
}

// The HTTP thread and the launchers' handlers hold `this`, so they must be finished before the
// members go.
MatchmakerServer::~MatchmakerServer() { Stop(); }

// Of use only after Start, which sets _port to the port really bound, also when the option was 0.
std::string MatchmakerServer::baseUrl() const { return "http://" + _options.host + ":" + std::to_string(_port) + "/"; }

// Seconds on the steady clock, so lobby times and log stamps do not jump when the wall clock is
// set.
float MatchmakerServer::Now() const {
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - _started).count();
}

// The caller holds _mutex. Gives the match the player is already in, else the first one with room,
// else null. It can also change a match: one whose only player asks again is marked as taking
// nobody new.
MatchmakerServer::Match* MatchmakerServer::FindOpen(const MatchmakingRequest::MatchRequest& level,
                                                    const std::string& partyId, const std::string& clientId) {
  // A match the player is already in comes first: asking again keeps the player's match.
  Match* open = nullptr;
  for (const auto& match : _matches) {
    const MatchPublicInfo& info = match->info;
    // The party ids must be equal, so a request with an empty one finds only matches made with an
    // empty one, never a party's.
    if (match->partyId != partyId || info.LobbyInfo.State == MatchLobbyInfo::Close) continue;
    if (!(Fits(level.Scene, info.Scene) && Fits(level.GameMode, info.GameMode) &&
          Fits(level.Arrangement, info.Arrangement) && Fits(level.Scenario, info.Scenario))) {
      continue;
    }
    if (match->clients.contains(clientId)) {
      // Its only player coming back: the server ends that match once it sees the old connection
      // go, so the player is given another.
      if (match->checked.contains(clientId) && match->clients.size() == 1) {
        // AppendLog needs a server; there is one here, since `checked` is filled only by
        // OnGetClient, which a server's launcher calls.
        if (!match->noNewcomers) AppendLog(*match, "takes nobody new: " + clientId + ", its only player, asked again");
        match->noNewcomers = true;
        continue;
      }
      // Neither the capacity nor the flags below count for this player, whose place is already
      // taken up.
      return match.get();
    }
    // A match kept only for a player on the way takes nobody new: its server may still end it.
    if (match->stopRefused || match->noNewcomers) continue;
    // The first match with room is remembered, but the search goes on, because a later one may
    // already hold this player.
    if (open == nullptr && static_cast<int>(match->clients.size()) < match->capacity) open = match.get();
  }
  return open;
}

// The caller holds _mutex. A player already in the match is let in again even when it is full or
// ending; a new one needs a free place and a match that still takes newcomers. `how` is the flag
// added to Success in the reply.
MatchConnectionInfo MatchmakerServer::Admit(Match& match, const std::string& clientId, const std::string& clientName,
                                            std::int32_t how) {
  if (match.info.LobbyInfo.State == MatchLobbyInfo::Close) {
    return MatchConnectionInfo::Error(Result::NotFoundMatch, "the match " + match.info.MatchPublicID + " is closed");
  }
  auto known = match.clients.find(clientId);
  if (known == match.clients.end() && (match.stopRefused || match.noNewcomers)) {
    return MatchConnectionInfo::Error(Result::NotFoundMatch, "the match " + match.info.MatchPublicID + " is ending");
  }
  // The key is renewed only when the server has already checked the old one. A player who asks
  // twice before reaching the server keeps the same key, so the first reply still works. Leaving
  // `checked` also makes the player count as on the way again.
  if (known != match.clients.end() && match.checked.erase(clientId) > 0) {
    // A player coming back: its old connection's key admits nobody more, and that connection's
    // departure (KickClient with the old key) leaves this admission alone.
    known->second.AccessKey = NewGuid().ToString();
  }
  if (known == match.clients.end()) {
    if (static_cast<int>(match.clients.size()) >= match.capacity) {
      return MatchConnectionInfo::Error(Result::RoomIsFull, "the match is full");
    }
    known = match.clients.emplace(clientId, GameClientInfo{NewGuid().ToString(), clientId}).first;
    float now = Now();
    // The lobby's list is kept in step with `clients`: OnKickClient takes the player out of both.
    match.info.LobbyInfo.Players.push_back(
        {.Name = clientName, .PublicID = clientId, .JoinTime = now, .UpdateTime = now});
  }
  MatchConnectionInfo reply;
  // Copied after the player was added, so the reply's lobby already lists them.
  reply.MatchPublicInfo = match.info;
  reply.ClientInfo = known->second;
  reply.MessageResult = Result::Success | how;
  return reply;
}

// Checks that need no match state come before the lock. Finding, creating and admitting then
// happen under one hold of it, so two requests cannot take the same last place or the same port.
MatchConnectionInfo MatchmakerServer::Request(const std::string& clientId, const MatchmakingRequest& request,
                                              const std::string& partyId, int partySize) {
  if (clientId.empty() || !request.IsValid()) return MatchConnectionInfo::Error(Result::InvalidRequest, "");
  if (std::string why = OptionLikeName(request, partyId); !why.empty()) return OptionLikeRefusal(why);
  if (request.SortedMatchRequest.empty()) {
    return MatchConnectionInfo::Error(Result::NotHaveAvailableScenes, "no level was asked for");
  }
  for (const auto& level : request.SortedMatchRequest) {
    for (const std::string* name : {&level.Scene, &level.GameMode, &level.Arrangement, &level.Scenario}) {
      if (!IsConfigurationKey(*name)) {
        return MatchConnectionInfo::Error(Result::NotFoundSceneName, "no level is named \"" + *name + "\"");
      }
    }
  }
  // Released after the lock, in this order: a launcher's connections take the lock.
  std::unique_ptr<Match> discardMatch;
  // Declared after discardMatch and so destroyed before it: the launcher's handlers point at that
  // match.
  std::unique_ptr<Provider> discardLauncher;
  Match* match = nullptr;
  MatchConnectionInfo reply;
  {
    std::lock_guard lock(_mutex);
    for (const auto& level : request.SortedMatchRequest) {
      // Levels are tried in the order given, and the first with a match for this player wins.
      if ((match = FindOpen(level, partyId, clientId))) break;
    }
    // An empty level fits every match, but the party must still be the same.
    if (match == nullptr && request.AllowConnectionToAnyMatch) match = FindOpen({}, partyId, clientId);
    if (match != nullptr) {
      reply = Admit(*match, clientId, request.ClientName, Result::JoinedTheMatch);
    } else {
      // Only making a match is refused here; for a match found above, AwaitServing gives up when
      // its server is not serving yet.
      if (_stopped) return MatchConnectionInfo::Error(Result::CreateMatchError, "the matchmaker is stopping");
      std::size_t host = 0;
      CreateMatchResponce created = CreateMatch(host);
      if (created.HasError()) {
        return MatchConnectionInfo::Error(Result::CreateMatchError,
                                          "ServersLimitExhausted: no host has room for another server");
      }
      // A new match is always made for the first level of the list; the others only help to find
      // an existing one.
      const auto& level = request.SortedMatchRequest.front();
      // On the heap, so that its address holds while the list grows: the launcher's handlers and
      // AwaitServing keep pointing at it.
      auto made = std::make_unique<Match>();
      made->info.MatchPublicID = NewGuid().ToString();
      made->info.Address = created.Address;
      made->info.Scene = level.Scene;
      made->info.GameMode = level.GameMode;
      made->info.Arrangement = level.Arrangement;
      made->info.Scenario = level.Scenario;
      made->partyId = partyId;
      // A party of 3 gets a match for 3; a size of 0 or less means the general limit.
      made->capacity = partySize > 0 ? partySize : _options.maxPlayersPerMatch;
      made->host = host;
      // Started before the match is listed, so a failed start leaves no match behind and does not
      // move the host's next port. Messages from the new server wait for the lock, which is held
      // until the player is admitted.
      if (!_options.gamePath.empty() && !StartServer(*made, discardLauncher)) {
        discardMatch = std::move(made);  // its launcher's connections may still name it
        return MatchConnectionInfo::Error(Result::CreateMatchError, "the match's server could not be started");
      }
      HostState& state = _hosts[host];
      // 65535 + 1 would wrap to 0 in 16 bits. The flag stops a host that only counts ports up;
      // with server processes NextFreeGamePort goes back to the host's first port by itself.
      if (created.Address.Port == 65535) {
        state.portsExhausted = true;
      } else {
        state.nextPort = static_cast<std::uint16_t>(created.Address.Port + 1);
      }
      _matches.push_back(std::move(made));
      match = _matches.back().get();
      reply = Admit(*match, clientId, request.ClientName, Result::CretedNewMatch);
    }
  }
  // Called after the lock is released, as it may wait for seconds.
  return AwaitServing(*match, std::move(reply));
}

// The match is named by its id alone, so level and party play no part; closed, ending and full
// matches are turned down by Admit.
MatchConnectionInfo MatchmakerServer::Join(const std::string& clientId, const std::string& matchPublicId) {
  Match* match = nullptr;
  MatchConnectionInfo reply;
  {
    std::lock_guard lock(_mutex);
    for (const auto& known : _matches) {
      if (known->info.MatchPublicID == matchPublicId) match = known.get();
    }
    if (match == nullptr) return MatchConnectionInfo::Error(Result::NotFoundMatch, "no match " + matchPublicId);
    // This path has no name to give, so a new player's lobby entry has an empty Name.
    reply = Admit(*match, clientId, {}, Result::JoinedTheMatch);
  }
  return AwaitServing(*match, std::move(reply));
}

// Must be called without the lock: it takes the lock for each look and sleeps 20 ms between looks,
// so that other requests and the launcher's handlers get on. The reply made by Admit is passed
// through unchanged once the server holds its port.
MatchConnectionInfo MatchmakerServer::AwaitServing(Match& match, MatchConnectionInfo reply) {
  if (reply.HasError()) return reply;
  const auto deadline = Clock::now() + Seconds(_options.startSeconds);
  for (;;) {
    std::vector<std::unique_ptr<Provider>> discard;
    std::string failure;
    {
      std::lock_guard lock(_mutex);
      // Without a server there is nothing to wait for; with one, an earlier waiter may have seen
      // it serve already.
      if (!match.server || match.server->serving) return reply;
      ServerProcessInfo& server = *match.server;
      // Before the port is looked up, because that look needs a process that has not been reaped.
      NoticeEnd(match, discard);
      if (server.ended) {
        failure = "the match's server " + server.ended->Describe() + " before it served";
      } else if (HoldsUdpPort(server.pid, server.gamePort)) {
        // Kept, so that later players skip the search through /proc.
        server.serving = true;
        AppendLog(match, "serving on port " + std::to_string(server.gamePort));
        return reply;
      } else if (_stopped) {
        // The server is not signalled here, since Stop ends them all.
        failure = "the matchmaker is stopping";
      } else if (Clock::now() >= deadline) {
        failure = "the match's server did not serve within " + SecondsText(_options.startSeconds);
        // This only sends SIGTERM and sets the time for SIGKILL; a later NoticeEnd reaps the
        // process.
        EndServer(match, Clock::now(), failure);
      }
    }
    DisposeLaunchers(std::move(discard));
    if (!failure.empty()) return MatchConnectionInfo::Error(Result::CreateMatchError, failure);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// None means an unknown match or a client who is not in it. Otherwise the player's entry is
// updated, the lobby's state worked out anew from all players, and a copy returned.
std::optional<MatchLobbyInfo> MatchmakerServer::SetLobbyState(const std::string& clientId,
                                                              const std::string& matchPublicId,
                                                              const MatchLobbyInfo::ChangeInfoRequest& change) {
  std::lock_guard lock(_mutex);
  for (const auto& match : _matches) {
    if (match->info.MatchPublicID != matchPublicId) continue;
    MatchLobbyInfo& lobby = match->info.LobbyInfo;
    auto player = std::find_if(lobby.Players.begin(), lobby.Players.end(),
                               [&](const MatchLobbyInfo::PlayerInfo& p) { return p.PublicID == clientId; });
    if (player == lobby.Players.end()) return std::nullopt;
    // NaN and infinities become 0, as clamp would let a NaN through; 1.7 becomes 1 and -0.2
    // becomes 0.
    player->Progress = std::clamp(std::isfinite(change.Progress) ? change.Progress : 0.f, 0.f, 1.f);
    player->Ready = change.Ready;
    player->UpdateTime = Now();
    // A match at play stays at play, a closed one closed.
    if (lobby.State != MatchLobbyInfo::Play && lobby.State != MatchLobbyInfo::Close) {
      // Ready is said once loaded; a lobby's bar only nears 1, so the progress is not asked for.
      bool allReady = std::all_of(lobby.Players.begin(), lobby.Players.end(), [](const auto& p) { return p.Ready; });
      bool anyLoading =
          std::any_of(lobby.Players.begin(), lobby.Players.end(), [](const auto& p) { return p.Progress > 0.f; });
      // With one player ready and the other at 0.2 and not ready, the state is Loading; once both
      // are ready it is Play. Before Play it can also fall back to WaitingForPlayers, when
      // nobody's progress is above 0 any more.
      lobby.State = allReady     ? MatchLobbyInfo::Play
                    : anyLoading ? MatchLobbyInfo::Loading
                                 : MatchLobbyInfo::WaitingForPlayers;
    }
    lobby.CurrentTime = Now();
    return lobby;
  }
  return std::nullopt;
}

// A closed match still answers, because Close leaves its clients in place.
std::optional<GameClientInfo> MatchmakerServer::Admitted(const std::string& matchPublicId,
                                                         const std::string& clientId) const {
  std::lock_guard lock(_mutex);
  for (const auto& match : _matches) {
    if (match->info.MatchPublicID != matchPublicId) continue;
    auto client = match->clients.find(clientId);
    if (client != match->clients.end()) return client->second;
  }
  return std::nullopt;
}

// Closed matches count too: they stay in the list.
std::size_t MatchmakerServer::matchCount() const {
  std::lock_guard lock(_mutex);
  return _matches.size();
}

// False means the refusal is already written and the handler must return at once. Without a
// backend there are no tickets to check and every sender passes.
bool MatchmakerServer::AdmitsSender(const httplib::Request& req, httplib::Response& res,
                                    const std::string& clientId) const {
  if (!_options.backend) return true;
  TicketVerdict verdict = CheckTicket(*_options.backend, clientId, req.get_header_value(kMatchmakingSessionHeader));
  if (verdict.admitted()) return true;
  // The id comes from the address: its control characters must not make log lines of their own.
  std::string shown;
  // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there,
  // count as below 0x20 and turn into "?".
  for (char c : clientId) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  std::printf("matchmaker: client \"%s\" refused (HTTP %d): %s\n", shown.c_str(), verdict.status,
              verdict.reason.c_str());
  // Output to a file or pipe is buffered, so without this the line could show up much later.
  std::fflush(stdout);
  res.status = verdict.status;
  AnswerJson(res, ToJson(MatchConnectionInfo::Error(Result::InvalidRequest, verdict.reason)));
  return false;
}

// Settings are checked first, then the port is bound, and only then does the listening thread
// start, so each failure is reported here by a line on stderr and false.
bool MatchmakerServer::Start() {
  std::vector<HostsConfig::HostConfig> hosts;
  for (const HostState& host : _hosts) hosts.push_back(host.config);
  // Checked on _hosts rather than the options, so that the host made up by the constructor is
  // covered too.
  if (std::string problem = HostsProblem({.Hosts = hosts}); !problem.empty()) {
    std::fprintf(stderr, "matchmaker: the hosts cannot be used: %s\n", problem.c_str());
    return false;
  }
  if (!_options.gamePath.empty()) {
    // Found out now rather than when the first player asks for a match.
    if (access(_options.gamePath.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "matchmaker: the game program %s cannot be run: %s\n", _options.gamePath.c_str(),
                   std::strerror(errno));
      return false;
    }
    std::error_code error;
    std::filesystem::create_directories(_options.logDirectory, error);
    if (error || !std::filesystem::is_directory(_options.logDirectory)) {
      std::fprintf(stderr, "matchmaker: no log directory %s: %s\n", _options.logDirectory.c_str(),
                   error.message().c_str());
      return false;
    }
  }
  httplib::Server& server = *_server;
  server.set_payload_max_length(kMaxBodyBytes);
  // Each "s" is one level, in order: ?s=A&s=B asks for A, then B. The other fields stay empty and
  // fit any match.
  auto scenes = [](const httplib::Request& req) {
    MatchmakingRequest request;
    for (std::size_t i = 0; i < req.get_param_value_count("s"); ++i) {
      request.SortedMatchRequest.push_back({.Scene = req.get_param_value("s", i)});
    }
    return request;
  };
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  server.Get(R"(/([^/]+)/startgame)", [this, scenes](const httplib::Request& req, httplib::Response& res) {
    if (!AdmitsSender(req, res, req.matches[1])) return;
    MatchmakingRequest request = scenes(req);
    if (RefusedAsOption(res, request, {})) return;
    AnswerJson(res, ToJson(Request(req.matches[1], request)));
  });
  server.Post(R"(/([^/]+)/request)", [this](const httplib::Request& req, httplib::Response& res) {
    if (!AdmitsSender(req, res, req.matches[1])) return;
    std::string error;
    std::optional<MatchmakingRequest> request = MatchmakingRequest::ReadValid(req.body, &error);
    if (request && RefusedAsOption(res, *request, {})) return;
    AnswerJson(res, ToJson(request ? Request(req.matches[1], *request)
                                   : MatchConnectionInfo::Error(Result::InvalidRequest, error)));
  });
  server.Get(R"(/([^/]+)/startpartygame)", [this, scenes](const httplib::Request& req, httplib::Response& res) {
    if (!AdmitsSender(req, res, req.matches[1])) return;
    std::string party = req.get_param_value("partyID");
    std::string sizeText = req.get_param_value("partySize");
    int size = 0;
    // At most three digits and nothing else, so stoi can neither throw nor overflow: "012" gives
    // 12, while "+5" and "1000" are refused. "0" passes here and is refused by the size check
    // below.
    bool sizeOk = !sizeText.empty() && sizeText.size() <= 3 &&
                  std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (sizeOk) size = std::stoi(sizeText);
    if (party.empty() || size <= 0) {
      AnswerJson(res, ToJson(MatchConnectionInfo::Error(Result::InvalidRequest, "partyID and partySize are needed")));
      return;
    }
    MatchmakingRequest request = scenes(req);
    if (RefusedAsOption(res, request, party)) return;
    AnswerJson(res, ToJson(Request(req.matches[1], request, party, size)));
  });
  server.Get(R"(/([^/]+)/joingame/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    if (!AdmitsSender(req, res, req.matches[1])) return;
    AnswerJson(res, ToJson(Join(req.matches[1], req.matches[2])));
  });
  server.Post(R"(/([^/]+)/state/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto change = engine::JsonUtility::FromJson<MatchLobbyInfo::ChangeInfoRequest>(req.body);
    std::optional<MatchLobbyInfo> lobby =
        change ? SetLobbyState(req.matches[1], req.matches[2], *change) : std::nullopt;
    if (!change) {
      res.status = 400;
    } else if (!lobby) {
      res.status = 404;
    } else {
      AnswerJson(res, ToJson(*lobby));
    }
  });

  // With port 0 the system chooses one, and the bound port is kept for baseUrl.
  _port = _options.port == 0 ? server.bind_to_any_port(_options.host) : _options.port;
  if (_options.port != 0 && !server.bind_to_port(_options.host, _options.port)) _port = -1;
  if (_port <= 0) {
    std::fprintf(stderr, "matchmaker: cannot listen on %s:%d\n", _options.host.c_str(), _options.port);
    return false;
  }
  _thread = std::thread([&server] { server.listen_after_bind(); });
  // The thread needs a moment to begin serving; true is returned only once it does, and false
  // after ten seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return server.is_running();
}

// The order matters: waiting replies give up, the HTTP side ends so that no request can start
// another server, then the servers are ended, and their launchers go last. Calling it again does
// no harm, as ended servers and a joined thread are skipped.
void MatchmakerServer::Stop() {
  {
    // First, so that a reply waiting for its server gives up and the HTTP threads can end.
    std::lock_guard lock(_mutex);
    _stopped = true;
  }
  _server->stop();
  if (_thread.joinable()) _thread.join();
  TerminateServers(Clock::now());
  // The grace period, then SIGKILL, which no process can refuse; a process stuck in the
  // kernel past that is left behind with a line rather than holding the matchmaker.
  auto giveUp = Clock::now() + Seconds(_options.stopGraceSeconds + 10.0);
  // Poll does the work here: it reaps what has ended and sends SIGKILL when the grace is over.
  // With a grace of 5 s that is after 5 s, and the wait is given up after 15 s.
  while (runningServers() > 0) {
    Poll(Clock::now());
    if (Clock::now() > giveUp) {
      std::fprintf(stderr, "matchmaker: %zu server(s) did not end even after SIGKILL\n", runningServers());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Poll has already taken the launchers of ended servers; this leaves those of servers that were
  // given up.
  std::vector<std::unique_ptr<Provider>> launchers;
  {
    std::lock_guard lock(_mutex);
    for (const auto& match : _matches) {
      if (match->launcher) launchers.push_back(std::move(match->launcher));
    }
  }
  DisposeLaunchers(std::move(launchers));
}

// Servers and their launcher links.

bool MatchmakerServer::HoldsAHostSlot(const Match& match) const {
  // A server until it has ended (a terminated one still runs); without one, an open match.
  if (match.server) return !match.server->ended;
  return match.info.LobbyInfo.State != MatchLobbyInfo::Close;
}

// Despite its name it makes and reserves nothing: it picks the first host with both a free slot
// and a port. The caller must hold _mutex until the match is listed, or the next call could pick
// the same ones. `host` is written only on success.
CreateMatchResponce MatchmakerServer::CreateMatch(std::size_t& host) const {
  const bool withServer = !_options.gamePath.empty();
  for (std::size_t i = 0; i < _hosts.size(); ++i) {
    const HostState& state = _hosts[i];
    auto held = std::count_if(_matches.begin(), _matches.end(),
                              [&](const auto& match) { return match->host == i && HoldsAHostSlot(*match); });
    if (held >= state.config.MaxGameServersCount) continue;
    std::optional<std::uint16_t> port;
    if (withServer) {
      // With server processes the port is tested on this machine; without them the host's numbers
      // are simply handed out in turn.
      port = NextFreeGamePort(state);
    } else if (!state.portsExhausted) {
      port = state.nextPort;
    }
    if (!port) continue;
    host = i;
    return {.Address = {state.config.Host, *port}, .MessageResult = CreateMatchResponce::Success};
  }
  return CreateMatchResponce::Error(CreateMatchResponce::ServersLimitExhausted);
}

std::optional<std::uint16_t> MatchmakerServer::NextFreeGamePort(const HostState& host) const {
  // Every server runs on this machine, whichever host's address its players are given.
  auto heldByAMatch = [&](std::uint16_t port) {
    return std::any_of(_matches.begin(), _matches.end(), [&](const auto& match) {
      return match->server && !match->server->ended && match->server->gamePort == port;
    });
  };
  // From the last match's successor round the range from the host's first port and back.
  const int first = host.config.StartPort;
  const int count = 65536 - first;
  for (int i = 0; i < count; ++i) {
    // With first 65000 and nextPort 65534, count is 536: i = 0 gives 65534, i = 1 gives 65535, and
    // i = 2 gives 536 % 536 = 0, so 65000 again. nextPort is never below first, so the remainder
    // is never negative.
    auto port = static_cast<std::uint16_t>(first + (host.nextPort - first + i) % count);
    // Both checks are needed: a server just started may not have bound its port yet, and a bound
    // port may belong to another program.
    if (!heldByAMatch(port) && UdpPortIsFree(port)) return port;
  }
  return std::nullopt;
}

// The caller holds _mutex. The launcher's port is opened first because it goes on the command
// line, then the process is started. On failure the launcher is handed to `discard`, to be
// destroyed once the lock is released.
bool MatchmakerServer::StartServer(Match& match, std::unique_ptr<Provider>& discard) {
  ServerProcessInfo& server = match.server.emplace();
  // The server gets this id as an argument and must send it back, which is what IsOwnServer
  // compares.
  server.serverId = NewGuid();
  server.gamePort = match.info.Address.Port;
  server.logPath = (std::filesystem::path(_options.logDirectory) / (server.serverId.ToString() + ".log")).string();

  auto launcher = std::make_unique<Provider>();
  Match* m = &match;
  // Ties a message to a member function and this match. The handler keeps a plain pointer, so the
  // match must outlive its launcher.
  auto on = [&](LauncherProviderMessages tag, void (MatchmakerServer::*handler)(Match&, LinkConnection&)) {
    LauncherProvider::AddResponceHandler(*launcher, tag,
                                         [this, m, handler](LinkConnection& c) { (this->*handler)(*m, c); });
  };
  // All handlers are in place before the listener starts, so no message can arrive without one.
  on(LauncherProviderMessages::GetClient, &MatchmakerServer::OnGetClient);
  on(LauncherProviderMessages::KickClient, &MatchmakerServer::OnKickClient);
  on(LauncherProviderMessages::ServerStopMatch, &MatchmakerServer::OnStopMatch);
  on(LauncherProviderMessages::ServerRemainingWaves, &MatchmakerServer::OnRemainingWaves);
  on(LauncherProviderMessages::PingLaucnher, &MatchmakerServer::OnPing);
  on(LauncherProviderMessages::LogMessage, &MatchmakerServer::OnLogMessage);
  // Its end is Stop's or Poll's doing; a failure to bind shows as no port below.
  (void)launcher->StartListener(0);
  server.launcherPort = launcher->port();
  if (server.launcherPort == 0) {
    std::fprintf(stderr, "matchmaker: match %s: no launcher port could be opened\n", match.info.MatchPublicID.c_str());
    discard = std::move(launcher);
    return false;
  }

  std::vector<std::string> args = ServerArguments(match.info, server, _options.backend.has_value());
  std::string error;
  // The server's own output beside the launcher's log of it, so that each match keeps its own.
  std::string output = (std::filesystem::path(_options.logDirectory) / (server.serverId.ToString() + ".out")).string();
  std::optional<pid_t> pid = StartProcess(_options.gamePath, args, &error, output);
  if (!pid) {
    std::fprintf(stderr, "matchmaker: match %s: %s\n", match.info.MatchPublicID.c_str(), error.c_str());
    discard = std::move(launcher);
    return false;
  }
  server.pid = *pid;
  // The time allowed for a first player runs from here, not from when the server begins to serve.
  match.startedAt = Clock::now();
  match.launcher = std::move(launcher);
  AppendLog(match, "started " + std::to_string(server.pid) + ": " + _options.gamePath + " " + Joined(args));
  std::printf("matchmaker: match %s: server %d on port %u, launcher port %u, log %s\n",
              match.info.MatchPublicID.c_str(), static_cast<int>(server.pid), server.gamePort, server.launcherPort,
              server.logPath.c_str());
  std::fflush(stdout);
  return true;
}

// The match must have a server, as the log's path is kept there. Callers hold _mutex, which also
// keeps lines of different threads apart. A failed write costs only the log: the line goes to
// stderr and the match goes on.
void MatchmakerServer::AppendLog(const Match& match, const std::string& line) const {
  // Opened for each line: a match's log costs no descriptor while its server is quiet.
  std::ofstream file(match.server->logPath, std::ios::app);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%.3f] ", static_cast<double>(Now()));
  file << stamp << line << '\n';
  if (!file) {
    std::fprintf(stderr, "matchmaker: cannot write to %s; the line was: %s\n", match.server->logPath.c_str(),
                 line.c_str());
  }
}

// Only marks the match: no process is signalled and no player removed. The first reason is the one
// logged; a later call just renews the time.
void MatchmakerServer::Close(Match& match, const std::string& why) {
  if (match.info.LobbyInfo.State != MatchLobbyInfo::Close) AppendLog(match, "match closed: " + why);
  match.info.LobbyInfo.State = MatchLobbyInfo::Close;
  match.info.LobbyInfo.CurrentTime = Now();
}

// The caller holds _mutex. `what` is the message's name, for the line logged on a refusal.
bool MatchmakerServer::IsOwnServer(const Match& match, const engine::Guid& serverId, const char* what) const {
  if (serverId == match.server->serverId) return true;
  AppendLog(match, std::string(what) + " for server " + serverId.ToString() + ", which is not this match's: refused");
  return false;
}

// The fields are read in the order they are sent, and before the lock is taken, so that a slow
// link does not hold up the matchmaker. The answer goes out after the lock is released, for the
// same reason.
void MatchmakerServer::OnGetClient(Match& match, LinkConnection& c) {
  engine::Guid serverId = c.ReadGuid();
  std::string clientId = c.ReadString();
  engine::Guid key = c.ReadGuid();
  GameClientInfo answer;
  {
    std::lock_guard lock(_mutex);
    auto known = match.clients.find(clientId);
    // Only the pair as admitted: a wrong key learns nothing of the right one.
    if (IsOwnServer(match, serverId, "GetClient") && known != match.clients.end() &&
        known->second.AccessKey == key.ToString()) {
      answer = known->second;
      // From now on Poll no longer ends the server for want of players.
      match.server->joined = true;
      // Marks the player as arrived: OnStopMatch does not wait for them, and asking again gets
      // them a new key.
      match.checked.insert(clientId);
    }
    AppendLog(match, "GetClient " + clientId + ": " + (answer.ClientID.empty() ? "not admitted" : "admitted"));
  }
  Reply(c, [&](engine::NetworkWriter& w) {
    w.WriteGuid(engine::Guid::Parse(answer.AccessKey).value_or(engine::Guid{}));
    w.WritePrefixedString(answer.ClientID);
  });
}

// The key must be the current one. When a player has been admitted again with a new key, the late
// report of the old connection's end removes nothing.
void MatchmakerServer::OnKickClient(Match& match, LinkConnection& c) {
  engine::Guid serverId = c.ReadGuid();
  std::string clientId = c.ReadString();
  engine::Guid key = c.ReadGuid();
  bool removed = false;
  {
    std::lock_guard lock(_mutex);
    auto known = match.clients.find(clientId);
    if (IsOwnServer(match, serverId, "KickClient") && known != match.clients.end() &&
        known->second.AccessKey == key.ToString()) {
      // The player has left the server: its place in the match is free again.
      match.clients.erase(known);
      // Left here, the mark would make a later admission of the same player look as if they had
      // already arrived.
      match.checked.erase(clientId);
      auto& players = match.info.LobbyInfo.Players;
      std::erase_if(players, [&](const MatchLobbyInfo::PlayerInfo& p) { return p.PublicID == clientId; });
      removed = true;
      // The server ends a match once its last player has left: nobody is sent there any more.
      if (match.clients.empty() && !match.noNewcomers) {
        // Nothing sets this back, so the match stays shut to newcomers even if the server runs on
        // for a while.
        match.noNewcomers = true;
        AppendLog(match, "takes nobody new: its last player left");
      }
    }
    AppendLog(match, "KickClient " + clientId + (removed ? ": removed" : ": not admitted"));
  }
  Reply(c, [&](engine::NetworkWriter& w) { w.WriteBool(removed); });
}

// Answers whether the stop is taken. With a player admitted but not yet seen, the first such
// request is refused and the next one accepted, so a player who never arrives cannot keep the
// match open for good.
void MatchmakerServer::OnStopMatch(Match& match, LinkConnection& c) {
  engine::Guid serverId = c.ReadGuid();
  bool taken = false;
  {
    std::lock_guard lock(_mutex);
    // With clients A and B and only A checked, this finds B, who is still on the way.
    auto onTheWay = std::find_if(match.clients.begin(), match.clients.end(),
                                 [&](const auto& client) { return !match.checked.contains(client.first); });
    if (!IsOwnServer(match, serverId, "ServerStopMatch")) {
      // Not this match's server: nothing is stopped.
    } else if (onTheWay != match.clients.end() && !match.stopRefused) {
      // The server emptied while a player it has not seen yet was let in (one coming back
      // after its old connection left, say): the match waits for that player, once.
      match.stopRefused = true;
      AppendLog(match, "ServerStopMatch refused: " + onTheWay->first + " is admitted and on the way");
    } else {
      taken = true;
      match.server->stoppedMatch = true;
      // No signal is sent: the server is left to exit by itself, and its slot stays taken until it
      // has.
      Close(match, "stopped by its server");
    }
  }
  Reply(c, [&](engine::NetworkWriter& w) { w.WriteBool(taken); });
}

// The number is kept as sent and decides nothing here; the server is told whether its id was
// accepted.
void MatchmakerServer::OnRemainingWaves(Match& match, LinkConnection& c) {
  engine::Guid serverId = c.ReadGuid();
  std::int32_t waves = c.ReadInt32();
  bool own = false;
  {
    std::lock_guard lock(_mutex);
    own = IsOwnServer(match, serverId, "ServerRemainingWaves");
    if (own) {
      match.server->remainingWaves = waves;
      AppendLog(match, "remaining waves " + std::to_string(waves));
    }
  }
  Reply(c, [&](engine::NetworkWriter& w) { w.WriteBool(own); });
}

// Only counted and logged: no answer is sent, and no server is ended for missing pings.
void MatchmakerServer::OnPing(Match& match, LinkConnection& c) {
  engine::Guid serverId = c.ReadGuid();
  std::lock_guard lock(_mutex);
  if (!IsOwnServer(match, serverId, "PingLaucnher")) return;
  ++match.server->pings;
  AppendLog(match, "ping");
}

// This message has no id to compare and gets no answer.
void MatchmakerServer::OnLogMessage(Match& match, LinkConnection& c) {
  std::string text = c.ReadString();
  std::lock_guard lock(_mutex);
  AppendLog(match, "server: " + text);
}

// The caller holds _mutex, and the server must not have been reaped. The match is closed first, so
// that nobody is admitted to a server on its way out.
void MatchmakerServer::EndServer(Match& match, Clock::time_point now, const std::string& why) {
  Close(match, why);
  // Its id is still ours: the process is not reaped until Poll sees it ended.
  if (kill(match.server->pid, SIGTERM) != 0) {
    AppendLog(match, std::string("SIGTERM could not be sent: ") + std::strerror(errno));
  } else {
    AppendLog(match, "SIGTERM sent");
  }
  // Set even when SIGTERM could not be sent, so that Poll still follows with SIGKILL.
  match.killAt = now + Seconds(_options.stopGraceSeconds);
}

// The caller holds _mutex and disposes what lands in `discard` after releasing it. Calling it
// again for an ended server does nothing.
void MatchmakerServer::NoticeEnd(Match& match, std::vector<std::unique_ptr<Provider>>& discard) {
  ServerProcessInfo& server = *match.server;
  if (server.ended) return;
  std::optional<ExitStatus> ended = ReapIfEnded(server.pid);
  if (!ended) return;
  // Once this is set the id may belong to another process, so every place that sends a signal
  // looks at it first. A lost exit status also counts as ended.
  server.ended = *ended;
  AppendLog(match, "server " + std::to_string(server.pid) + " " + ended->Describe());
  std::printf("matchmaker: match %s: server %d %s\n", match.info.MatchPublicID.c_str(), static_cast<int>(server.pid),
              ended->Describe().c_str());
  std::fflush(stdout);
  Close(match, "its server has ended");
  if (match.launcher) discard.push_back(std::move(match.launcher));
}

void MatchmakerServer::TerminateServers(Clock::time_point now) {
  std::lock_guard lock(_mutex);
  for (const auto& match : _matches) {
    // A server with killAt set is already being ended; signalling it again would only put its
    // SIGKILL off.
    if (!match->server || match->server->ended || match->killAt) continue;
    EndServer(*match, now, "the matchmaker ends its server");
  }
}

// One round over all servers, without waiting for any. The caller gives the time, so one round
// judges every match by the same moment.
void MatchmakerServer::Poll(Clock::time_point now) {
  std::vector<std::unique_ptr<Provider>> launchers;
  const auto joinTime = Seconds(_options.joinSeconds);
  {
    std::lock_guard lock(_mutex);
    for (const auto& match : _matches) {
      if (!match->server || match->server->ended) continue;
      ServerProcessInfo& server = *match->server;
      // Comes before any signal, so that SIGKILL never goes to an id that has just been reaped.
      NoticeEnd(*match, launchers);
      if (server.ended) continue;
      if (match->killAt && now >= *match->killAt) {
        // The value stays set but is never reached, so neither branch runs again for this match; a
        // later round reaps the process.
        match->killAt = Clock::time_point::max();  // once
        kill(server.pid, SIGKILL);
        AppendLog(*match, "still running after the grace period: SIGKILL sent");
      } else if (!match->killAt && !server.joined && now - match->startedAt >= joinTime) {
        // Nobody came: the server would wait for a player for good.
        EndServer(*match, now, "no player joined within " + SecondsText(_options.joinSeconds));
      }
    }
  }
  DisposeLaunchers(std::move(launchers));
}

// The caller must not hold _mutex, or both sides would wait for each other. Taken by value, the
// launchers are destroyed on return.
void MatchmakerServer::DisposeLaunchers(std::vector<std::unique_ptr<Provider>> launchers) {
  // Outside the lock: disposing waits for connections being served, which take it.
  for (auto& launcher : launchers) launcher->Dispose();
}

// A server told to end still counts until NoticeEnd has reaped it, so the number falls only while
// someone keeps polling.
std::size_t MatchmakerServer::runningServers() const {
  std::lock_guard lock(_mutex);
  return static_cast<std::size_t>(std::count_if(
      _matches.begin(), _matches.end(), [](const auto& match) { return match->server && !match->server->ended; }));
}

// A copy, also for a server that has ended, with its exit status. None means an unknown match or
// one without a server process.
std::optional<ServerProcessInfo> MatchmakerServer::Server(const std::string& matchPublicId) const {
  std::lock_guard lock(_mutex);
  for (const auto& match : _matches) {
    if (match->info.MatchPublicID == matchPublicId) return match->server;
  }
  return std::nullopt;
}

}  // namespace tools
