/*
 * Swaps the process-wide analytics services and preferences for a test's own and puts them back
 * afterwards. The recorders are shared with the engine, so a derived test reads through first and
 * second what the code under test reported. The destructor uninstalls them before it deletes the
 * folder.
 */
#pragma once
// Tests that see what reaches the two analytics services: both are recorders, the second
// service has a valid key, and preferences live in a folder of the test's own.

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "platform/core/Application.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "tests/support/EngineFixture.h"

namespace testsupport {

inline constexpr const char* kTestApiKey = "0123456789abcdef0123456789ABCDEF";

class AnalyticsTest : public EngineTest {
 protected:
  AnalyticsTest()
      : first(std::make_shared<engine::RecordingAnalyticsService>()),
        second(std::make_shared<engine::RecordingAnalyticsService>()),
        _folder(std::filesystem::temp_directory_path() /
                ("tarnby-foundations-" + std::to_string(std::random_device{}()))) {
    engine::AnalyticsServices::Install(first, second);
    engine::AnalyticsServices::OverrideSecondServiceApiKeyForTests(kTestApiKey);
    engine::Application::SetPersistentDataPath(_folder);
    // Has to follow the new path: preferences already in memory from an earlier test would
    // otherwise be seen by this one.
    engine::PlayerPrefs::ReloadForTests();
  }
  ~AnalyticsTest() override {
    engine::AnalyticsServices::Install(nullptr, nullptr);
    engine::AnalyticsServices::OverrideSecondServiceApiKeyForTests(std::nullopt);
    engine::PlayerPrefs::ReloadForTests();
    engine::Application::SetPersistentDataPath({});
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(_folder, ignored);
  }

  const std::filesystem::path& folder() const { return _folder; }

  std::shared_ptr<engine::RecordingAnalyticsService> first;
  std::shared_ptr<engine::RecordingAnalyticsService> second;

 private:
  std::filesystem::path _folder;
};

}  // namespace testsupport
