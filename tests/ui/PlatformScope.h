#pragma once
// The platform the application reports is process-wide: it names the documents a mirror serves
// and the platform the store logs in with. A fixture that sets it holds one of these, which puts
// the previous platform back as the fixture goes, so that no test leaves it to the tests after it
// (or to the next round of a repeated run).

#include <string>
#include <utility>

#include "platform/core/Application.h"

namespace uitest {

class PlatformScope {
 public:
  // Keeps the platform as it is, to be put back at the end (a test may set it on its way).
  PlatformScope() : _previous(engine::Application::platform()) {}
  explicit PlatformScope(std::string platform) : PlatformScope() {
    engine::Application::SetPlatform(std::move(platform));
  }
  ~PlatformScope() { engine::Application::SetPlatform(_previous); }
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;

 private:
  std::string _previous;
};

}  // namespace uitest
