/*
 * Every log call ends in one writer, which prints the entry to the console and then hands it to
 * the registered callbacks on the same thread. The callback list and the console switch live in
 * one process-wide sink behind a mutex. The writer copies both under the lock and runs the
 * callbacks after releasing it.
 */
#include "platform/core/Debug.h"

#include <cstdio>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/TypeName.h"

namespace engine {
namespace {

struct Sink {
  std::mutex mutex;
  std::vector<std::pair<int, LogCallback>> callbacks;
  int nextId = 1;
  bool console = true;
};

Sink& TheSink() {
  // Built on first use, so code that logs during static initialization finds it ready.
  static Sink sink;
  return sink;
}

// Kept per thread, so a callback running on one thread does not hide lines logged by another.
thread_local bool t_inCallback = false;

void WriteEntry(LogType type, std::string_view message, const Object* context, std::string stack = {}) {
  LogEntry entry;
  entry.type = type;
  entry.message = std::string(message);
  entry.stackTrace = std::move(stack);
  entry.context = context;
  // The name is copied now, so the entry can still say which object it meant after that object is
  // gone.
  if (context != nullptr) entry.contextName = context->name();
  entry.thread = std::this_thread::get_id();
  Debug::Write(std::move(entry));
}

}  // namespace

const char* ToString(LogType type) {
  switch (type) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Log";
    case LogType::Exception:
      return "Exception";
  }
  return "Log";
}

void Debug::Write(LogEntry entry) {
  Sink& sink = TheSink();
  std::vector<std::pair<int, LogCallback>> callbacks;
  bool console;
  {
    std::lock_guard lock(sink.mutex);
    console = sink.console;
    // The copy lets a callback add or remove callbacks without deadlocking on the mutex. One
    // removed by another thread meanwhile may still get this entry.
    if (!t_inCallback) callbacks = sink.callbacks;
  }
  if (console) {
    std::FILE* out = (entry.type == LogType::Log) ? stdout : stderr;
    std::string line = fmt::format("[{}] {}", ToString(entry.type), entry.message);
    if (!entry.contextName.empty()) line += fmt::format(" (context: {})", entry.contextName);
    if (!entry.stackTrace.empty()) line += "\n  " + entry.stackTrace;
    line += '\n';
    // Locked again for the output alone, so lines from several threads do not mix.
    std::lock_guard lock(sink.mutex);
    std::fputs(line.c_str(), out);
    std::fflush(out);
  }
  t_inCallback = true;
  for (auto& [id, callback] : callbacks) {
    try {
      callback(entry);
    } catch (...) {
      // A failing callback must not take the caller down with it.
    }
  }
  t_inCallback = false;
}

void Debug::Log(std::string_view message, const Object* context) { WriteEntry(LogType::Log, message, context); }
void Debug::LogWarning(std::string_view message, const Object* context) {
  WriteEntry(LogType::Warning, message, context);
}
void Debug::LogError(std::string_view message, const Object* context) { WriteEntry(LogType::Error, message, context); }

void Debug::LogException(const std::exception& error, const Object* context) {
  // typeid on the reference gives the class actually thrown, not std::exception. The text serves
  // as message and stack trace, so the console shows it twice, the second time indented.
  std::string text = fmt::format("{}: {}", DemangledName(typeid(error)), error.what());
  WriteEntry(LogType::Exception, text, context, text);
}

void Debug::LogException(std::exception_ptr error, const Object* context) {
  if (!error) return;
  try {
    // Rethrowing is the way to reach the object behind an exception_ptr; a null one must not get
    // here.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    LogException(e, context);
  } catch (...) {
    WriteEntry(LogType::Exception, "unknown exception", context, "unknown exception");
  }
}

int Debug::AddLogCallback(LogCallback callback) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  // Ids count up from 1 and are not reused after a removal, so a stale id matches nothing.
  int id = sink.nextId++;
  sink.callbacks.emplace_back(id, std::move(callback));
  return id;
}

void Debug::RemoveLogCallback(int id) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  std::erase_if(sink.callbacks, [id](const auto& entry) { return entry.first == id; });
}

void Debug::SetConsoleOutput(bool enabled) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.console = enabled;
}

namespace detail {
void ReportFormatError(std::string_view format, const char* what) {
  Debug::LogError(fmt::format("Bad format string \"{}\": {}", format, what));
}
}  // namespace detail

}  // namespace engine
