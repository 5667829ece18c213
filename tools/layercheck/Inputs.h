#pragma once
// The inputs of the layer check beside the sources: the target graph that cmake/Layers.cmake
// writes into the build folder, and the folder order of the ```layers block and the seams table
// in docs/layers.md.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace layercheck {

// What the check has to say, one line each, in the order it was found. Problems fail the
// check; warnings do not.
struct Report {
  std::vector<std::string> lines;
  int problems = 0;

  void Problem(std::string line);
  void Warning(std::string line);
};

struct Target {
  std::string name;
  std::string type;               // as CMake names it: STATIC_LIBRARY, INTERFACE_LIBRARY, EXECUTABLE, ...
  std::string folder;             // relative to the root, "." for the root itself
  std::vector<std::string> deps;  // direct, each a target of the graph
  int line = 0;                   // in the graph file

  bool IsLibrary() const;
};

// The graph file: one line a target, "<target> <type> <folder> [<dependency>...]", '#' starts
// a comment. A faulty line is reported and left out, and so is a dependency on a name the
// file does not define; none when the file cannot be read. `shown` names the file in messages.
std::optional<std::vector<Target>> ReadGraph(const std::filesystem::path& file, const std::string& shown,
                                             Report& report);

struct Layer {
  std::string folder;  // relative to the root
  int line = 0;        // in the order file
};

// The folders of the one block that opens with a line "```layers" and closes with "```",
// bottom first: one folder a line, '#' starts a comment. None, with a problem reported, when
// the file or the block is missing; a folder listed twice is reported and kept once.
std::optional<std::vector<Layer>> ReadOrder(const std::filesystem::path& file, const std::string& shown,
                                            Report& report);

// The headers the seams table names: the backticked paths ending in ".h" in the second column
// ("declared in") of the table under the heading "## Seams". Empty when there is no such table.
std::set<std::string> ReadSeamHeaders(const std::filesystem::path& file);

// A path relative to the root in the one spelling the check compares: "a/b" (no "./", no
// trailing '/'), "." for the root itself; none when it is absolute or leaves the root.
std::optional<std::string> NormalPath(const std::string& path);

// The whole file, or none when it cannot be read.
std::optional<std::string> ReadText(const std::filesystem::path& file);

}  // namespace layercheck
