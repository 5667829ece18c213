#include "tools/layercheck/LayerCheck.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace layercheck {

namespace {

namespace fs = std::filesystem;

// These sit above every listed folder and need not be listed themselves.
constexpr std::array<std::string_view, 5> kTopFolders = {"apps", "tools", "tests", "bench", "fuzz"};

struct Folder {
  std::vector<const Target*> targets;  // in graph order
  // What the folder may include from: a library folder, the direct dependencies of its
  // targets; a folder of programs only (tests, tools), everything those programs link.
  std::set<std::string> declared;
  std::vector<std::string> libraries;  // the library targets among them

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Target* target : targets) names.push_back(target->name);
    return names;
  }
};
using Folders = std::map<std::string, Folder>;

struct SourceFile {
  std::string path;    // relative to the root
  std::string folder;  // the folder it belongs to
};

struct Include {
  std::string written;
  int line = 0;
};

bool IsTop(const std::string& folder) {
  return std::any_of(kTopFolders.begin(), kTopFolders.end(), [&](std::string_view top) {
    return folder == top || (folder.starts_with(top) && folder.size() > top.size() && folder[top.size()] == '/');
  });
}

// "a", "a and b", "a, b and c".
std::string Listing(const std::vector<std::string>& names, std::string_view conjunction) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " " + std::string(conjunction) + " " : ", ";
    text += names[i];
  }
  return text;
}

std::string Libraries(const Folder& folder) {
  return (folder.libraries.size() == 1 ? "library " : "libraries ") + Listing(folder.libraries, "or");
}

std::string Parent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The deepest folder with a target that holds the file, or none.
const std::string* OwnerOf(const Folders& folders, const std::string& file) {
  for (std::string dir = Parent(file);; dir = Parent(dir)) {
    if (const auto it = folders.find(dir); it != folders.end()) return &it->first;
    if (dir == ".") return nullptr;
  }
}

// How messages name a file: relative to the root when it lies inside, else as given.
std::string Shown(const fs::path& file, const fs::path& root) {
  std::error_code error;
  const fs::path absolute = fs::absolute(file, error).lexically_normal();
  if (!error) {
    const fs::path relative = absolute.lexically_relative(root);
    if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
  }
  return file.generic_string();
}

// Every line of the form  #include "path"  (spaces allowed around '#' and 'include').
std::vector<Include> QuotedIncludes(std::string_view text) {
  std::vector<Include> includes;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    const auto skipBlanks = [&line] { line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size())); };
    skipBlanks();
    if (!line.starts_with('#')) continue;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include")) continue;
    line.remove_prefix(7);
    skipBlanks();
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);
    const auto close = line.find('"');
    if (close == std::string_view::npos || close == 0) continue;
    includes.push_back({.written = std::string(line.substr(0, close)), .line = number});
  }
  return includes;
}

// The file an include names, relative to the root: beside the including file first, then
// under the root; none when neither holds it (a system or generated header).
std::optional<std::string> Resolve(const fs::path& root, const std::string& fromFolder, const std::string& written) {
  const fs::path path(written);
  if (path.has_root_path()) return std::nullopt;
  const std::array<fs::path, 2> bases = {fromFolder == "." ? fs::path() : fs::path(fromFolder), fs::path()};
  for (const fs::path& base : bases) {
    const std::optional<std::string> candidate = NormalPath((base / path).generic_string());
    std::error_code error;
    if (candidate && *candidate != "." && fs::is_regular_file(root / *candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::vector<SourceFile> CollectFiles(const fs::path& root, const Folders& folders, const std::string& graphShown,
                                     Report& report) {
  std::vector<SourceFile> files;
  for (const auto& [folder, info] : folders) {
    const fs::path dir = folder == "." ? root : root / folder;
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
      const Target& first = *info.targets.front();
      report.Problem(graphShown + ":" + std::to_string(first.line) + ": the folder " + folder + " of " + first.name +
                     " is not in the tree");
      continue;
    }
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const fs::path& path = it->path();
      const std::string relative = path.lexically_relative(root).generic_string();
      std::error_code typeError;
      if (it->is_directory(typeError)) {
        // Another target's folder is walked on its own; hidden ones (.git, .cache) hold no code.
        if (path.filename().string().starts_with('.') || folders.contains(relative)) it.disable_recursion_pending();
        continue;
      }
      const fs::path extension = path.extension();
      if ((extension == ".h" || extension == ".cpp") && it->is_regular_file(typeError)) {
        files.push_back({.path = relative, .folder = folder});
      }
    }
    if (error) report.Problem(folder + ": cannot read the folder (" + error.message() + ")");
  }
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

void CheckIncludes(const fs::path& root, const Folders& folders, const std::vector<SourceFile>& files, Counts& counts,
                   Report& report) {
  for (const SourceFile& file : files) {
    const std::optional<std::string> text = ReadText(root / file.path);
    if (!text) {
      report.Problem(file.path + ": cannot read the file");
      continue;
    }
    const Folder& from = folders.at(file.folder);
    for (const Include& include : QuotedIncludes(*text)) {
      const std::optional<std::string> included = Resolve(root, Parent(file.path), include.written);
      if (!included) continue;
      ++counts.includes;
      const std::string* owner = OwnerOf(folders, *included);
      if (owner == nullptr || *owner == file.folder) continue;
      const Folder& to = folders.at(*owner);
      const std::string at = file.path + ":" + std::to_string(include.line) + ": includes \"" + include.written + "\"";
      if (to.libraries.empty()) {
        report.Problem(at + " of " + *owner + ", which has no library (only " + Listing(to.Names(), "and") +
                       "); a support library there would carry it");
        continue;
      }
      const bool declared = std::any_of(to.libraries.begin(), to.libraries.end(),
                                        [&](const std::string& library) { return from.declared.contains(library); });
      if (!declared) {
        report.Problem(at + " (" + Libraries(to) + "), which " + Listing(from.Names(), "and") +
                       (from.targets.size() == 1 ? " does" : " do") + " not declare");
      }
    }
  }
}

void CheckOrder(const Folders& folders, const std::map<std::string, const Target*>& byName,
                const std::vector<Layer>& layers, const std::string& shown, Report& report) {
  std::map<std::string, std::size_t> position;  // 0 at the bottom
  for (std::size_t i = 0; i < layers.size(); ++i) position.emplace(layers[i].folder, i);

  for (const Layer& layer : layers) {
    if (!folders.contains(layer.folder)) {
      report.Warning(shown + ":" + std::to_string(layer.line) + ": warning: " + layer.folder +
                     " is listed but has no target");
    }
  }
  for (const auto& [folder, info] : folders) {
    if (!info.libraries.empty() && !IsTop(folder) && !position.contains(folder)) {
      report.Problem(shown + ": " + folder + " (" + Libraries(info) + ") is not listed");
    }
  }
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto folder = folders.find(layers[i].folder);
    if (folder == folders.end()) continue;
    for (const Target* target : folder->second.targets) {
      std::set<std::string> reported;
      for (const std::string& dep : target->deps) {
        const std::string& other = byName.at(dep)->folder;
        if (other == folder->first || reported.contains(other)) continue;
        bool above = false;
        if (const auto listed = position.find(other); listed != position.end()) {
          above = listed->second > i;
        } else {
          // Not listed: above everything, unless it is a library folder missing from the list,
          // which is reported once already.
          above = IsTop(other) || folders.at(other).libraries.empty();
        }
        if (!above) continue;
        reported.insert(other);
        report.Problem(shown + ":" + std::to_string(layers[i].line) + ": " + folder->first + " (" + target->name +
                       ") depends on " + other + ", which stands above it");
      }
    }
  }
}

// The text with its comments blanked out (line breaks kept, so that offsets keep their lines).
std::string WithoutComments(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '"') {  // a string literal: skipped whole
      for (++i; i < out.size() && out[i] != '"' && out[i] != '\n'; ++i) {
        if (out[i] == '\\') ++i;
      }
    } else if (out.compare(i, 2, "//") == 0) {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      const std::size_t end = out.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
      for (; i < stop; ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
      --i;
    }
  }
  return out;
}

struct Hook {
  std::string name;
  std::string kind;  // "function slot" or "hook registry"
  int line = 0;
};

// What a header declares that a layer above may fill in: function slots (a static or
// namespace-scope std::function or function pointer) and hook registries (a static Register...,
// Set... or Install... function that takes a std::function, a function pointer or an alias of
// either declared in the same header).
std::vector<Hook> HooksOf(const std::string& source) {
  static const std::regex kAlias(R"(\busing\s+(\w+)\s*=\s*(std::function\s*<|[^;=]*\(\s*\*\s*\)))");
  static const std::regex kFunctionSlot(
      R"(^\s*(?:static\s+|inline\s+|extern\s+)+(?:const\s+)?std::function\s*<.*>\s*(\w+)\s*(?:=.*)?$)");
  static const std::regex kPointerSlot(
      R"(^\s*(?:static\s+|inline\s+|extern\s+)+[\w:<>,\s\*&]*\(\s*\*\s*(\w+)\s*\)\s*\()");
  static const std::regex kStaticObject(
      R"(^\s*(?:static\s+|inline\s+|extern\s+)+(?:const\s+)?([\w:]+)\s+(\w+)\s*(?:=[^()]*|\{\})?\s*$)");
  static const std::regex kStruct(R"(\bstruct\s+(\w+)[^;{()]*\{)");
  static const std::regex kAccess(R"(^\s*(?:(?:public|protected|private)\s*:\s*)+)");
  static const std::regex kRegistry(R"(^\s*static\s+[\w:<>,\s\*&]*\b((?:Register|Set|Install)\w*)\s*\((.*)$)");

  const std::string text = WithoutComments(source);
  std::set<std::string> aliases;
  for (std::sregex_iterator it(text.begin(), text.end(), kAlias), end; it != end; ++it) aliases.insert((*it)[1]);
  // A struct of hooks counts as one: a struct whose own members (not those of a type nested in
  // it) include a std::function.
  for (std::sregex_iterator it(text.begin(), text.end(), kStruct), end; it != end; ++it) {
    std::size_t i = static_cast<std::size_t>(it->position(0) + it->length(0));
    int depth = 1;
    std::string own;
    for (; i < text.size() && depth > 0; ++i) {
      if (text[i] == '{') ++depth;
      if (text[i] == '}') --depth;
      if (depth == 1) own += text[i];
    }
    if (own.find("std::function") != std::string::npos) aliases.insert((*it)[1]);
  }

  std::vector<Hook> hooks;
  // Statement by statement: each ends at ';', '{' or '}'.
  std::size_t start = 0;
  int line = 1;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ';' && text[i] != '{' && text[i] != '}') continue;
    std::string statement = text.substr(start, i - start);
    const int startLine = line;
    line += static_cast<int>(std::count(statement.begin(), statement.end(), '\n'));
    start = i + 1;
    // An access specifier before the declaration is no part of it.
    std::smatch access;
    const std::size_t skipped =
        std::regex_search(statement, access, kAccess) ? static_cast<std::size_t>(access.length(0)) : 0;
    const std::size_t first = statement.find_first_not_of(" \t\r\n", skipped);
    if (first == std::string::npos) continue;
    const int at = startLine + static_cast<int>(std::count(
                                   statement.begin(), statement.begin() + static_cast<std::ptrdiff_t>(first), '\n'));
    statement.erase(0, first);
    std::replace(statement.begin(), statement.end(), '\n', ' ');
    std::smatch match;
    bool hookStruct = false;
    if (std::regex_match(statement, match, kStaticObject)) hookStruct = aliases.contains(match[1]);
    if (hookStruct) {
      hooks.push_back({.name = match[2], .kind = "function slot", .line = at});
    } else if (std::regex_match(statement, match, kFunctionSlot) || std::regex_search(statement, match, kPointerSlot)) {
      hooks.push_back({.name = match[1], .kind = "function slot", .line = at});
    } else if (std::regex_search(statement, match, kRegistry)) {
      const std::string parameters = match[2];
      bool takesHook = parameters.find("std::function") != std::string::npos ||
                       std::regex_search(parameters, std::regex(R"(\(\s*\*)"));
      for (const std::string& alias : aliases) {
        if (takesHook) break;
        takesHook = std::regex_search(parameters, std::regex("\\b" + alias + "\\b"));
      }
      if (takesHook) hooks.push_back({.name = match[1], .kind = "hook registry", .line = at});
    }
  }
  return hooks;
}

// Every function slot and hook registry that a library folder's header declares is a seam, and
// the seams table lists its header.
void CheckSeams(const fs::path& root, const Folders& folders, const std::vector<SourceFile>& files,
                const std::set<std::string>& listed, const std::string& shown, Report& report) {
  for (const SourceFile& file : files) {
    if (!file.path.ends_with(".h") || IsTop(file.folder) || folders.at(file.folder).libraries.empty()) continue;
    if (listed.contains(file.path)) continue;
    const std::optional<std::string> text = ReadText(root / file.path);
    if (!text) continue;  // reported by the include check
    for (const Hook& hook : HooksOf(*text)) {
      report.Problem(file.path + ":" + std::to_string(hook.line) + ": declares the " + hook.kind + " " + hook.name +
                     ", and the seams table of " + shown + " does not list " + file.path);
    }
  }
}

// Each knot of mutually dependent targets is reported as the shortest cycle through its first
// target by name, then through the first one that no reported cycle passes, and so on: every
// target in a cycle shows in one, without listing every path.
void CheckCycles(const std::vector<Target>& targets, Report& report) {
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < targets.size(); ++i) index.emplace(targets[i].name, i);
  std::vector<std::vector<std::size_t>> edges(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (const std::string& dep : targets[i].deps) edges[i].push_back(index.at(dep));
  }

  // Tarjan's strongly connected components.
  constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> order(targets.size(), kUnseen), low(targets.size(), 0), component(targets.size(), kUnseen);
  std::vector<std::size_t> stack;
  std::vector<std::vector<std::size_t>> components;
  std::size_t counter = 0;
  const std::function<void(std::size_t)> visit = [&](std::size_t v) {
    order[v] = low[v] = counter++;
    stack.push_back(v);
    for (std::size_t w : edges[v]) {
      if (order[w] == kUnseen) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (component[w] == kUnseen) {
        low[v] = std::min(low[v], order[w]);
      }
    }
    if (low[v] != order[v]) return;
    components.emplace_back();
    std::size_t w = kUnseen;
    do {
      w = stack.back();
      stack.pop_back();
      component[w] = components.size() - 1;
      components.back().push_back(w);
    } while (w != v);
  };
  for (std::size_t v = 0; v < targets.size(); ++v) {
    if (order[v] == kUnseen) visit(v);
  }

  std::vector<std::string> cycles;
  for (std::size_t c = 0; c < components.size(); ++c) {
    std::vector<std::size_t> members = components[c];
    const bool selfLoop = members.size() == 1 && std::find(edges[members[0]].begin(), edges[members[0]].end(),
                                                           members[0]) != edges[members[0]].end();
    if (members.size() == 1 && !selfLoop) continue;
    std::sort(members.begin(), members.end(),
              [&](std::size_t a, std::size_t b) { return targets[a].name < targets[b].name; });
    std::set<std::size_t> covered;
    for (std::size_t start : members) {
      if (covered.contains(start)) continue;
      // Breadth first inside the knot, back to `start`.
      std::map<std::size_t, std::size_t> cameFrom;
      std::deque<std::size_t> queue = {start};
      std::optional<std::size_t> last;
      while (!queue.empty() && !last) {
        const std::size_t v = queue.front();
        queue.pop_front();
        for (std::size_t w : edges[v]) {
          if (component[w] != c) continue;
          if (w == start) {
            last = v;
            break;
          }
          if (cameFrom.emplace(w, v).second) queue.push_back(w);
        }
      }
      std::vector<std::size_t> path;
      for (std::size_t v = *last; v != start; v = cameFrom.at(v)) path.push_back(v);
      path.push_back(start);
      std::reverse(path.begin(), path.end());
      std::string line = "cycle in the declared dependencies: ";
      for (std::size_t v : path) {
        line += targets[v].name + " -> ";
        covered.insert(v);
      }
      cycles.push_back(line + targets[start].name);
    }
  }
  std::sort(cycles.begin(), cycles.end());
  for (std::string& cycle : cycles) report.Problem(std::move(cycle));
}

}  // namespace

Counts Check(const Paths& paths, Report& report) {
  Counts counts;
  std::error_code error;
  fs::path root = fs::absolute(paths.root, error).lexically_normal();
  if (error || !fs::is_directory(root, error)) {
    report.Problem(paths.root.generic_string() + ": the root is not a folder");
    return counts;
  }
  if (root.filename().empty()) root = root.parent_path();  // "/a/b/" compares as "/a/b"
  const std::string graphShown = Shown(paths.graph, root);
  const std::string orderShown = Shown(paths.order, root);

  // Without the graph no file has a folder to belong to: nothing more to check.
  const std::optional<std::vector<Target>> graph = ReadGraph(paths.graph, graphShown, report);
  if (!graph) return counts;
  const std::vector<Target>& targets = *graph;
  const std::optional<std::vector<Layer>> layers = ReadOrder(paths.order, orderShown, report);

  Folders folders;
  std::map<std::string, const Target*> byName;
  for (const Target& target : targets) {
    Folder& folder = folders[target.folder];
    folder.targets.push_back(&target);
    folder.declared.insert(target.deps.begin(), target.deps.end());
    if (target.IsLibrary()) folder.libraries.push_back(target.name);
    byName.emplace(target.name, &target);
  }
  counts.folders = folders.size();
  for (auto& [name, folder] : folders) {
    if (!folder.libraries.empty()) continue;
    std::vector<std::string> open(folder.declared.begin(), folder.declared.end());
    while (!open.empty()) {
      auto it = byName.find(open.back());
      open.pop_back();
      if (it == byName.end()) continue;
      for (const std::string& dep : it->second->deps) {
        if (folder.declared.insert(dep).second) open.push_back(dep);
      }
    }
  }

  const std::vector<SourceFile> files = CollectFiles(root, folders, graphShown, report);
  counts.files = files.size();
  CheckIncludes(root, folders, files, counts, report);
  if (layers) {
    CheckOrder(folders, byName, *layers, orderShown, report);
    CheckSeams(root, folders, files, ReadSeamHeaders(paths.order), orderShown, report);
  }
  CheckCycles(targets, report);
  return counts;
}

}  // namespace layercheck
