// layercheck: checks that the folders of the tree keep their layers (see LayerCheck.h).
//
//   layercheck --root DIR --graph FILE --order FILE
//
// FILE of --graph is the target graph cmake/Layers.cmake writes into the build folder; FILE of
// --order holds the ```layers block (docs/layers.md in the tree). Every fault is one line.
// Exit codes: 0 clean, 1 a fault, 2 bad usage.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/layercheck/LayerCheck.h"

namespace {
int Usage(const std::string& why) {
  std::fprintf(stderr, "layercheck: %s\nusage: layercheck --root DIR --graph FILE --order FILE\n", why.c_str());
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  layercheck::Paths paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc)
      paths.root = argv[++i];
    else if (arg == "--graph" && i + 1 < argc)
      paths.graph = argv[++i];
    else if (arg == "--order" && i + 1 < argc)
      paths.order = argv[++i];
    else
      return Usage("bad or incomplete option " + arg);
  }
  if (paths.root.empty() || paths.graph.empty() || paths.order.empty()) {
    return Usage("--root, --graph and --order are required");
  }

  layercheck::Report report;
  const layercheck::Counts counts = layercheck::Check(paths, report);
  for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
  const std::string verdict = report.problems == 0   ? "no problems"
                              : report.problems == 1 ? "1 problem"
                                                     : std::to_string(report.problems) + " problems";
  std::printf("layercheck: %zu folders, %zu files, %zu includes checked: %s\n", counts.folders, counts.files,
              counts.includes, verdict.c_str());
  return report.problems == 0 ? 0 : 1;
}
