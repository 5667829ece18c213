#pragma once
// Files for tests: a folder of the test's own under the system's temporary folder, removed
// afterwards, and whole-file writes and reads.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

// Writes `bytes` to `file`, making its folders.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The whole file, or the empty text when it can't be read.
inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "<temp>/tarnby-<prefix>-<pid>-<test name>", empty at the start and removed at the end. The
// folder is one level under the temporary folder also for a parameterised test, whose name
// holds "/" ("Cases/Suite.Test/Name" gives "Cases-Suite.Test-Name").
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix)
      : _path(std::filesystem::temp_directory_path() /
              ("tarnby-" + prefix + "-" + std::to_string(getpid()) + "-" + CurrentTestName())) {
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  static std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
  }
  std::filesystem::path _path;
};

}  // namespace testsupport
