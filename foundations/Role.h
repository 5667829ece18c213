#pragma once
// The role of this process and of a networked object on it: the one place every folder asks
// whether it runs as the dedicated server, a scene's server, a host or a client.
//
//   if (Role::IsDedicatedServer()) ...          // the launcher's headless match server
//   if (Role::IsServerOnly()) ...               // this process serves and nobody plays in it
//   if (Role::IsServerOnly(netIdentity())) ...  // this object's server side, with no client beside it
//
// The process starts as a client; the dedicated server's bootstrap and a level's network
// manager flagged to serve change that once, at start-up. Main thread only.

namespace engine {
class NetworkIdentity;
}

class Role {
 public:
  Role() = delete;

  enum class Process {
    Client,           // the player's game (also while it hosts a local game), a bot
    SceneServer,      // a level's network manager flagged in its scene to serve
    DedicatedServer,  // the headless match server a launcher started
  };

  // What one networked object is on this peer.
  enum class Peer {
    Unspawned,   // not spawned here (or no object)
    ServerOnly,  // the server's object on a peer without a client
    Host,        // server and client in one
    ClientOnly,  // a client's copy of the server's object
  };

  // "-batchmode" or "-server" on the command line: the process is to be the dedicated server.
  static bool StartedAsDedicatedServer();

  static Process process() { return _process; }
  static void SetProcess(Process process) { _process = process; }
  // Back to the client a process starts as.
  static void Reset() { _process = Process::Client; }

  static bool IsDedicatedServer() { return _process == Process::DedicatedServer; }
  // The dedicated server or a scene's server: nothing only a player needs is made here.
  static bool IsServerOnly() { return _process != Process::Client; }
  // Nobody at a screen: the engine runs in batch mode (the dedicated server, a bot, a bench).
  static bool IsHeadless();

  static Peer Of(const engine::NetworkIdentity* identity);
  static bool IsServerOnly(const engine::NetworkIdentity* identity) { return Of(identity) == Peer::ServerOnly; }
  static bool IsHost(const engine::NetworkIdentity* identity) { return Of(identity) == Peer::Host; }
  static bool IsClientOnly(const engine::NetworkIdentity* identity) { return Of(identity) == Peer::ClientOnly; }

 private:
  static inline Process _process = Process::Client;
};
