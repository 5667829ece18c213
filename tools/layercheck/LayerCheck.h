#pragma once
// The layer check over a tree, its target graph and its folder order.
//
// A folder is the unit: its declared dependencies are those of the targets defined there, and a
// file belongs to the deepest folder with a target. Four rules:
//  - includes: a quoted include of another folder's file (looked up beside the including file,
//    then under the root) needs a direct dependency on a library of that folder;
//  - order: every library folder outside apps/, tools/, tests/, bench/ and fuzz/ is listed, and
//    each dependency between folders points down the list (those five sit above it all);
//  - no cycle among the declared dependencies of the targets;
//  - seams: a library folder's header that declares a function slot (a static or namespace-scope
//    std::function or function pointer) or a hook registry (a static Register..., Set... or
//    Install... that takes one) is listed in the seams table of the order file.

#include <cstddef>
#include <filesystem>

#include "tools/layercheck/Inputs.h"

namespace layercheck {

struct Paths {
  std::filesystem::path root;
  std::filesystem::path graph;
  std::filesystem::path order;
};

struct Counts {
  std::size_t folders = 0;
  std::size_t files = 0;
  std::size_t includes = 0;  // quoted includes that name a file of the tree
};

// Runs every rule and puts each fault into `report`, one line each, files in path order.
Counts Check(const Paths& paths, Report& report);

}  // namespace layercheck
