#pragma once
// Records that cross the launcher link, and the host manager's answer type.

#include <cstdint>
#include <string>

#include "matchmaking/OrderedJson.h"
#include "platform/core/Json.h"

// What the launcher knows of an admitted player; on a client, the credentials matchmaking
// handed out.
struct GameClientInfo {
  std::string AccessKey;  // a GUID in its 36-character text form
  std::string ClientID;   // the player's backend id
  TARNBY_JSON_FIELDS(GameClientInfo, AccessKey, ClientID)
  MATCHMAKING_ORDERED_JSON(GameClientInfo, AccessKey, ClientID)
  friend bool operator==(const GameClientInfo&, const GameClientInfo&) = default;
};

// Where a match server listens.
struct MatchAddress {
  std::string Host;
  std::uint16_t Port = 0;
  TARNBY_JSON_FIELDS(MatchAddress, Host, Port)
  MATCHMAKING_ORDERED_JSON(MatchAddress, Host, Port)
  friend bool operator==(const MatchAddress&, const MatchAddress&) = default;
};

// The host manager's answer to a match creation.
struct CreateMatchResponce {
  enum Result : std::int32_t {
    Success = 2,
    ServersLimitExhausted = 4,
  };

  MatchAddress Address;
  std::int32_t MessageResult = 0;  // Result flags

  bool IsSuccess() const { return (MessageResult & Success) != 0; }
  bool HasError() const { return !IsSuccess(); }
  static CreateMatchResponce Error(std::int32_t result) { return {.Address = {}, .MessageResult = result}; }
};
