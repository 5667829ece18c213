#include "platform/core/Vibrator.h"

#include <string>

#include "platform/core/Debug.h"

namespace engine {

namespace {
int g_lookups = 0;
}  // namespace

Vibrator& Vibrator::Service() {
  static Vibrator* service = [] {
    ++g_lookups;
    return new Vibrator();  // kept for the whole run, like the platform's own service object
  }();
  return *service;
}

int Vibrator::lookups() { return g_lookups; }

void Vibrator::Vibrate(std::int64_t milliseconds) {
  if (milliseconds <= 0) {
    Debug::LogWarning("Vibrator: a vibration of " + std::to_string(milliseconds) + " ms was refused");
    return;
  }
  _requests.push_back(milliseconds);
}

}  // namespace engine
