// The test support's own rules: a child process's steps are waited for in order until one
// deadline and a missed step is reported once with all the process said; a test's temporary
// folder sits right under the temporary folder, parameterised or not, and goes with the test.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/Deadline.h"
#include "tests/support/TempFiles.h"

namespace {

using namespace std::chrono_literals;

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

testsupport::ChildProcess Shell(const std::string& script) {
  return testsupport::ChildProcess("/bin/sh", {"-c", script});
}

TEST(ChildProcessTest, StepsComeInOrderAndAMissedOneIsReportedOnceWithTheOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    const char* failure;  // empty: they all come
  };
  // The script prints one, two, three. In the second case "three" does come, but the wait has
  // already stopped at "four". In the third "one" was printed too, but before "three", and the
  // search only moves forward.
  const Case cases[] = {
      {"all in order", {"one", "two", "three"}, ""},
      {"a step that never comes stops the wait there", {"one", "four", "three"}, "no \"four\" after \"one\""},
      {"a step before the one already seen is missed", {"three", "one"}, "no \"one\" after \"three\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh shell per case, so no output read for an earlier case is left over. It exits by
    // itself, which is why a miss is blamed on the end of the output and not on the deadline.
    auto shell = Shell("echo one; echo two; echo three");
    ::testing::AssertionResult said = shell.SaysInOrder(c.steps, testsupport::Deadline());
    if (std::string(c.failure).empty()) {
      EXPECT_TRUE(said);
      continue;
    }
    ASSERT_FALSE(said);
    const std::string message = said.message();
    EXPECT_NE(message.find(c.failure), std::string::npos) << message;
    EXPECT_NE(message.find("before the output ended"), std::string::npos) << message;
    EXPECT_EQ(Occurrences(message, "two\n"), 1) << "the output once: " << message;
    EXPECT_EQ(Occurrences(message, "no \""), 1) << "only the first missed step: " << message;
  }
}

TEST(ChildProcessTest, AWaitEndsAtTheDeadlineOfAProcessThatSaysNothing) {
  // With exec the sleep takes over the shell's own process, so whatever ends the child ends the
  // sleep as well.
  auto quiet = Shell("echo started; exec sleep 60");
  const testsupport::Deadline soon(300ms);
  ::testing::AssertionResult said = quiet.SaysInOrder({"started", "anything"}, soon);
  EXPECT_TRUE(soon.passed());
  ASSERT_FALSE(said);
  EXPECT_NE(std::string(said.message()).find("by the test's deadline"), std::string::npos) << said.message();
  // A deadline of no time at all makes this a mere look at the process: no exit status means that
  // the missed step did not end it.
  EXPECT_EQ(quiet.Wait(testsupport::Deadline(0ms)), std::nullopt) << "it still runs";
}

class TempFolderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TempFolderTest, SitsRightUnderTheTemporaryFolderAndGoesWithTheTest) {
  std::filesystem::path made;
  {
    // The inner scope destroys the folder object before the last check, which needs its path kept
    // in `made`.
    testsupport::TempFolder folder("selftest");
    made = folder.path();
    EXPECT_EQ(made.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_TRUE(std::filesystem::is_directory(made));
    // A file in a subfolder means that removing just an empty folder would not do.
    testsupport::WriteFile(made / "inner" / "file.txt", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(made));
}

// googletest puts a slash before the parameter's name in a parameterised test's name, so a folder
// named after the test could end up one level too deep.
INSTANTIATE_TEST_SUITE_P(Names, TempFolderTest, ::testing::Values("Plain", "With_Parts"),
                         [](const auto& info) { return std::string(info.param); });

TEST(TempFolderPlainTest, SitsThereToo) {
  testsupport::TempFolder folder("selftest");
  EXPECT_EQ(folder.path().parent_path(), std::filesystem::temp_directory_path());
}

}  // namespace
