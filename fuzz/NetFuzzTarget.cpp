// The libFuzzer entry point (built with -DTARNBY_FUZZ=ON and clang; run by scripts/fuzz).

#include <cstddef>
#include <cstdint>

#include "fuzz/NetFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzNetworkInput(data, size);
}
