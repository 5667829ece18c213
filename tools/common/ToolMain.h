#pragma once
// What the stand-in programs under tools/ share in their main: numeric options, the usage line,
// and a stop asked for by SIGINT or SIGTERM, which their loops poll.

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace tools {

// A whole number from 0, the whole text; false for anything else.
inline bool ParseNumber(const char* text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

// Prints "<program>: <why>" and the usage lines; the exit code of a bad command line.
inline int Usage(const char* program, const char* usage, const char* why) {
  std::fprintf(stderr, "%s: %s\nusage: %s\n", program, why, usage);
  return 2;
}

namespace detail {
inline volatile std::sig_atomic_t stopRequested = 0;
extern "C" inline void OnStopSignal(int) { stopRequested = 1; }
}  // namespace detail

inline void StopOnSignals() {
  std::signal(SIGINT, detail::OnStopSignal);
  std::signal(SIGTERM, detail::OnStopSignal);
}
inline bool StopRequested() { return detail::stopRequested != 0; }

}  // namespace tools
