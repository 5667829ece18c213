// Replays the fuzz seed corpus through the same entry point as the fuzzer, in the normal test
// build: every seed must pass the harness's own checks without a sanitizer report.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/NetFuzzHarness.h"

namespace {

TEST(NetFuzzCorpusTest, EverySeedRunsThroughTheDispatchersWithoutHarm) {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) seeds.push_back(entry.path());
  ASSERT_GE(seeds.size(), 5u);
  for (const auto& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(seed.filename().string());
    EXPECT_EQ(FuzzNetworkInput(bytes.data(), bytes.size()), 0);
  }
}

}  // namespace
