/*
 * Tests names and keys against a fixed set of ASCII characters and percent-encodes keys for
 * addresses. IsSafeKey cuts the key at each '/' and holds every part to the rules of a single
 * name, with brackets allowed as well.
 */
#include "config/ConfigKeys.h"

#include <cstdio>

#include "platform/io/HttpClient.h"

namespace ConfigKeys {
namespace {
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}
}  // namespace

bool IsSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

bool IsSafeKey(std::string_view key) {
  if (key.empty()) return false;
  std::size_t start = 0;
  // The bound is inclusive so that a trailing slash is caught: for "a/" start becomes 2, the size,
  // the part is empty and the key is refused.
  while (start <= key.size()) {
    std::size_t slash = key.find('/', start);
    std::string_view part = key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      if (!IsNameChar(c) && c != '[' && c != ']') return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string EncodeForUrl(std::string_view key) { return engine::PercentEncode(key, "/"); }

}  // namespace ConfigKeys
