#pragma once
// The dedicated server's client of the launcher link: every operation is one request to the
// launcher on the loopback address. Operations fail their task with LauncherLinkError when the
// launcher refuses, breaks off, answers malformed or does not answer within the time-out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "matchmaking/LauncherRecords.h"
#include "platform/core/Task.h"
#include "platform/io/Guid.h"
#include "server/Provider.h"

// What the match server asks of whoever admitted its players.
class IMatchmakingServerAPI {
 public:
  virtual ~IMatchmakingServerAPI() = default;
  virtual engine::Task<bool> ServerStopMatch(engine::Guid serverId) = 0;
  virtual engine::Task<bool> ServerRemainingWaves(engine::Guid serverId, std::int32_t remainingWaves) = 0;
  virtual engine::Task<GameClientInfo> GetClient(engine::Guid serverId, std::string clientId,
                                                 engine::Guid accessKey) = 0;
  virtual engine::Task<bool> KickClient(engine::Guid serverId, std::string clientId, engine::Guid accessKey) = 0;
};

class LocalServerAPIRequester : public IMatchmakingServerAPI {
 public:
  static constexpr const char* kHost = "127.0.0.1";
  // A log line longer than this many UTF-8 bytes is cut at a character boundary and ends with
  // a note of its full size, so that one runaway line cannot fill the launcher's log or be
  // refused whole.
  static constexpr std::size_t kMaxLogMessageBytes = 16384;

  explicit LocalServerAPIRequester(std::uint16_t launcherPort, double timeoutSeconds = Provider::kDefaultTimeoutSeconds)
      : _remoteLocalServerAPIPort(launcherPort), _timeoutSeconds(timeoutSeconds) {}

  engine::Task<GameClientInfo> GetClient(engine::Guid serverId, std::string clientId, engine::Guid accessKey) override;
  engine::Task<bool> KickClient(engine::Guid serverId, std::string clientId, engine::Guid accessKey) override;
  engine::Task<bool> ServerStopMatch(engine::Guid serverId) override;
  engine::Task<bool> ServerRemainingWaves(engine::Guid serverId, std::int32_t remainingWaves) override;
  engine::Task<void> PingLaucnher(engine::Guid serverId);
  engine::Task<void> WriteMessage(std::string_view message);

  // The text WriteMessage sends for `message`.
  static std::string LimitedLogText(std::string_view message);

  std::uint16_t port() const { return _remoteLocalServerAPIPort; }

 private:
  engine::Task<bool> RequestBool(LauncherProviderMessages tag, const Provider::BodyWriter& body);

  std::uint16_t _remoteLocalServerAPIPort;
  double _timeoutSeconds;
};
