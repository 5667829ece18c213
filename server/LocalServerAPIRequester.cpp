/*
 * Turns each launcher operation into one request to the loopback host on the configured port. An
 * operation supplies a message tag and a body writer; those that return a value also have a
 * reader, which for the yes-or-no operations is the single bool read in RequestBool. The order of
 * fields in writers and readers is the wire format, so both ends must agree on it.
 */
#include "server/LocalServerAPIRequester.h"

#include <utility>

#include "platform/core/Debug.h"

using engine::Guid;
using engine::NetworkWriter;

engine::Task<bool> LocalServerAPIRequester::RequestBool(LauncherProviderMessages tag,
                                                        const Provider::BodyWriter& body) {
  return LauncherProvider::Request<bool>(
      kHost, _remoteLocalServerAPIPort, tag, body, [](LinkConnection& c) { return c.ReadBool(); }, _timeoutSeconds);
}

engine::Task<GameClientInfo> LocalServerAPIRequester::GetClient(Guid serverId, std::string clientId, Guid accessKey) {
  // The writers here and below capture the call's parameters by reference, and these methods are
  // no coroutines, so the body has to be written before Request returns.
  return LauncherProvider::Request<GameClientInfo>(
      kHost, _remoteLocalServerAPIPort, LauncherProviderMessages::GetClient,
      [&](NetworkWriter& w) {
        w.WriteGuid(serverId);
        w.WritePrefixedString(clientId);
        w.WriteGuid(accessKey);
      },
      [](LinkConnection& c) {
        GameClientInfo info;
        // The reply carries the key before the id, the reverse of the request. The player
        // controller compares this text with the sent key's ToString.
        info.AccessKey = c.ReadGuid().ToString();
        info.ClientID = c.ReadString();
        return info;
      },
      _timeoutSeconds);
}

engine::Task<bool> LocalServerAPIRequester::KickClient(Guid serverId, std::string clientId, Guid accessKey) {
  return RequestBool(LauncherProviderMessages::KickClient, [&](NetworkWriter& w) {
    w.WriteGuid(serverId);
    w.WritePrefixedString(clientId);
    w.WriteGuid(accessKey);
  });
}

engine::Task<bool> LocalServerAPIRequester::ServerStopMatch(Guid serverId) {
  return RequestBool(LauncherProviderMessages::ServerStopMatch, [&](NetworkWriter& w) { w.WriteGuid(serverId); });
}

engine::Task<bool> LocalServerAPIRequester::ServerRemainingWaves(Guid serverId, std::int32_t remainingWaves) {
  return RequestBool(LauncherProviderMessages::ServerRemainingWaves, [&](NetworkWriter& w) {
    w.WriteGuid(serverId);
    w.WriteInt32(remainingWaves);
  });
}

engine::Task<void> LocalServerAPIRequester::PingLaucnher(Guid serverId) {
  return LauncherProvider::Request(
      kHost, _remoteLocalServerAPIPort, LauncherProviderMessages::PingLaucnher,
      [&](NetworkWriter& w) { w.WriteGuid(serverId); }, _timeoutSeconds);
}

engine::Task<void> LocalServerAPIRequester::WriteMessage(std::string_view message) {
  std::string text = LimitedLogText(message);
  return LauncherProvider::Request(
      kHost, _remoteLocalServerAPIPort, LauncherProviderMessages::LogMessage,
      [&](NetworkWriter& w) { w.WritePrefixedString(text); }, _timeoutSeconds);
}

std::string LocalServerAPIRequester::LimitedLogText(std::string_view message) {
  if (message.size() <= kMaxLogMessageBytes) return std::string(message);
  // The message is longer than the limit here, so message[cut] exists. With a two-byte character
  // at 16383 and 16384, cut steps back to 16383 and the whole character is left out.
  std::size_t cut = kMaxLogMessageBytes;
  // Back to the start of a character, so the cut leaves no broken sequence behind.
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
  return engine::Format("{0} [cut: {1} bytes in all]", message.substr(0, cut), message.size());
}
