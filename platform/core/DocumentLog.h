#pragma once
// The problems found in one document read from outside. The first few are logged; the rest are
// counted and said in one line when the reading ends, so that a document of a hundred thousand
// bad entries gives a readable log, not a flood.

#include <string>
#include <string_view>

#include "platform/core/Debug.h"

namespace engine {

class DocumentLog {
 public:
  static constexpr int kListed = 20;

  // `prefix` starts every line, e.g. "Sprite atlas UI/Icons.atlas".
  explicit DocumentLog(std::string prefix) : _prefix(std::move(prefix)) {}
  ~DocumentLog() {
    if (_unlisted > 0) {
      Debug::LogWarning(Format("{0}: {1} more problems of the document not listed", _prefix, _unlisted));
    }
  }
  DocumentLog(const DocumentLog&) = delete;
  DocumentLog& operator=(const DocumentLog&) = delete;

  void Warning(std::string_view what) { Write(LogType::Warning, what); }
  void Error(std::string_view what) { Write(LogType::Error, what); }

 private:
  void Write(LogType type, std::string_view what) {
    if (_listed == kListed) {
      ++_unlisted;
      return;
    }
    ++_listed;
    std::string line = Format("{0}: {1}", _prefix, what);
    type == LogType::Error ? Debug::LogError(line) : Debug::LogWarning(line);
  }

  std::string _prefix;
  int _listed = 0;
  int _unlisted = 0;
};

}  // namespace engine
