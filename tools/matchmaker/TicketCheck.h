#pragma once
// Whether a match request's client id is the sender's own: the request's session ticket is
// checked with the backend's server interface, which names the player the ticket belongs to.
// Neither the ticket nor the developer key is ever logged.

#include <string>

namespace tools {

struct BackendCheckOptions {
  std::string baseUrl;  // "https://127.0.0.1:8443"
  std::string developerKey;
  std::string titleId;
  double timeoutSeconds = 10.0;
};

// Admitted (status 0), or the HTTP status and reason of the refusal.
struct TicketVerdict {
  int status = 0;
  std::string reason;
  bool admitted() const { return status == 0; }
};

// Blocking; for the service's request threads. 401 for a missing ticket or one the backend does
// not know (unknown, expired, or of a banned or deleted account), 403 for another player's
// ticket, 503 when the backend gives no usable answer.
TicketVerdict CheckTicket(const BackendCheckOptions& backend, const std::string& clientId, const std::string& ticket);

}  // namespace tools
