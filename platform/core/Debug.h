#pragma once
// The engine log: info, warning, error and exception lines with an optional context object,
// and callbacks that see every line. Safe to call from any thread.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

namespace engine {

class Object;

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* ToString(LogType type);

struct LogEntry {
  LogType type = LogType::Log;
  std::string message;
  std::string stackTrace;           // exception type and what() for exceptions, else empty
  std::string contextName;          // name of the context object, empty when none
  const Object* context = nullptr;  // may be dangling by the time a callback stores it
  std::thread::id thread;
};

using LogCallback = std::function<void(const LogEntry&)>;

// Formats one of the system's "{0}" format strings. A malformed format string never throws:
// the result is the format string itself, and the fault is logged.
template <class... Args>
std::string Format(std::string_view format, const Args&... args);

class Debug {
 public:
  static void Log(std::string_view message, const Object* context = nullptr);
  static void LogWarning(std::string_view message, const Object* context = nullptr);
  static void LogError(std::string_view message, const Object* context = nullptr);
  static void LogException(const std::exception& error, const Object* context = nullptr);
  static void LogException(std::exception_ptr error, const Object* context = nullptr);

  template <class... Args>
  static void LogFormat(std::string_view format, const Args&... args) {
    Log(Format(format, args...));
  }
  template <class... Args>
  static void LogWarningFormat(std::string_view format, const Args&... args) {
    LogWarning(Format(format, args...));
  }
  template <class... Args>
  static void LogErrorFormat(std::string_view format, const Args&... args) {
    LogError(Format(format, args...));
  }

  // Callbacks run on the thread that logged, outside the log's lock; they may log themselves
  // (such lines reach the console but not the callbacks, so a callback cannot recurse).
  static int AddLogCallback(LogCallback callback);
  static void RemoveLogCallback(int id);

  // The console sink prints every line; tests may turn it off to keep output short.
  static void SetConsoleOutput(bool enabled);

  static void Write(LogEntry entry);
};

namespace detail {
void ReportFormatError(std::string_view format, const char* what);
}

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  try {
    return fmt::format(fmt::runtime(format), args...);
  } catch (const fmt::format_error& e) {
    detail::ReportFormatError(format, e.what());
    return std::string(format);
  }
}

}  // namespace engine
