/*
 * Answers the server's link messages through handlers registered on a Provider and records each
 * for the test. A handler decodes the fields, passes them to Keep, waits in Hold while stalled and
 * only then replies, if the message has a reply, so a stalled request already shows in heard().
 * _mutex guards the records and the admitted table. The stall, stop and refusal switches are
 * atomics, so they can change while a handler waits.
 */
#include "tests/support/launcher/RecordingLauncher.h"

#include <chrono>
#include <thread>

#include "platform/io/NetworkWriter.h"

namespace launchertest {

RecordingLauncher::RecordingLauncher() {
  using Tag = LauncherProviderMessages;
  LauncherProvider::AddResponceHandler(_provider, Tag::LogMessage, [this](LinkConnection& link) {
    Heard heard{.tag = Tag::LogMessage};
    heard.text = link.ReadString();
    Keep(heard);
    Hold();
  });
  LauncherProvider::AddResponceHandler(_provider, Tag::PingLaucnher, [this](LinkConnection& link) {
    Keep({.tag = Tag::PingLaucnher, .server = link.ReadGuid()});
    Hold();
  });
  auto answerBool = [this](Tag tag) {
    return [this, tag](LinkConnection& link) {
      Heard heard{.tag = tag, .server = link.ReadGuid()};
      if (tag == Tag::ServerRemainingWaves) heard.waves = link.ReadInt32();
      if (tag == Tag::KickClient) {
        heard.client = link.ReadString();
        heard.key = link.ReadGuid();
      }
      Keep(heard);
      Hold();
      engine::NetworkWriter reply;
      // fetch_sub returns the count before subtracting: after RefuseStops(2), two stops see 2 and
      // 1 and get false, the third sees 0 and gets true. Other tags stop at the first test and
      // leave the counter alone.
      reply.WriteBool(tag != Tag::ServerStopMatch || _stopsToRefuse.fetch_sub(1) <= 0);
      link.Write(reply.data());
    };
  };
  LauncherProvider::AddResponceHandler(_provider, Tag::ServerStopMatch, answerBool(Tag::ServerStopMatch));
  LauncherProvider::AddResponceHandler(_provider, Tag::ServerRemainingWaves, answerBool(Tag::ServerRemainingWaves));
  LauncherProvider::AddResponceHandler(_provider, Tag::KickClient, answerBool(Tag::KickClient));
  LauncherProvider::AddResponceHandler(_provider, Tag::GetClient, [this](LinkConnection& link) {
    Heard heard{.tag = Tag::GetClient, .server = link.ReadGuid()};
    heard.client = link.ReadString();
    heard.key = link.ReadGuid();
    Keep(heard);
    Hold();
    GameClientInfo info;
    {
      // Looked up after Hold, so a player admitted during a stall is still found. The copy lets
      // the lock go before the reply is written.
      std::lock_guard lock(_mutex);
      if (auto found = _admitted.find({heard.client, heard.key}); found != _admitted.end()) info = found->second;
    }
    engine::NetworkWriter reply;
    // An AccessKey that does not parse goes out as an empty Guid.
    reply.WriteGuid(engine::Guid::Parse(info.AccessKey).value_or(engine::Guid{}));
    reply.WritePrefixedString(info.ClientID);
    link.Write(reply.data());
  });
  // Started last, so that the handlers are in place before a connection can come in.
  _listening = _provider.StartListener(0);
}

RecordingLauncher::~RecordingLauncher() {
  // Set before Dispose, because a handler held by a stall would otherwise keep looping.
  _stopping.store(true);
  _provider.Dispose();
}

void RecordingLauncher::Admit(const std::string& clientId, const engine::Guid& key, GameClientInfo reply) {
  std::lock_guard lock(_mutex);
  // Admitting the same pair again replaces its earlier reply.
  _admitted[{clientId, key}] = std::move(reply);
}

void RecordingLauncher::Keep(Heard heard) {
  std::lock_guard lock(_mutex);
  _heard.push_back(std::move(heard));
}

// A stalled launcher keeps the connection silent; the link's own time-out ends it.
void RecordingLauncher::Hold() {
  while (_stalled.load() && !_stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<Heard> RecordingLauncher::heard() const {
  std::lock_guard lock(_mutex);
  return _heard;
}

std::vector<Heard> RecordingLauncher::heard(LauncherProviderMessages tag) const {
  // heard() takes _mutex itself, and it is not recursive, so it must not be held here.
  std::vector<Heard> all = heard();
  std::erase_if(all, [tag](const Heard& h) { return h.tag != tag; });
  return all;
}

std::vector<std::string> RecordingLauncher::logLines() const {
  std::vector<std::string> lines;
  for (const Heard& h : heard(LauncherProviderMessages::LogMessage)) lines.push_back(h.text);
  return lines;
}

}  // namespace launchertest
