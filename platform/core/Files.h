#pragma once
// Whole-file reads and crash-safe writes. A write goes to "<name>.tmp" next to the target and is
// renamed over it, so a crash mid-write leaves the previous file whole.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace engine {

class Files {
 public:
  // The file's bytes, or nullopt when it is missing or cannot be read. A missing file is not
  // logged (callers know whether it is expected); any other read failure is.
  static std::optional<std::string> ReadAllText(const std::filesystem::path& path);

  // Replaces `path` with `data`, creating parent folders as needed. On failure logs one error
  // line naming the file and the reason, removes the temp file, leaves the old file as it was and
  // returns false. One writer per target at a time: writers of the same file share its temp name.
  static bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data);

  // Replaces the rename step of WriteFileAtomic (return a non-zero code to make it fail), so
  // tests can stand in for a crash between writing and renaming. nullptr restores the real one.
  using RenameHook = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
  static void SetRenameHookForTests(RenameHook hook);
};

}  // namespace engine
