#pragma once
// The matchmaking service reads its records with their keys in declaration order; the
// engine's TARNBY_JSON_FIELDS writes keys sorted. This writes them in order, beside it.

#include <nlohmann/json.hpp>

#define MATCHMAKING_ORDERED_JSON(Type, ...)                                                   \
  friend void to_json(nlohmann::ordered_json& nlohmann_json_j, const Type& nlohmann_json_t) { \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                  \
  }
