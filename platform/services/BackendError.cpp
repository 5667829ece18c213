/*
 * Gives backend errors their printable form: one table maps known codes to names, and both the
 * building of an error and its log line draw on it, so the two agree on spelling.
 */
#include "platform/services/BackendError.h"

#include <map>

namespace engine {

std::string BackendErrorName(int code) {
  using C = BackendErrorCode;
  // Built once, on the first call, and only read afterwards. A code without a row here still
  // prints, but only by number.
  static const std::map<int, std::string> kNames = {
      {C::ConnectionError, "ConnectionError"},
      {C::InvalidRequest, "InvalidRequest"},
      {C::AccountNotFound, "AccountNotFound"},
      {C::AccountBanned, "AccountBanned"},
      {C::NotAuthenticated, "NotAuthenticated"},
      {C::InvalidSessionTicket, "InvalidSessionTicket"},
      {C::InvalidDeveloperKey, "InvalidDeveloperKey"},
      {C::InvalidTitleId, "InvalidTitleId"},
      {C::ItemNotFound, "ItemNotFound"},
      {C::StoreNotFound, "StoreNotFound"},
      {C::WrongPrice, "WrongPrice"},
      {C::InsufficientFunds, "InsufficientFunds"},
      {C::ContainerNotOwned, "ContainerNotOwned"},
      {C::CurrencyNotFound, "CurrencyNotFound"},
      {C::StatisticNotFound, "StatisticNotFound"},
      {C::CloudFunctionNotFound, "CloudFunctionNotFound"},
      {C::CloudRevisionNotFound, "CloudRevisionNotFound"},
      {C::ProfaneDisplayName, "ProfaneDisplayName"},
      {C::NameNotAvailable, "NameNotAvailable"},
      {C::InvalidDisplayName, "InvalidDisplayName"},
      {C::RequestTooLarge, "RequestTooLarge"},
      {C::AccountDeleted, "AccountDeleted"},
      {C::ServiceUnavailable, "ServiceUnavailable"},
      {C::InternalError, "InternalError"},
  };
  auto it = kNames.find(code);
  // An unknown code keeps its number: 1500 gives "Error1500".
  return it != kNames.end() ? it->second : "Error" + std::to_string(code);
}

std::string BackendError::Report() const {
  // A name already in the error wins over the table's. Code 2 with no name and the message "timed
  // out" gives "ConnectionError (2): timed out".
  std::string report = (name.empty() ? BackendErrorName(code) : name) + " (" + std::to_string(code) + ")";
  if (!message.empty()) report += ": " + message;
  return report;
}

BackendError BackendError::Make(int code, std::string message) {
  // The status stays 0, so a caller that did get an HTTP answer has to set it afterwards.
  return BackendError{.code = code, .name = BackendErrorName(code), .message = std::move(message), .httpStatus = 0};
}

}  // namespace engine
