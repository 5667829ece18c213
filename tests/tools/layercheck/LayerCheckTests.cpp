// The layer check run as the build runs it, on the small trees under fixtures/: two folders,
// low and high, with a test folder each. right_way/ includes downwards only and holds graph
// and order files with one fault each beside its clean layers.graph and layers.md; wrong_way/
// includes upwards; seams/ holds headers with function slots and hook registries, and order
// files whose seams tables list all, some or none of them. Each case compares the exit code and
// every line printed.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace {

struct Case {
  std::string name;
  std::string tree;   // under fixtures/
  std::string graph;  // in the tree
  std::string order;  // in the tree
  int exitCode = 0;
  std::vector<std::string> lines;

  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const std::string kCleanCount = "layercheck: 4 folders, 7 files, 8 includes checked: ";
const std::string kSeamsCount = "layercheck: 2 folders, 3 files, 2 includes checked: ";

const std::vector<Case> kCases = {
    {"IncludesDownwardsPass", "right_way", "layers.graph", "layers.md", 0, {kCleanCount + "no problems"}},
    {"IncludeOfAHigherFolderNamesFileAndLine",
     "wrong_way",
     "layers.graph",
     "layers.md",
     1,
     {R"(low/Low.cpp:2: includes "high/High.h" (library high), which low does not declare)",
      R"(tests/high/HighTests.cpp:2: includes "tests/low/LowFake.h" of tests/low, which has no library )"
      R"((only low_tests); a support library there would carry it)",
      kCleanCount + "2 problems"}},
    // high's includes of low (one beside the file, one into low's subfolder without a target)
    // are undeclared; high_tests, a program, may include what it links through its libraries,
    // but high does not link low.
    {"UndeclaredIncludes",
     "right_way",
     "undeclared.graph",
     "layers.md",
     1,
     {R"(high/High.cpp:5: includes "../low/detail/Bits.h" (library low), which high does not declare)",
      R"(high/High.h:2: includes "low/Low.h" (library low), which high does not declare)",
      R"(tests/high/HighTests.cpp:2: includes "low/Low.h" (library low), which high_tests does not declare)",
      kCleanCount + "3 problems"}},
    // One knot of two cycles: each shows, so every target caught in it is named.
    {"DeclaredCycles",
     "right_way",
     "cycle.graph",
     "layers.md",
     1,
     {"layers.md:4: low (low) depends on high, which stands above it",
      "layers.md:5: high (high) depends on tests/support, which stands above it",
      "cycle in the declared dependencies: high -> low -> high",
      "cycle in the declared dependencies: support -> high -> support", kCleanCount + "4 problems"}},
    {"DependencyUpTheList",
     "right_way",
     "layers.graph",
     "high_first.md",
     1,
     {"high_first.md:2: high (high) depends on low, which stands above it", kCleanCount + "1 problem"}},
    {"LibraryOnATestFolder",
     "right_way",
     "upward.graph",
     "layers.md",
     1,
     {"layers.md:4: low (low) depends on tests/support, which stands above it", kCleanCount + "1 problem"}},
    {"UnlistedLibraryFolder",
     "right_way",
     "layers.graph",
     "low_only.md",
     1,
     {"low_only.md: high (library high) is not listed", kCleanCount + "1 problem"}},
    {"FolderStillToComeWarnsOnly",
     "right_way",
     "layers.graph",
     "future.md",
     0,
     {"future.md:3: warning: flow is listed but has no target", kCleanCount + "no problems"}},
    {"FaultyOrderLines",
     "right_way",
     "layers.graph",
     "sloppy.md",
     1,
     {"sloppy.md:6: low is listed again (first on line 5)",
      R"(sloppy.md:7: expected one folder and an optional # comment, got "high tests")", kCleanCount + "2 problems"}},
    {"OrderWithoutBlock",
     "right_way",
     "layers.graph",
     "no_block.md",
     1,
     {"no_block.md: no block that opens with a line \"```layers\"", kCleanCount + "1 problem"}},
    // The faulty lines are left out and the rest is checked: the test folders drop out with
    // their targets.
    {"FaultyGraphLines",
     "right_way",
     "broken.graph",
     "layers.md",
     1,
     {"broken.graph:2: high depends on lower, which the graph does not define",
      "broken.graph:3: high is defined again (first on line 2)",
      R"(broken.graph:4: support has the unknown type "HEADER_LIBRARY")",
      R"(broken.graph:5: expected "<target> <type> <folder> [<dependency>...]", got "high_tests EXECUTABLE")",
      "broken.graph:6: the folder middle of mid is not in the tree", "layers.md: middle (library mid) is not listed",
      "layercheck: 3 folders, 5 files, 5 includes checked: 6 problems"}},
    {"MissingGraph",
     "right_way",
     "absent.graph",
     "layers.md",
     1,
     {"absent.graph: cannot read the graph file (configure the build first)",
      "layercheck: 0 folders, 0 files, 0 includes checked: 1 problem"}},
    // Slots and registries of headers the seams table lists pass; members, comments, strings
    // and a register that takes no hook are no seams.
    {"ListedSeamsPass", "seams", "layers.graph", "layers.md", 0, {kSeamsCount + "no problems"}},
    // Only the "declared in" column of the seams section counts.
    {"UnlistedHookRegistries",
     "seams",
     "layers.graph",
     "unlisted.md",
     1,
     {"low/Registry.h:13: declares the hook registry RegisterFactory, and the seams table of unlisted.md does not "
      "list low/Registry.h",
      "low/Registry.h:14: declares the hook registry SetLoader, and the seams table of unlisted.md does not list "
      "low/Registry.h",
      kSeamsCount + "2 problems"}},
    {"EverySlotWithoutATable",
     "seams",
     "layers.graph",
     "no_table.md",
     1,
     {"low/Hooks.h:9: declares the function slot OnValue, and the seams table of no_table.md does not list "
      "low/Hooks.h",
      "low/Hooks.h:10: declares the function slot OnReset, and the seams table of no_table.md does not list "
      "low/Hooks.h",
      "low/Hooks.h:19: declares the function slot callbacks, and the seams table of no_table.md does not list "
      "low/Hooks.h",
      "low/Registry.h:13: declares the hook registry RegisterFactory, and the seams table of no_table.md does not "
      "list low/Registry.h",
      "low/Registry.h:14: declares the hook registry SetLoader, and the seams table of no_table.md does not list "
      "low/Registry.h",
      kSeamsCount + "5 problems"}},
};

class LayerCheckOnFixtures : public testing::TestWithParam<Case> {};

TEST_P(LayerCheckOnFixtures, ExitCodeAndEveryLine) {
  const Case& c = GetParam();
  const std::string tree = std::string(LAYERCHECK_FIXTURES) + "/" + c.tree;
  testsupport::ChildProcess checker(LAYERCHECK_BINARY,
                                    {"--root", tree, "--graph", tree + "/" + c.graph, "--order", tree + "/" + c.order});
  ASSERT_TRUE(checker.started());
  const std::optional<int> exitCode = checker.Wait(testsupport::Deadline());
  ASSERT_TRUE(exitCode) << "the checker did not finish";
  EXPECT_EQ(*exitCode, c.exitCode);
  EXPECT_THAT(checker.lines(), testing::ElementsAreArray(c.lines));
}

INSTANTIATE_TEST_SUITE_P(Trees, LayerCheckOnFixtures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(LayerCheckUsage, MissingOptionIsBadUsage) {
  const std::string tree = std::string(LAYERCHECK_FIXTURES) + "/right_way";
  testsupport::ChildProcess checker(LAYERCHECK_BINARY, {"--root", tree, "--graph", tree + "/layers.graph"});
  ASSERT_TRUE(checker.started());
  EXPECT_EQ(checker.Wait(testsupport::Deadline()), 2);
  EXPECT_THAT(checker.lines(), testing::Contains("usage: layercheck --root DIR --graph FILE --order FILE"));
}

}  // namespace
