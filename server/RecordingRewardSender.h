#pragma once
// The dedicated server's reward sender until grants go to the backend: it keeps what it was
// asked to grant, per player id, and logs one line per grant. What it refuses (no player id, an
// amount that grants nothing) is neither kept nor reported as sent.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Task.h"
#include "seams/RewardController.h"

class RecordingRewardSender : public RewardController {
 public:
  enum class Grant { Coins, Experience, Rating };
  struct Record {
    Grant what = Grant::Coins;
    int amount = 0;
    bool operator==(const Record&) const = default;
  };

  // Completes when the coins were kept; faulted when they were refused.
  engine::Task<void> PendingWaveAward(std::string player, int reward) override;
  void AddPlayerExperience(std::string player, int amount) override;
  void AddRating(std::string player, int rating) override;

  // What was kept for that player, in order; empty for a player never granted anything.
  const std::vector<Record>& GrantsOf(const std::string& player) const;
  // The sum kept for that player of one kind, held at the int range.
  int Total(const std::string& player, Grant what) const;
  const std::map<std::string, std::vector<Record>>& All() const { return _grants; }

  static std::string_view NameOf(Grant what);

 private:
  // Keeps and logs the grant; false (logged) when it is refused.
  bool Keep(std::string player, Grant what, int amount);

  std::map<std::string, std::vector<Record>> _grants;
};
