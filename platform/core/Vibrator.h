#pragma once
// The device's vibrator: the platform's system service named "vibrator", looked up once, on the
// first call of Service(), and kept for the run. This build runs on no phone, so the service is
// a stand-in that starts nothing and keeps the requests it is given, for tests to read.

#include <cstdint>
#include <vector>

namespace engine {

class Vibrator {
 public:
  static constexpr const char* kServiceName = "vibrator";

  // The service; the platform is asked for it on the first call only. Main thread only.
  static Vibrator& Service();
  // How often the platform was asked for the service in this run: once at most.
  static int lookups();

  bool hasVibrator() const { return true; }
  // A request to vibrate for `milliseconds`; one of 0 or less is refused with a warning, as the
  // phone's own service refuses it.
  void Vibrate(std::int64_t milliseconds);

  // The requests taken, in order.
  const std::vector<std::int64_t>& requests() const { return _requests; }
  void ClearRequests() { _requests.clear(); }

 private:
  Vibrator() = default;

  std::vector<std::int64_t> _requests;
};

}  // namespace engine
