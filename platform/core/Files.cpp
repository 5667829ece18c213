/*
 * Reads whole files into strings and replaces files by writing a synced temp file and renaming it
 * over the target. The helpers return error codes, which the public calls turn into a log line and
 * a false result. The rename step can be swapped through a mutex-guarded hook.
 */
#include "platform/core/Files.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "platform/core/Debug.h"

namespace engine {
namespace {

std::mutex g_hookMutex;
Files::RenameHook g_renameHook;

// Call it right after the failing call, before another one overwrites errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Writes and syncs the temp file; a synced temp is what makes the rename safe after power loss.
std::error_code WriteTemp(const std::filesystem::path& path, std::string_view data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return LastError();
  std::error_code error;
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file) != data.size()) error = LastError();
  // The order matters: fflush hands the stdio buffer to the system, and fsync then forces it to
  // disk.
  if (!error && std::fflush(file) != 0) error = LastError();
  if (!error && ::fsync(::fileno(file)) != 0) error = LastError();
  // Closes after a failed step too, but keeps the first error.
  if (std::fclose(file) != 0 && !error) error = LastError();
  return error;
}

std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  Files::RenameHook hook;
  {
    std::lock_guard lock(g_hookMutex);
    // Copied so that the hook runs without the lock held.
    hook = g_renameHook;
  }
  if (hook) return hook(from, to);
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

}  // namespace

std::optional<std::string> Files::ReadAllText(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  if (std::filesystem::is_directory(path, error)) {
    Debug::LogError(fmt::format("Could not read file \"{}\": it is a folder", path.string()));
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Debug::LogError(fmt::format("Could not read file \"{}\": {}", path.string(), LastError().message()));
    return std::nullopt;
  }
  std::ostringstream text;
  // An empty file sets the fail bit on text, which is not checked, so the result is an empty
  // string and not nullopt.
  text << in.rdbuf();
  if (in.bad()) {
    Debug::LogError(fmt::format("Could not read file \"{}\": read error", path.string()));
    return std::nullopt;
  }
  return std::move(text).str();
}

bool Files::WriteFileAtomic(const std::filesystem::path& path, std::string_view data) {
  auto fail = [&](std::string_view step, const std::error_code& error) {
    Debug::LogError(fmt::format("Could not write file \"{}\": {} failed: {}", path.string(), step, error.message()));
    return false;
  };

  std::error_code error;
  std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error) return fail("creating its folder", error);
  }

  std::filesystem::path temp = path;
  // Appends to the whole name: "a/b.json" gives "a/b.json.tmp". Staying in the same folder keeps
  // the rename within one file system.
  temp += ".tmp";
  std::string_view step = "writing the temp file";
  error = WriteTemp(temp, data);
  if (!error) {
    step = "renaming the temp file over it";
    error = Rename(temp, path);
  }
  if (error) {
    // A separate code, so the cleanup cannot overwrite the error about to be logged.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail(step, error);
  }
  return true;
}

void Files::SetRenameHookForTests(RenameHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_renameHook = std::move(hook);
}

}  // namespace engine
