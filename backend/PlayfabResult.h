#pragma once
// What every backend call answers: its result or an error with the backend's numeric code and
// a printable report. The codes the game reacts to are named here.

#include <optional>
#include <string>
#include <utility>

namespace backend {

// The request did not reach the backend or got no answer; the only code that is retried.
inline constexpr int kConnectionError = 2;
inline constexpr int kAccountBanned = 1002;
inline constexpr int kProfaneDisplayName = 1234;
inline constexpr int kAccountDeleted = 1322;

struct PlayfabError {
  int Error = 0;
  std::string ErrorName;     // the code's name, printable
  std::string ErrorMessage;  // the backend's own words
  std::string GenerateErrorReport() const { return ErrorName + " (" + std::to_string(Error) + "): " + ErrorMessage; }
};

template <class T>
struct PlayfabResult {
  std::optional<T> Result;
  std::optional<PlayfabError> Error;

  static PlayfabResult Ok(T value) { return {std::move(value), std::nullopt}; }
  static PlayfabResult Fail(PlayfabError error) { return {std::nullopt, std::move(error)}; }
};

}  // namespace backend
