#pragma once
// MD5 of a file as 32 upper-case hexadecimal digits, read in chunks so a large file never sits
// in memory whole. Md5File blocks: call it on a worker thread or in a tool; the main thread
// uses Md5FileAsync.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Task.h"

namespace engine {

// None for a missing file (not logged: callers know whether they expect one) and for a file
// that cannot be read whole (logged as a warning naming the file and the reason).
std::optional<std::string> Md5File(const std::filesystem::path& path);

// The same on a worker thread; the task completes on the main thread. Called on the main thread.
Task<std::optional<std::string>> Md5FileAsync(std::filesystem::path path);

}  // namespace engine
