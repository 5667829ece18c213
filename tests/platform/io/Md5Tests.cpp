/*
 * Checks file hashing against known digests, on missing paths and directories, and through the
 * asynchronous call. The fixture gives each test a scratch directory that is created on
 * construction and removed with everything in it on destruction.
 */
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/io/Md5.h"
#include "tests/support/EngineFixture.h"

using engine::LogType;
namespace fs = std::filesystem;

namespace {

class Md5Test : public testsupport::EngineTest {
 protected:
  // The process id in the name keeps test processes running side by side out of each other's
  // files.
  Md5Test() : _dir(fs::temp_directory_path() / ("tarnby-md5-" + std::to_string(getpid()))) {
    fs::create_directories(_dir);
  }
  ~Md5Test() override { fs::remove_all(_dir); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path file = _dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can hash the file. Binary mode keeps the bytes as given.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  const fs::path& dir() const { return _dir; }

 private:
  fs::path _dir;
};

// Bytes that differ at every position, longer than several read chunks and not a multiple of one.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The step of 31 is odd, so the bytes run through all 256 values before they repeat: 7, 38, 69
  // and so on.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

TEST_F(Md5Test, KnownDigestsInUpperCaseHex) {
  struct Case {
    std::string bytes;
    const char* md5;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
      {Pattern(3 * 1024 * 1024 + 17), "C12B62456EB70165BF9D4E4581AA59DE"},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(engine::Md5File(Write("case" + std::to_string(i++), c.bytes)), c.md5) << "size " << c.bytes.size();
  }
}

TEST_F(Md5Test, MissingFileIsNoneWithoutALogLineButADirectoryIsLogged) {
  EXPECT_EQ(engine::Md5File(dir() / "absent.bin"), std::nullopt);
  // The log has to be counted here, since the directory below adds a warning of its own.
  EXPECT_EQ(logs().entries().size(), 0u);

  EXPECT_EQ(engine::Md5File(dir()), std::nullopt);
  EXPECT_TRUE(HasLog(LogType::Warning, "not a regular file"));
}

TEST_F(Md5Test, AsyncHashCompletesOnTheMainThreadAfterTheCall) {
  fs::path file = Write("async.bin", "abc");
  engine::Task<std::optional<std::string>> task = engine::Md5FileAsync(file);
  EXPECT_FALSE(task.IsCompleted());  // the hashing is on a worker, never inside the call
  // The result arrives while the engine is being stepped, so the test steps instead of blocking on
  // the task, which could wait forever.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }));
  EXPECT_EQ(task.Result(), "900150983CD24FB0D6963F7D28E17F72");

  engine::Task<std::optional<std::string>> missing = engine::Md5FileAsync(dir() / "absent.bin");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return missing.IsCompleted(); }));
  EXPECT_EQ(missing.Result(), std::nullopt);
}

}  // namespace
