#pragma once
// A launcher for the server's tests, built on the listening half of the link: it decodes every
// message the server sends, keeps them in order, and answers GetClient from a table of admitted
// players. It can be made to stall: then it reads each request and never answers.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "matchmaking/LauncherRecords.h"
#include "platform/core/Task.h"
#include "platform/io/Guid.h"
#include "server/Provider.h"

namespace launchertest {

struct Heard {
  LauncherProviderMessages tag{};
  std::string text;  // LogMessage
  engine::Guid server;
  std::string client;  // GetClient, KickClient
  engine::Guid key;    // GetClient, KickClient
  std::int32_t waves = 0;
};

class RecordingLauncher {
 public:
  // Main thread; listens on a free port.
  RecordingLauncher();
  ~RecordingLauncher();

  std::uint16_t port() const { return _provider.port(); }

  // GetClient of this pair answers `reply`; any other pair gets a reply of an empty key.
  void Admit(const std::string& clientId, const engine::Guid& key, GameClientInfo reply);
  void Admit(const std::string& clientId, const engine::Guid& key) {
    Admit(clientId, key, {.AccessKey = key.ToString(), .ClientID = clientId});
  }
  // The next `count` ServerStopMatch requests are answered false (the launcher keeps the match).
  void RefuseStops(int count) { _stopsToRefuse.store(count); }
  // From now on every request is read and left unanswered until the link's time-out.
  void Stall() { _stalled.store(true); }
  // The requests held meanwhile are answered, and so is every later one.
  void Release() { _stalled.store(false); }

  std::vector<Heard> heard() const;
  std::vector<Heard> heard(LauncherProviderMessages tag) const;
  std::vector<std::string> logLines() const;
  std::size_t count(LauncherProviderMessages tag) const { return heard(tag).size(); }

 private:
  void Keep(Heard heard);
  void Hold();

  Provider _provider{2.0};
  engine::Task<void> _listening;
  mutable std::mutex _mutex;
  std::vector<Heard> _heard;
  std::map<std::pair<std::string, engine::Guid>, GameClientInfo> _admitted;
  std::atomic<bool> _stalled{false};
  std::atomic<int> _stopsToRefuse{0};
  std::atomic<bool> _stopping{false};
};

}  // namespace launchertest
