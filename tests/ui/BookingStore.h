#pragma once
// A store without a backend that keeps the level bookings it was asked for.

#include <vector>

#include "platform/core/Task.h"
#include "seams/EmptyPlayerDataConroller.h"

class BookingStore : public EmptyPlayerDataConroller {
 public:
  std::vector<int> bookings;  // the multipliers, in order
  bool offersRating = false;
  engine::Task<void> LevelComplete(int multiplier) override {
    bookings.push_back(multiplier);
    return engine::CompletedTask();
  }
  bool CanShowGameRateWindow() override { return offersRating; }
};
