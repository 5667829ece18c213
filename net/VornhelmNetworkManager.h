#pragma once
// The game's network manager, one in every level scene with a child camera and listener that
// show the scene while it loads. When the level starts it picks this peer's role: dedicated
// server, host of a local game, or client of the match matchmaking found. A client that loses
// focus while paused drops its connection and, back in focus, rejoins the same match through
// matchmaking; when its connection closes it goes back to the home base.
//
// What it needs from the layers above comes through the hooks below: the dedicated server's
// bootstrap writes DedicatedServer before it loads the level, the scene loader fills in
// SceneRoutes, matchmaking fills in Rejoin, the adverts fill in IsAdvertisementShowing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "content/MapsConfig.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/net/NetworkManager.h"
#include "seams/OneButtonDialog.h"

namespace engine {
class AudioListener;
class Camera;
}  // namespace engine

class VornhelmNetworkManager : public engine::NetworkManager {
 public:
  // Where a match server listens.
  struct MatchServerAddress {
    std::string Host;
    std::uint16_t Port = 0;
    friend bool operator==(const MatchServerAddress&, const MatchServerAddress&) = default;
  };

  // What the dedicated server's bootstrap knows at start-up (whether this process is the
  // dedicated server is Role's question).
  struct DedicatedServerStart {
    std::uint16_t UNetPort = 10000;  // the game port
    bool RestartRoomIfZeroPlayers = false;
    // The match's players: the server's connections (its ENet host keeps a few slots more).
    int MaxPlayers = 4;
    // Called when the game port cannot be taken; the bootstrap ends the match.
    std::function<void()> CannotListen;
  };

  // The scene loader, as the manager calls it.
  class SceneLoader {
   public:
    virtual ~SceneLoader() = default;
    virtual void Load(const MapsConfig::LevelInfo& level) = 0;
    virtual void LoadBase() = 0;
  };

  // A rejoin's outcome, as the manager needs it.
  struct RejoinReply {
    bool Success = false;
    std::string State;  // the reply's result flags by name
    MatchServerAddress Address;
    MapsConfig::LevelInfo Level;
  };

  // Matchmaking's side of a rejoin, over the connection info it stored for this match.
  class MatchRejoin {
   public:
    virtual ~MatchRejoin() = default;
    // The connection info of a matchmaking game is stored (none for an offline game).
    virtual bool HasClientSideInfo() const = 0;
    // Rejoins the stored match by its public id; a successful reply becomes the stored info.
    // Never faults: an unreadable id or a failed request is a reply without success.
    virtual engine::Task<RejoinReply> JoinStoredMatch() = 0;
    virtual void ClearClientSideInfo() = 0;
  };

  static DedicatedServerStart DedicatedServer;
  static inline SceneLoader* SceneRoutes = nullptr;
  static inline MatchRejoin* Rejoin = nullptr;
  // Whether a rewarded video is on screen now; none when unset.
  static inline std::function<bool()> IsAdvertisementShowing;

  // The match server to join: set by a matchmaking start and by a successful rejoin, cleared
  // when a mission card starts its level; none for an offline or hosted game.
  static std::optional<MatchServerAddress> MatchAddress;

  // Set in the scene: without a match address this peer hosts the game itself.
  bool LocalGame = false;
  // Copied from the bootstrap when the dedicated server starts.
  bool RestartRoomIfZeroPlayers = false;
  // Run as a server even without the dedicated server (a scene server); set when the dedicated
  // server starts.
  bool Server = false;

  // Closes the connection of the scene's manager, if there is one.
  static void Close();
  // Stops the client and the host (errors ignored), turns camera and listener back on and
  // disables the manager.
  void CloseConnect();
  // The level's units have loaded: its own cameras take over.
  void DisableCamera();
  // Shows the connection-loss window and rejoins the match through matchmaking; on failure
  // ends on the first scene.
  engine::Task<void> TryReconnect();

  engine::Camera* camera() const { return _camera.get(); }
  engine::AudioListener* listener() const { return _listener.get(); }
  OneButtonDialog* messageBox() const { return _messageBox.get(); }

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;

 protected:
  void OnClientConnect(engine::NetworkConnection& connection) override;
  void OnClientDisconnect(engine::NetworkConnection& connection) override;
  void OnServerDisconnect(engine::NetworkConnection& connection) override;

 private:
  void CheckFocusPause();
  engine::Task<void> Reconnect();
  void SetCameraAndListener(bool on);
  // A dedicated server's limits on connections that are not (yet) verified players.
  void GuardSlots();

  engine::Ref<engine::Camera> _camera;
  engine::Ref<engine::AudioListener> _listener;
  engine::Ref<OneButtonDialog> _messageBox;
  bool _pause = false;
  bool _focus = true;
  bool _isAdvertisementsShowing = false;
  bool _reconnecting = false;
};
