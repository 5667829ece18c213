#include "tools/matchmaker/MatchmakerServer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include <httplib.h>

#include "platform/core/Json.h"
#include "platform/io/Guid.h"

namespace tools {

namespace {

using Result = MatchConnectionInfo::Result;

constexpr std::size_t kMaxBodyBytes = 64 * 1024;

engine::Guid NewGuid() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex);
  engine::Guid guid;
  for (std::size_t i = 0; i < guid.bytes.size(); i += 8) {
    std::uint64_t bits = random();
    for (std::size_t j = 0; j < 8; ++j) guid.bytes[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
  }
  guid.bytes[6] = static_cast<std::uint8_t>((guid.bytes[6] & 0x0F) | 0x40);  // version 4
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);  // variant 1
  return guid;
}

// An empty field of the request takes any value.
bool Fits(const std::string& wanted, const std::string& value) { return wanted.empty() || wanted == value; }

void AnswerJson(httplib::Response& response, const std::string& json) {
  response.set_content(json, "application/json; charset=utf-8");
}

}  // namespace

MatchmakerServer::MatchmakerServer(MatchmakerOptions options)
    : _options(std::move(options)),
      _server(std::make_unique<httplib::Server>()),
      _nextMatchPort(_options.firstMatchPort) {}

MatchmakerServer::~MatchmakerServer() { Stop(); }

std::string MatchmakerServer::baseUrl() const { return "http://" + _options.host + ":" + std::to_string(_port) + "/"; }

float MatchmakerServer::Now() const {
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - _started).count();
}

MatchmakerServer::Match* MatchmakerServer::FindOpen(const MatchmakingRequest::MatchRequest& level,
                                                    const std::string& partyId, const std::string& clientId) {
  // A match the player is already in comes first: asking again keeps the player's match.
  Match* open = nullptr;
  for (const auto& match : _matches) {
    const MatchPublicInfo& info = match->info;
    if (match->partyId != partyId || info.LobbyInfo.State == MatchLobbyInfo::Close) continue;
    if (!(Fits(level.Scene, info.Scene) && Fits(level.GameMode, info.GameMode) &&
          Fits(level.Arrangement, info.Arrangement) && Fits(level.Scenario, info.Scenario))) {
      continue;
    }
    if (match->clients.contains(clientId)) return match.get();
    if (open == nullptr && static_cast<int>(match->clients.size()) < match->capacity) open = match.get();
  }
  return open;
}

MatchConnectionInfo MatchmakerServer::Admit(Match& match, const std::string& clientId, const std::string& clientName,
                                            std::int32_t how) {
  auto known = match.clients.find(clientId);
  if (known == match.clients.end()) {
    if (static_cast<int>(match.clients.size()) >= match.capacity) {
      return MatchConnectionInfo::Error(Result::RoomIsFull, "the match is full");
    }
    known = match.clients.emplace(clientId, GameClientInfo{NewGuid().ToString(), clientId}).first;
    float now = Now();
    match.info.LobbyInfo.Players.push_back(
        {.Name = clientName, .PublicID = clientId, .JoinTime = now, .UpdateTime = now});
  }
  MatchConnectionInfo reply;
  reply.MatchPublicInfo = match.info;
  reply.ClientInfo = known->second;
  reply.MessageResult = Result::Success | how;
  return reply;
}

MatchConnectionInfo MatchmakerServer::Request(const std::string& clientId, const MatchmakingRequest& request,
                                              const std::string& partyId, int partySize) {
  if (clientId.empty() || !request.IsValid()) return MatchConnectionInfo::Error(Result::InvalidRequest, "");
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
  std::lock_guard lock(_mutex);
  for (const auto& level : request.SortedMatchRequest) {
    if (Match* open = FindOpen(level, partyId, clientId))
      return Admit(*open, clientId, request.ClientName, Result::JoinedTheMatch);
  }
  if (request.AllowConnectionToAnyMatch) {
    if (Match* open = FindOpen({}, partyId, clientId))
      return Admit(*open, clientId, request.ClientName, Result::JoinedTheMatch);
  }
  if (_portsExhausted) return MatchConnectionInfo::Error(Result::CreateMatchError, "no port left for a match");
  const auto& level = request.SortedMatchRequest.front();
  auto match = std::make_unique<Match>();
  match->info.MatchPublicID = NewGuid().ToString();
  match->info.Address = {_options.matchHost, _nextMatchPort};
  match->info.Scene = level.Scene;
  match->info.GameMode = level.GameMode;
  match->info.Arrangement = level.Arrangement;
  match->info.Scenario = level.Scenario;
  match->partyId = partyId;
  match->capacity = partySize > 0 ? partySize : _options.maxPlayersPerMatch;
  if (_nextMatchPort == 65535) {
    _portsExhausted = true;
  } else {
    ++_nextMatchPort;
  }
  _matches.push_back(std::move(match));
  return Admit(*_matches.back(), clientId, request.ClientName, Result::CretedNewMatch);
}

MatchConnectionInfo MatchmakerServer::Join(const std::string& clientId, const std::string& matchPublicId) {
  std::lock_guard lock(_mutex);
  for (const auto& match : _matches) {
    if (match->info.MatchPublicID == matchPublicId) return Admit(*match, clientId, {}, Result::JoinedTheMatch);
  }
  return MatchConnectionInfo::Error(Result::NotFoundMatch, "no match " + matchPublicId);
}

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
    player->Progress = std::clamp(std::isfinite(change.Progress) ? change.Progress : 0.f, 0.f, 1.f);
    player->Ready = change.Ready;
    player->UpdateTime = Now();
    if (lobby.State != MatchLobbyInfo::Play) {
      bool allReady = std::all_of(lobby.Players.begin(), lobby.Players.end(),
                                  [](const auto& p) { return p.Ready && p.Progress >= 1.f; });
      bool anyLoading =
          std::any_of(lobby.Players.begin(), lobby.Players.end(), [](const auto& p) { return p.Progress > 0.f; });
      lobby.State = allReady     ? MatchLobbyInfo::Play
                    : anyLoading ? MatchLobbyInfo::Loading
                                 : MatchLobbyInfo::WaitingForPlayers;
    }
    lobby.CurrentTime = Now();
    return lobby;
  }
  return std::nullopt;
}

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

std::size_t MatchmakerServer::matchCount() const {
  std::lock_guard lock(_mutex);
  return _matches.size();
}

bool MatchmakerServer::Start() {
  httplib::Server& server = *_server;
  server.set_payload_max_length(kMaxBodyBytes);
  auto scenes = [](const httplib::Request& req) {
    MatchmakingRequest request;
    for (std::size_t i = 0; i < req.get_param_value_count("s"); ++i) {
      request.SortedMatchRequest.push_back({.Scene = req.get_param_value("s", i)});
    }
    return request;
  };
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  server.Get(R"(/([^/]+)/startgame)", [this, scenes](const httplib::Request& req, httplib::Response& res) {
    AnswerJson(res, ToJson(Request(req.matches[1], scenes(req))));
  });
  server.Post(R"(/([^/]+)/request)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string error;
    std::optional<MatchmakingRequest> request = MatchmakingRequest::ReadValid(req.body, &error);
    AnswerJson(res, ToJson(request ? Request(req.matches[1], *request)
                                   : MatchConnectionInfo::Error(Result::InvalidRequest, error)));
  });
  server.Get(R"(/([^/]+)/startpartygame)", [this, scenes](const httplib::Request& req, httplib::Response& res) {
    std::string party = req.get_param_value("partyID");
    std::string sizeText = req.get_param_value("partySize");
    int size = 0;
    bool sizeOk = !sizeText.empty() && sizeText.size() <= 3 &&
                  std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (sizeOk) size = std::stoi(sizeText);
    if (party.empty() || size <= 0) {
      AnswerJson(res, ToJson(MatchConnectionInfo::Error(Result::InvalidRequest, "partyID and partySize are needed")));
      return;
    }
    AnswerJson(res, ToJson(Request(req.matches[1], scenes(req), party, size)));
  });
  server.Get(R"(/([^/]+)/joingame/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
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

  _port = _options.port == 0 ? server.bind_to_any_port(_options.host) : _options.port;
  if (_options.port != 0 && !server.bind_to_port(_options.host, _options.port)) _port = -1;
  if (_port <= 0) {
    std::fprintf(stderr, "matchmaker: cannot listen on %s:%d\n", _options.host.c_str(), _options.port);
    return false;
  }
  _thread = std::thread([&server] { server.listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return server.is_running();
}

void MatchmakerServer::Stop() {
  _server->stop();
  if (_thread.joinable()) _thread.join();
}

}  // namespace tools
