#pragma once
// The player's premium status, derived by the player data store from two expiry times.

enum class PremiumStatus { NoStatus = 0, Silver = 1, Gold = 2 };

// The status as analytics events name it.
inline const char* PremiumStatusName(PremiumStatus status) {
  switch (status) {
    case PremiumStatus::Gold:
      return "Gold";
    case PremiumStatus::Silver:
      return "Silver";
    case PremiumStatus::NoStatus:
      break;
  }
  return "NoStatus";
}
