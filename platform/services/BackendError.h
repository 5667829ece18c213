#pragma once
// The online backend's error model: every call completes with its result or with an error that
// has a numeric code and a printable report. Code 2 means the request never got an answer (no
// connection, a cut-off reply, the whole-request deadline passed); every other code is a refusal
// by the backend and repeating the same request gets the same answer.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

// The codes callers react to by number; any other code is a refusal known by its name.
struct BackendErrorCode {
  static constexpr int ConnectionError = 2;
  static constexpr int InvalidRequest = 1000;
  static constexpr int AccountNotFound = 1001;
  static constexpr int AccountBanned = 1002;
  static constexpr int NotAuthenticated = 1010;
  static constexpr int InvalidSessionTicket = 1011;
  static constexpr int InvalidDeveloperKey = 1012;
  static constexpr int InvalidTitleId = 1013;
  static constexpr int ItemNotFound = 1020;
  static constexpr int StoreNotFound = 1021;
  static constexpr int WrongPrice = 1022;
  static constexpr int InsufficientFunds = 1023;
  static constexpr int ContainerNotOwned = 1024;
  static constexpr int CurrencyNotFound = 1025;
  static constexpr int StatisticNotFound = 1026;
  static constexpr int CloudFunctionNotFound = 1030;
  static constexpr int CloudRevisionNotFound = 1031;
  static constexpr int ProfaneDisplayName = 1234;
  static constexpr int NameNotAvailable = 1235;
  static constexpr int InvalidDisplayName = 1236;
  static constexpr int RequestTooLarge = 1300;
  static constexpr int AccountDeleted = 1322;
  static constexpr int ServiceUnavailable = 1400;
  static constexpr int InternalError = 1401;
};

// The printable name of a code ("ConnectionError", "AccountBanned", ...); "Error<code>" for a
// code this side does not know (the backend's own name, when it sent one, is in BackendError).
std::string BackendErrorName(int code);

struct BackendError {
  int code = BackendErrorCode::ConnectionError;
  std::string name;     // as the backend spells it; BackendErrorName(code) when it sent none
  std::string message;  // human-readable detail, never a secret
  int httpStatus = 0;   // 0 when no answer arrived

  bool IsConnectionError() const { return code == BackendErrorCode::ConnectionError; }
  // One line for a log: "<name> (<code>): <message>".
  std::string Report() const;

  static BackendError Make(int code, std::string message);
};

// The result of one call: the value, or the error.
template <class T>
class BackendResult {
 public:
  BackendResult(T value) : _value(std::move(value)) {}             // NOLINT: a success
  BackendResult(BackendError error) : _error(std::move(error)) {}  // NOLINT: a failure
  bool ok() const { return !_error.has_value(); }
  const std::optional<T>& value() const { return _value; }
  std::optional<T>& value() { return _value; }
  const std::optional<BackendError>& error() const { return _error; }
  // The value; std::logic_error when the call failed.
  const T& operator*() const {
    if (!_value) throw std::logic_error("BackendResult read without a value: " + _error->Report());
    return *_value;
  }
  const T* operator->() const { return &**this; }

 private:
  std::optional<T> _value;
  std::optional<BackendError> _error;
};

}  // namespace engine
