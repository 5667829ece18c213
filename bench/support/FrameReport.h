#pragma once
// How the server-frame benches take their sizes and print what they measured: counts of enemies
// (or units) and players from the command line, one run per combination, and per run a table of
// the frame's stages in ms per frame with each one's share of the whole frame and the ratio of the
// whole frame to DetourCrowd's own update in the same run; with several runs, a table of them
// side by side. The machine's load average before and after each run is printed beside its
// figures, since the benches are often run on a machine others share.
//
// Options (after Google Benchmark's own, which it takes out of the arguments first):
//   --enemies=N[,N...]   (or the bench's own name for them)
//   --players=N[,N...]
//   --frames=N           timed frames per run
// The tables are Markdown, to be pasted as they are.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace benchsupport {

// The 1-minute load average, or -1 where the system does not say.
inline double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1.0;
  if (!(in >> load)) return -1.0;
  return load;
}

// The value of `--name=` in `argv` as a list of counts; `fallback` when it is absent. A list that
// is not made of positive whole numbers is named on stderr and `fallback` is used.
inline std::vector<int> CountsOption(int argc, char** argv, std::string_view name, std::vector<int> fallback) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.substr(0, prefix.size()) != prefix) continue;
    std::vector<int> counts;
    std::stringstream list{std::string(arg.substr(prefix.size()))};
    std::string item;
    bool ok = true;
    while (std::getline(list, item, ',')) {
      std::size_t used = 0;
      int value = 0;
      try {
        value = std::stoi(item, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != item.size() || value <= 0) {
        ok = false;
        break;
      }
      counts.push_back(value);
    }
    if (!ok || counts.empty()) {
      std::cerr << "bench: " << arg << " is not a list of positive whole numbers; using the default\n";
      return fallback;
    }
    return counts;
  }
  return fallback;
}

// Options this header does not know, named on stderr so that a misspelt one is not lost.
inline void WarnUnknownOptions(int argc, char** argv, const std::vector<std::string_view>& known) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    bool found = false;
    for (std::string_view name : known) {
      const std::string prefix = "--" + std::string(name) + "=";
      found = found || arg.substr(0, prefix.size()) == prefix;
    }
    if (!found) std::cerr << "bench: unknown option " << arg << " (ignored)\n";
  }
}

// One row of a run's table: a counter of the run (ms per frame) and what it is.
struct Stage {
  std::string counter;
  std::string label;
  std::string column;  // its heading in the side-by-side table
  int depth = 0;       // 1: a part of the whole frame; 2: a part of the stage above it
};

// What each run's table shows. The whole frame and DetourCrowd's update are counters every run
// reports under these names; a run that has no crowd shows no ratio.
struct FrameTable {
  std::string title;        // what one run measures
  std::string sizeCounter;  // the counter holding the enemies (units) of the run
  std::string sizeLabel;    // "enemies", "units"
  std::string frameCounter = "server_frame";
  std::string crowdCounter = "detour";
  std::vector<Stage> stages;  // in the order printed, the whole frame and the crowd included
  std::vector<Stage> extras;  // other counters, printed as they are (their label has the unit)
};

// Prints every run as a table of its stages and, with more than one run, the runs side by side.
class FrameTableReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit FrameTableReporter(FrameTable table) : _table(std::move(table)) {}

  bool ReportContext(const Context&) override {
    std::cout << _table.title << "\n";
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::cout << "\n" << run.benchmark_name() << ": skipped, " << run.error_message << "\n";
        continue;
      }
      _runs.push_back(run);
      PrintRun(run);
    }
  }

  void Finalize() override {
    if (_runs.size() < 2) return;
    std::cout << "\nSide by side (ms per frame; per " << Singular() << ": the whole frame over the " << _table.sizeLabel
              << ", in µs):\n\n";
    std::cout << "| run | " << _table.sizeLabel << " | players | whole frame | DetourCrowd | frame / crowd |";
    for (const Stage& stage : _table.stages) {
      if (stage.counter == _table.frameCounter || stage.counter == _table.crowdCounter) continue;
      std::cout << " " << stage.column << " |";
    }
    std::cout << " per " << Singular() << " | load before, after |\n|---|---:|---:|---:|---:|---:|";
    for (const Stage& stage : _table.stages) {
      if (stage.counter != _table.frameCounter && stage.counter != _table.crowdCounter) std::cout << "---:|";
    }
    std::cout << "---:|---|\n";
    for (const Run& run : _runs) {
      const double frame = Value(run, _table.frameCounter);
      const double crowd = Value(run, _table.crowdCounter);
      const double size = Value(run, _table.sizeCounter);
      std::cout << "| " << run.run_name.function_name << " | " << Fixed(size, 0) << " | "
                << Fixed(Value(run, "players"), 0) << " | " << Fixed(frame, 2) << " | " << Fixed(crowd, 2) << " | "
                << Ratio(frame, crowd) << " |";
      for (const Stage& stage : _table.stages) {
        if (stage.counter == _table.frameCounter || stage.counter == _table.crowdCounter) continue;
        std::cout << " " << Fixed(Value(run, stage.counter), 2) << " |";
      }
      std::cout << " " << (size > 0.0 ? Fixed(frame * 1e3 / size, 2) : std::string("-")) << " | "
                << Fixed(Value(run, "load_before"), 1) << ", " << Fixed(Value(run, "load_after"), 1) << " |\n";
    }
  }

 private:
  static double Value(const Run& run, const std::string& counter) {
    auto it = run.counters.find(counter);
    return it == run.counters.end() ? 0.0 : it->second.value;
  }
  static std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
  }
  static std::string Ratio(double frame, double crowd) { return crowd > 0.0 ? Fixed(frame / crowd, 2) : "-"; }
  std::string Singular() const {
    const std::string& label = _table.sizeLabel;
    if (label.size() > 3 && label.ends_with("ies")) return label.substr(0, label.size() - 3) + "y";
    return !label.empty() && label.back() == 's' ? label.substr(0, label.size() - 1) : label;
  }

  void PrintRun(const Run& run) const {
    const double frame = Value(run, _table.frameCounter);
    const double crowd = Value(run, _table.crowdCounter);
    std::cout << "\n"
              << run.benchmark_name() << ": " << Fixed(Value(run, _table.sizeCounter), 0) << " " << _table.sizeLabel
              << ", " << Fixed(Value(run, "players"), 0) << " players, " << run.iterations << " frames; load average "
              << Fixed(Value(run, "load_before"), 1) << " before, " << Fixed(Value(run, "load_after"), 1)
              << " after\n\n";
    std::cout << "| stage | ms per frame | of the frame |\n|---|---:|---:|\n";
    for (const Stage& stage : _table.stages) {
      if (run.counters.find(stage.counter) == run.counters.end()) continue;
      const double value = Value(run, stage.counter);
      std::cout << "| " << std::string(static_cast<std::size_t>(2 * stage.depth), ' ') + (stage.depth > 0 ? "- " : "")
                << stage.label << " | " << Fixed(value, 2) << " | "
                << (frame > 0.0 ? Fixed(100.0 * value / frame, 0) + " %" : std::string("-")) << " |\n";
    }
    std::cout << "\nwhole frame / DetourCrowd's update: " << Ratio(frame, crowd) << "\n";
    for (const Stage& extra : _table.extras) {
      auto it = run.counters.find(extra.counter);
      if (it != run.counters.end()) std::cout << extra.label << ": " << Fixed(it->second.value, 0) << "\n";
    }
  }

  FrameTable _table;
  std::vector<Run> _runs;
};

// The sizes of the runs a bench is asked for.
struct FrameBenchOptions {
  std::vector<int> sizes;  // enemies or units
  std::vector<int> players;
  int frames = 0;
};

// Google Benchmark's own options first, then ours (`--<sizeName>=`, `--players=`, `--frames=`),
// with `defaults` for those not given.
inline FrameBenchOptions ReadFrameBenchOptions(int argc, char** argv, const std::string& sizeName,
                                               const FrameBenchOptions& defaults) {
  benchmark::Initialize(&argc, argv);
  FrameBenchOptions options;
  options.sizes = CountsOption(argc, argv, sizeName, defaults.sizes);
  options.players = CountsOption(argc, argv, "players", defaults.players);
  options.frames = CountsOption(argc, argv, "frames", {defaults.frames}).front();
  WarnUnknownOptions(argc, argv, {sizeName, "players", "frames"});
  return options;
}

// Runs the registered benchmarks and prints them as `table` says; the program's exit code.
inline int RunFrameTables(FrameTable table) {
  FrameTableReporter reporter(std::move(table));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsupport
