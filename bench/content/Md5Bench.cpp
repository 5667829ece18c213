// MD5 of a 256 MiB file: our chunked EVP hashing against the system's md5sum on the same file
// in the same run. Both read from the page cache after the first pass, so the figures compare
// hashing, not the disc. Rates are by wall time: md5sum's work is in a child process.

#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/io/Md5.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 256u << 20;

struct BigFile {
  BigFile() : path(fs::temp_directory_path() / ("tarnby-md5-bench-" + std::to_string(getpid()) + ".bin")) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (std::size_t written = 0; written < kFileBytes; written += chunk.size()) {
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(((written + i) * 2654435761u) >> 24);
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    expected = engine::Md5File(path).value_or("");
  }
  ~BigFile() { fs::remove(path); }
  fs::path path;
  std::string expected;  // upper-case hex
};

BigFile& File() {
  static BigFile file;
  return file;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void BM_Md5File(benchmark::State& state) {
  BigFile& file = File();
  for (auto _ : state) {
    std::optional<std::string> hash = engine::Md5File(file.path);
    if (!hash || *hash != file.expected) state.SkipWithError("wrong hash");
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_Md5sum(benchmark::State& state) {
  BigFile& file = File();
  std::string command = "md5sum '" + file.path.string() + "'";
  for (auto _ : state) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("md5sum cannot be started");
      break;
    }
    std::array<char, 33> digest{};
    std::size_t got = std::fread(digest.data(), 1, 32, pipe);
    int status = ::pclose(pipe);
    if (status != 0 || got != 32 || Upper(digest.data()) != file.expected) state.SkipWithError("md5sum disagrees");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
