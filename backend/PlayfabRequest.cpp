#include "backend/PlayfabRequest.h"

#include <array>
#include <string_view>

namespace backend {

namespace {

// Members that carry a credential: a login's ticket and tokens, the ids a device logs in with,
// keys of any kind.
bool IsSecretMember(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kSecrets = {"SessionTicket",   "EntityToken",        "CustomId",
                                                               "AndroidDeviceId", "DeviceId",           "AccessKey",
                                                               "SecretKey",       "DeveloperSecretKey", "Ticket"};
  for (std::string_view secret : kSecrets) {
    if (name == secret) return true;
  }
  return false;
}

void Redact(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (IsSecretMember(it.key())) {
        it.value() = "***";
      } else {
        Redact(it.value());
      }
    }
  } else if (value.is_array()) {
    for (nlohmann::json& item : value) Redact(item);
  }
}

}  // namespace

engine::AsyncSemaphore& PlayfabSemaphore() {
  static engine::AsyncSemaphore semaphore(1, 1);
  return semaphore;
}

std::string RedactedForLog(nlohmann::json document) {
  Redact(document);
  return document.dump();
}

}  // namespace backend
