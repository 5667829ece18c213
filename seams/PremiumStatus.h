#pragma once
// The player's premium status, derived by the player data store from two expiry times.

enum class PremiumStatus { NoStatus = 0, Silver = 1, Gold = 2 };
