#pragma once
// The experience controller of the running game: besides the experience record and the
// mission-completed event of its base, it keeps on the dedicated server the experience each
// connected player earned by kills and not yet sent. Players are keyed by the backend id the
// server verified for their connection, never by an id a client named. The list follows the
// connected avatars once a second.
//
// Nothing sends the pending experience on its own: the match records count the same kills and
// grant them with the match's end, so a flush on top would book each kill twice.

#include <string>
#include <vector>

#include "platform/core/Task.h"
#include "seams/RPGController.h"

class ExperienceController : public RPGController {
 public:
  // Pending experience of one player.
  class PlayerDataItem {
   public:
    explicit PlayerDataItem(std::string id) : playerID(std::move(id)) {}
    std::string playerID;
    int PendingXP() const { return _pendingXP; }
    void AddXP(int value);
    // Hands the pending experience to the reward sender; nothing when there is none.
    void SendDataToPlayfab();

   private:
    int _pendingXP = 0;
  };

  static constexpr float kUpdateTime = 1.f;

  // The controller when it is this kind, else null.
  static ExperienceController* Current();
  // Fills the component units' kill-experience hook with this controller's AddXP.
  static void RegisterExperienceCredit();

  void Awake() override;
  void Start() override;
  void Update() override;

  // Server: a kill's experience for the player with that verified id. A player the tick has
  // not seen yet gets nothing.
  void AddXP(const std::string& playerID, int count);
  void SendAllPlayersXPDataToPlayfab();
  void UpdatePlayerData();
  void UpdatePlayerDataOnClient() {}
  void UpdatePlayersDataOnServer();

  const std::vector<PlayerDataItem>& playersData() const { return _playersData; }
  bool isInitialized() const { return _isInitialized; }
  // True on the dedicated server, and wherever a reward sender exists (a client's after login).
  static bool isServer();

 private:
  engine::Task<void> RefreshWhenAuthenticated();

  std::vector<PlayerDataItem> _playersData;
  bool _isInitialized = false;
  bool _isInstance = false;
  float _time = 0.f;
  float _updateTime = kUpdateTime;
};
