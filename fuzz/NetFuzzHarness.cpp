/*
 * Plays one fuzz input as a packet between a raw loopback transport and a NetworkManager, then
 * tests whether the manager's side still works. FuzzNetworkInput hands the bytes to a Harness that
 * lives across inputs, and Run picks the side to attack. Either attack lets the peers connect,
 * sends the packet, steps the engine by hand and ends with a check that traps on failure.
 * FuzzPlayer is the player object on both sides, so its sync table and calls are what packets can
 * address.
 */
#include "fuzz/NetFuzzHarness.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkMessages.h"

namespace {

// A player object with a value of every wire form, and calls with every argument kind.
class FuzzPlayer : public engine::NetworkBehaviour {
 public:
  struct SyncState {
    int health = 100;
    bool flag = false;
    float speed = 0.f;
    std::string name;
    engine::Vector3 position{0.f};
    engine::Quaternion rotation{1.f, 0.f, 0.f, 0.f};
    engine::NetworkIdentityRef target;
    int mode = 0;
    std::uint16_t small = 0;
    std::uint8_t tiny = 0;
  };
  // AttackClient needs no separate description of this state: PlayerSpawn serializes a real
  // FuzzPlayer, so a field added here also reaches the spawn message.
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::health>(), engine::Sync<&SyncState::flag>(), engine::Sync<&SyncState::speed>(),
      engine::Sync<&SyncState::name>(), engine::Sync<&SyncState::position>(), engine::Sync<&SyncState::rotation>(),
      engine::Sync<&SyncState::target>(), engine::Sync<&SyncState::mode, engine::SyncWire::Int32>(),
      engine::Sync<&SyncState::small>(), engine::Sync<&SyncState::tiny>());

  int health() const { return _sync.health; }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  // The target of the honest command in AttackServer, which then reads the result back through
  // health().
  void ServerSetHealth(int value) { SetSyncVar(_sync.health, value); }
  void ServerEverything(bool flag, float speed, std::string name, engine::Vector3 at, engine::Quaternion turn,
                        engine::NetworkIdentity* target, std::uint16_t small, std::uint8_t tiny) {
    SetSyncVar(_sync.flag, flag);
    SetSyncVar(_sync.speed, speed);
    SetSyncVar(_sync.name, std::move(name));
    SetSyncVar(_sync.position, at);
    SetSyncVar(_sync.rotation, turn);
    SetSyncVar(_sync.target, engine::NetworkIdentityRef(target));
    SetSyncVar(_sync.small, small);
    SetSyncVar(_sync.tiny, tiny);
  }
  // The client calls have empty bodies: they give packets a float, a string and an object
  // reference to decode, and change no state.
  void ClientHit(float, std::string) {}
  void ClientTarget(engine::NetworkIdentityRef) {}

  SyncState _sync;
  // AttackServer hashes this same string to address the command, so a rename has to be made in
  // both places.
  static inline const engine::Command<&FuzzPlayer::ServerSetHealth> kCmdSetHealth{"CmdSetHealth"};
  static inline const engine::Command<&FuzzPlayer::ServerEverything> kCmdEverything{"CmdEverything"};
  static inline const engine::ClientRpc<&FuzzPlayer::ClientHit> kRpcHit{"RpcHit"};
  static inline const engine::TargetRpc<&FuzzPlayer::ClientTarget> kTargetPoint{"TargetPoint"};
};

class Harness {
 public:
  // With a manual clock, engine time moves only in Step, so a replay does not depend on how fast
  // the machine runs.
  Harness() : _engine(std::make_unique<engine::ManualClock>()) {
    engine::Debug::SetConsoleOutput(false);
    _template = engine::GameObject::CreateTemplate("FuzzPlayer");
    _template->AddComponent<engine::NetworkIdentity>();
    _template->AddComponent<FuzzPlayer>();
  }

  void Run(const std::uint8_t* data, std::size_t size) {
    // The selector byte must exist before it is read. A single byte is still a valid input and
    // sends an empty packet; the bytes 3, 16, 32 send 16, 32 to the client, as 3 is odd.
    if (size == 0) return;
    std::vector<std::uint8_t> packet(data + 1, data + size);
    if (data[0] % 2 == 0)
      AttackServer(packet);
    else
      AttackClient(packet);
  }

 private:
  void Step() {
    _engine.manualClock()->Advance(1.0 / 60.0);
    _engine.Step();
  }

  // Port 0 is a placeholder on both sides: AttackServer reads the real port back from the started
  // server, and AttackClient overwrites it with the raw server's. The factory captures the network
  // by value, so its shared ownership lasts as long as the factory does.
  engine::NetworkManager* MakeManager(const char* name, const std::shared_ptr<engine::LoopbackNetwork>& network) {
    engine::GameObject* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = _template;
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [network] { return network->CreateTransport(); };
    return manager;
  }

  static void Poll(engine::Transport& transport, std::vector<engine::TransportEvent>& events) {
    transport.Flush();
    transport.Poll(events);
  }

  // A raw client sends the packet to a real server; then an honest command must still work.
  void AttackServer(const std::vector<std::uint8_t>& packet) {
    auto network = engine::LoopbackNetwork::Create();
    engine::NetworkManager* server = MakeManager("server", network);
    // A failed setup traps too, so an input cannot pass without having reached the server.
    if (!server->StartServer()) __builtin_trap();
    auto raw = network->CreateTransport();
    raw->StartClient("127.0.0.1", server->server()->port());
    std::vector<engine::TransportEvent> events;
    // These rounds let the connection and the player's spawn complete before the packet goes out;
    // each one serves the raw side first, then runs one engine frame.
    for (int i = 0; i < 3; ++i) {
      Poll(*raw, events);
      Step();
    }
    raw->Send(0, engine::Channel::Reliable, packet);
    for (int i = 0; i < 2; ++i) {
      Poll(*raw, events);
      Step();
    }
    // The raw client's player is the first object the fresh server spawned.
    engine::NetworkWriter args;
    // The value must differ from the starting health of 100, otherwise the final check would pass
    // even if the command never ran.
    args.WritePackedUInt32(4321);
    engine::NetworkWriter payload;
    // The command goes out after the fuzz packet on the same reliable channel. If the packet
    // itself changed the health, this later call still decides the final value.
    payload.WritePackedUInt32(engine::CallHash("CmdSetHealth"));
    payload.WritePackedUInt32(1);
    payload.WritePackedUInt32(0);
    payload.WriteBytes(args.data());
    std::vector<std::uint8_t> honest;
    engine::AppendMessage(honest, engine::MessageType::Command, payload.data());
    raw->Send(0, engine::Channel::Reliable, honest);
    for (int i = 0; i < 2; ++i) {
      Poll(*raw, events);
      Step();
    }
    // A server that has shut down counts as a failure, just like a missing player or a wrong
    // health value.
    engine::NetworkIdentity* player = server->server() != nullptr ? server->server()->FindLocalObject(1) : nullptr;
    if (player == nullptr || player->GetComponent<FuzzPlayer>()->health() != 4321) __builtin_trap();
    raw.reset();
    engine::DestroyImmediate(server->gameObject());
  }

  // A raw server spawns the client's player, then sends the packet; the client must still be
  // connected afterwards.
  void AttackClient(const std::vector<std::uint8_t>& packet) {
    auto network = engine::LoopbackNetwork::Create();
    auto raw = network->CreateTransport();
    raw->StartServer(0, 4);
    engine::NetworkManager* client = MakeManager("client", network);
    client->networkPort = raw->port();
    if (client->StartClient() == nullptr) __builtin_trap();
    std::vector<engine::TransportEvent> events;
    for (int i = 0; i < 3; ++i) {
      Poll(*raw, events);
      Step();
    }
    // The id is known only from the Connected event gathered during the rounds above, and both
    // sends below need it.
    int connection = 0;
    for (const auto& event : events) {
      if (event.type == engine::TransportEvent::Type::Connected) connection = event.connection;
    }
    // The spawn is sent first on the reliable channel, so the client has a player object for the
    // packet to address.
    raw->Send(connection, engine::Channel::Reliable, PlayerSpawn());
    raw->Send(connection, engine::Channel::Reliable, packet);
    for (int i = 0; i < 3; ++i) {
      Poll(*raw, events);
      Step();
    }
    if (client->client() == nullptr || !client->client()->isConnected()) __builtin_trap();
    raw.reset();
    engine::DestroyImmediate(client->gameObject());
    Step();
  }

  // Builds the spawn message by hand, in the order the client reads it. The state comes from a
  // temporary instance, which can be destroyed at once because its bytes are already in the
  // writer.
  std::vector<std::uint8_t> PlayerSpawn() {
    engine::NetworkWriter state;
    engine::GameObject* source = engine::Instantiate(_template);
    source->GetComponent<FuzzPlayer>()->OnSerialize(state, true);
    engine::DestroyImmediate(source);
    engine::NetworkWriter w;
    w.WritePackedUInt32(1);
    // The id is taken from the same template that MakeManager gives the client, which lets the
    // client match the spawn to it.
    w.WritePackedUInt32(engine::NetworkManager::AssetIdOf(*_template));
    w.WriteVector3({});
    w.WriteQuaternion(engine::Quaternion(1.f, 0.f, 0.f, 0.f));
    w.WriteByte(0x3);
    w.WritePackedUInt32(1);
    w.WritePackedUInt32(1);
    // The length has to precede the state bytes and equal their exact count, so it is taken from
    // the finished writer.
    w.WritePackedUInt32(static_cast<std::uint32_t>(state.size()));
    w.WriteBytes(state.data());
    std::vector<std::uint8_t> message;
    engine::AppendMessage(message, engine::MessageType::ObjectSpawn, w.data());
    return message;
  }

  // Declared before the template pointer and built before the constructor body runs, since
  // creating the template needs a live engine.
  engine::Engine _engine;
  engine::GameObject* _template = nullptr;
};

}  // namespace

// The result is 0 for every input; a failed check shows up as a trap, not as a return value.
int FuzzNetworkInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;  // one engine for the whole process
  harness.Run(data, size);
  return 0;
}
