/*
 * Reads the inputs of a layer check: a target graph, an ordered list of folders from a fenced
 * block, and the headers named in a table. Each reader loads its file with ReadText and walks it
 * line by line. ReadGraph and ReadOrder put faults in the Report and skip the bad entry, so a
 * returned value may be partial and the caller has to look at the Report as well. Folders and
 * headers all pass through NormalPath, which lets them be compared as plain strings.
 */
#include "tools/layercheck/Inputs.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

namespace layercheck {

namespace {

constexpr std::array kTargetTypes = {"STATIC_LIBRARY", "SHARED_LIBRARY",    "MODULE_LIBRARY",
                                     "OBJECT_LIBRARY", "INTERFACE_LIBRARY", "EXECUTABLE"};

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The text before a '#', trimmed.
std::string_view WithoutComment(std::string_view line) { return Trim(line.substr(0, line.find('#'))); }

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The views point into text, which must outlive them. A final newline adds no empty line: "a\nb\n"
// gives "a" and "b". A '\r' before the newline stays in the line, which is why the trimming
// includes it.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string At(const std::string& shown, int line) { return shown + ":" + std::to_string(line); }

}  // namespace

void Report::Problem(std::string line) {
  lines.push_back(std::move(line));
  ++problems;
}

// Leaves the problems count as it is, unlike Problem.
void Report::Warning(std::string line) { lines.push_back(std::move(line)); }

bool Target::IsLibrary() const { return type.ends_with("_LIBRARY"); }

// Works on the text alone, without touching the disk or resolving links: "a/./b/../c/" becomes
// "a/c", while "" and "a/.." become ".". Gives nothing for a path with a root or one that climbs
// out, such as "../x".
std::optional<std::string> NormalPath(const std::string& path) {
  const std::filesystem::path normalPath = std::filesystem::path(path).lexically_normal();
  if (normalPath.has_root_path()) return std::nullopt;
  std::string normal = normalPath.generic_string();
  while (normal.ends_with('/')) normal.pop_back();
  if (normal.empty()) normal = ".";
  // After normalizing, a relative path can hold ".." only at its front, so looking at the start is
  // enough.
  if (normal == ".." || normal.starts_with("../")) return std::nullopt;
  return normal;
}

std::optional<std::string> ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

std::optional<std::vector<Target>> ReadGraph(const std::filesystem::path& file, const std::string& shown,
                                             Report& report) {
  const std::optional<std::string> text = ReadText(file);
  if (!text) {
    report.Problem(shown + ": cannot read the graph file (configure the build first)");
    return std::nullopt;
  }
  std::vector<Target> targets;
  std::vector<std::pair<int, std::string>> faults;  // by line, once a dependency's name is known too
  const auto fault = [&](int line, const std::string& what) {
    faults.emplace_back(line, At(shown, line) + ": " + what);
  };
  std::map<std::string, int> defined;  // name -> line
  int number = 0;
  for (std::string_view line : Lines(*text)) {
    ++number;
    const std::string_view content = WithoutComment(line);
    const std::vector<std::string> words = Words(content);
    if (words.empty()) continue;
    if (words.size() < 3) {
      fault(number, "expected \"<target> <type> <folder> [<dependency>...]\", got \"" + std::string(content) + "\"");
      continue;
    }
    Target target{.name = words[0], .type = words[1], .line = number};
    if (std::find(kTargetTypes.begin(), kTargetTypes.end(), target.type) == kTargetTypes.end()) {
      fault(number, target.name + " has the unknown type \"" + target.type + "\"");
      continue;
    }
    const std::optional<std::string> folder = NormalPath(words[2]);
    if (!folder) {
      fault(number, "the folder \"" + words[2] + "\" of " + target.name + " is not inside the root");
      continue;
    }
    target.folder = *folder;
    // Only lines that passed the checks above get here, so a target with a bad type or folder
    // stays undefined and those that depend on it are reported too. On a repeat, emplace keeps the
    // first line number and the later definition is dropped.
    if (const auto [first, inserted] = defined.emplace(target.name, number); !inserted) {
      fault(number, target.name + " is defined again (first on line " + std::to_string(first->second) + ")");
      continue;
    }
    target.deps.assign(words.begin() + 3, words.end());
    targets.push_back(std::move(target));
  }
  // A second pass, because a dependency may be defined further down than its user. Unknown names
  // are reported and removed, repeats are removed silently, and the order of first mention stays:
  // "core gfx core" becomes "core gfx".
  for (Target& target : targets) {
    std::vector<std::string> known;
    for (const std::string& dep : target.deps) {
      if (!defined.contains(dep)) {
        fault(target.line, target.name + " depends on " + dep + ", which the graph does not define");
      } else if (std::find(known.begin(), known.end(), dep) == known.end()) {
        known.push_back(dep);
      }
    }
    target.deps = std::move(known);
  }
  // The second pass adds its faults after those of the first; sorting puts them back in file
  // order, and stability keeps several faults of one line in the order found.
  std::stable_sort(faults.begin(), faults.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [line, what] : faults) report.Problem(std::move(what));
  return targets;
}

std::optional<std::vector<Layer>> ReadOrder(const std::filesystem::path& file, const std::string& shown,
                                            Report& report) {
  const std::optional<std::string> text = ReadText(file);
  if (!text) {
    report.Problem(shown + ": cannot read the file");
    return std::nullopt;
  }
  std::optional<std::vector<Layer>> layers;
  std::map<std::string, int> listed;  // folder -> line
  int firstFence = 0;                 // the line that opens the block
  bool inside = false;
  int number = 0;
  for (std::string_view line : Lines(*text)) {
    ++number;
    // Only the end is trimmed, so an indented fence does not count. For a blank line npos + 1
    // wraps to 0 and the view is empty.
    const std::string_view fence = line.substr(0, line.find_last_not_of(" \t\r") + 1);
    if (!inside) {
      if (fence != "```layers") continue;
      if (layers) {
        report.Problem(At(shown, number) + ": a second layers block (the first opens on line " +
                       std::to_string(firstFence) + ")");
        return std::nullopt;
      }
      // From here on the result holds a value, so a closed block without entries gives an empty
      // list, not a missing one.
      layers.emplace();
      firstFence = number;
      inside = true;
      continue;
    }
    if (fence == "```") {
      inside = false;
      continue;
    }
    const std::string_view entry = WithoutComment(line);
    if (entry.empty()) continue;
    // The entry is already trimmed, so a blank left in it means more than one word; a folder with
    // a space in its name cannot be listed.
    if (entry.find_first_of(" \t") != std::string_view::npos) {
      report.Problem(At(shown, number) + ": expected one folder and an optional # comment, got \"" +
                     std::string(entry) + "\"");
      continue;
    }
    const std::optional<std::string> folder = NormalPath(std::string(entry));
    if (!folder) {
      report.Problem(At(shown, number) + ": the folder \"" + std::string(entry) + "\" is not inside the root");
      continue;
    }
    // Compared in normal form, so "core" and "core/" count as the same folder.
    if (const auto [first, inserted] = listed.emplace(*folder, number); !inserted) {
      report.Problem(At(shown, number) + ": " + *folder + " is listed again (first on line " +
                     std::to_string(first->second) + ")");
      continue;
    }
    layers->push_back({.folder = *folder, .line = number});
  }
  if (inside) {
    report.Problem(At(shown, firstFence) + ": the layers block has no closing line \"```\"");
    return std::nullopt;
  }
  if (!layers) report.Problem(shown + ": no block that opens with a line \"```layers\"");
  return layers;
}

std::set<std::string> ReadSeamHeaders(const std::filesystem::path& file) {
  std::set<std::string> headers;
  const std::optional<std::string> text = ReadText(file);
  if (!text) return headers;  // ReadOrder reports the file
  bool inside = false;
  for (std::string_view line : Lines(*text)) {
    // A heading of any level ends the section, so a "### " heading below "## Seams" does too. The
    // '#' must be the first character, as the line is not trimmed yet.
    if (line.starts_with("#")) {
      inside = Trim(line) == "## Seams";
      continue;
    }
    line = Trim(line);
    if (!inside || !line.starts_with('|')) continue;
    // | seam | declared in | provided by |
    const auto second = line.find('|', 1);
    if (second == std::string_view::npos) continue;
    const auto third = line.find('|', second + 1);
    // The text between the second and third bar, or the rest of the line without a third. In "| a
    // | `x.h` | b |" the bars are at 4 and 12, so 7 characters from position 5 are taken.
    std::string_view cell = line.substr(second + 1, third == std::string_view::npos ? third : third - second - 1);
    // Takes one backquoted name per turn and cuts the cell behind its closing quote, so the next
    // find meets an opening one. Rows without quoted names, such as a table's header, add nothing.
    for (auto open = cell.find('`'); open != std::string_view::npos; open = cell.find('`')) {
      const auto close = cell.find('`', open + 1);
      if (close == std::string_view::npos) break;
      const std::string_view quoted = cell.substr(open + 1, close - open - 1);
      if (quoted.ends_with(".h")) {
        if (const std::optional<std::string> path = NormalPath(std::string(quoted))) headers.insert(*path);
      }
      cell.remove_prefix(close + 1);
    }
  }
  return headers;
}

}  // namespace layercheck
