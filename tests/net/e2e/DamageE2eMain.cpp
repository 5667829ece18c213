// The two processes of the damage end-to-end test, on ENet over 127.0.0.1.
//   damage_e2e server <assets>: spawns one unit and each player's match record; prints the kill
//     credit once the unit died. Runs until SIGTERM (or 60 s).
//   damage_e2e client <port>: sends one killing hit with a forged attacker id once it has its
//     player and the unit, and says when its copy of the unit is dead; runs until SIGTERM (or 30 s).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "match/ClientAvatar.h"
#include "net/NetworkCommands.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/UnitTypeManager.h"

namespace {

// A signal handler may do very little, so it only asks the engine to quit. The main loop then ends
// and main stops the network in the normal way. C linkage matches what std::signal expects.
extern "C" void OnQuitSignal(int) { engine::Engine::QuitFromSignal(); }

// Flushes after each line because stdout is fully buffered when it goes to a pipe, and a process
// waiting for a line would not see it until this one ended.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct Templates {
  engine::GameObject* player = nullptr;
  engine::GameObject* unit = nullptr;
  engine::GameObject* record = nullptr;
};

// Both processes build their objects here, so that components come in the same order on each side.
// Network messages address a component by its index, so the lists must not differ between server
// and client.
Templates MakeTemplates() {
  Templates t;
  t.player = engine::GameObject::CreateTemplate("Player");
  t.player->AddComponent<engine::NetworkIdentity>();
  t.player->AddComponent<NetworkCommands>();
  t.unit = engine::GameObject::CreateTemplate("Unit");
  t.unit->AddComponent<engine::NetworkIdentity>();
  t.unit->AddComponent<unittest::PlainHitPoints>();
  t.unit->AddComponent<unittest::TestUnit>();
  t.unit->AddComponent<Damageable>();
  t.unit->AddComponent<unittest::TestUnitState>();
  t.record = engine::GameObject::CreateTemplate("Record");
  t.record->AddComponent<engine::NetworkIdentity>();
  t.record->AddComponent<ClientAvatar>();
  return t;
}

class ServerDriver : public engine::Component {
 public:
  engine::NetworkManager* manager = nullptr;
  Templates templates;

  void Update() override {
    // Exit code 3 marks a server that was never told to stop; the client uses 1 for the same case.
    if (engine::Time::realtimeSinceStartup() > 60.0) engine::Application::Quit(3);
    for (NetworkCommands* player : NetworkCommands::All()) {
      // The first player that has been spawned gets the record, and a set _record makes the loop
      // skip the rest. A netId of 0 means the player is not on the network yet, so it is tried
      // again next frame.
      if (_record || player->netIdentity() == nullptr || player->netId() == 0) continue;
      // The record is spawned and tied to its player before the unit exists, so a client cannot
      // hit the unit before there is a record to credit.
      _record = Spawn(templates.record)->GetComponent<ClientAvatar>();
      _record->SetPlayerIdentity(player->netIdentity());
      _record->SetID("player-1");
      _unit = Spawn(templates.unit)->GetComponent<unittest::TestUnit>();
      _unit->SetUnitType(UnitTypeManager::GetUnitType("Runner"));
      _hitPoints = _unit->GetComponent<AbstractHitPoints>();
      _hitPoints->OnDead.Add(
          [](const DamageImpact& impact) { Say("server: unit died, attacker " + impact.AttackerID); });
      Say("server: unit and record ready");
    }
    // _hitPoints is set in the same pass as _record, so testing _record first also guards that
    // access. _reported keeps the line from being printed again each frame.
    if (_record && !_reported && !_hitPoints->IsAlive()) {
      _reported = true;
      Say(engine::Format("server: kills credited to {0}: {1}", _record->ID(), _record->KillingCount()));
    }
  }

 private:
  engine::NetworkIdentity* Spawn(engine::GameObject* tmpl) {
    // The copy is placed under the manager's object and then spawned. Callers use the returned
    // identity unchecked, so a template passed in must have a NetworkIdentity.
    engine::GameObject* made = engine::Instantiate(tmpl, manager->transform());
    manager->server()->Spawn(made);
    return made->GetComponent<engine::NetworkIdentity>();
  }
  engine::Ref<ClientAvatar> _record;
  engine::Ref<unittest::TestUnit> _unit;
  engine::Ref<AbstractHitPoints> _hitPoints;
  bool _reported = false;
};

// Searches each frame until both objects are there, sends the hit once, then only watches the
// unit.
class ClientDriver : public engine::Component {
 public:
  engine::NetworkManager* manager = nullptr;

  void Update() override {
    if (engine::Time::realtimeSinceStartup() > 30.0) engine::Application::Quit(1);
    if (manager->client() == nullptr) return;
    if (_sent) return WatchTheUnit();
    NetworkCommands* mine = nullptr;
    engine::NetworkIdentity* unit = nullptr;
    for (engine::NetworkIdentity* identity : manager->client()->objects()->All()) {
      // The player and the unit may arrive in either order and in different frames. Both are
      // looked up afresh each time, and nothing is sent until one pass finds the two.
      if (identity->isLocalPlayer()) mine = identity->GetComponent<NetworkCommands>();
      if (identity->GetComponent<unittest::TestUnit>() != nullptr) unit = identity;
    }
    if (mine == nullptr || unit == nullptr) return;
    DamageImpact impact;
    impact.DamageValue = 500.f;
    // The server's record has the id "player-1", so the credited id and count in its output show
    // whether this claimed id was believed.
    impact.AttackerID = "player-2";
    mine->SendImpactMessageFromClientToServer(unit, impact);
    _sent = true;
    _unit = unit;
    Say("client: hit sent");
  }

 private:
  // The server's verdict reaches this client as the unit's synchronised health.
  void WatchTheUnit() {
    auto* state = _unit ? _unit->GetComponent<unittest::TestUnitState>() : nullptr;
    // Stays silent while health is above 0, and also if the unit's object is gone, since state is
    // then null; a missing unit does not count as a dead one.
    if (_seenDead || state == nullptr || state->health() > 0) return;
    _seenDead = true;
    Say("client: unit dead on this client");
  }
  bool _sent = false;
  bool _seenDead = false;
  engine::Ref<engine::NetworkIdentity> _unit;
};

}  // namespace

int main(int argc, char** argv) {
  // Each failure has its own exit code: 4 for missing arguments, 2 for a server that did not
  // start, 5 for a client that did not.
  if (argc < 3) return 4;
  std::signal(SIGTERM, OnQuitSignal);
  std::signal(SIGINT, OnQuitSignal);
  std::string mode = argv[1];
  engine::Engine engine;
  unittest::RegisterTestKind();
  Templates templates = MakeTemplates();
  engine::GameObject* root = engine::GameObject::Create(mode);
  auto* manager = root->AddComponent<engine::NetworkManager>();
  manager->playerTemplate = templates.player;
  // Set for both modes, because the client needs the same templates to build its copies of what
  // the server spawns.
  manager->spawnTemplates = {templates.unit, templates.record};
  int code = 0;
  // Any first argument other than "server" selects the client.
  if (mode == "server") {
    engine::Application::SetDataPath(argv[2]);
    UnitTypeManager::Init();
    auto* driver = root->AddComponent<ServerDriver>();
    driver->manager = manager;
    driver->templates = templates;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real number is
    // known only after StartServer, and the line printed below passes it on for the client's
    // command line.
    manager->networkPort = 0;
    if (!manager->StartServer()) return 2;
    engine::Application::SetTargetFrameRate(30);
    Say(engine::Format("server: listening on port {0}", manager->server()->port()));
    code = engine.Run();
    manager->StopServer();
  } else {
    root->AddComponent<ClientDriver>()->manager = manager;
    manager->networkAddress = "127.0.0.1";
    // Text that is not a number becomes 0, and larger values wrap to 16 bits: 70000 would give
    // 4464.
    manager->networkPort = static_cast<std::uint16_t>(std::atoi(argv[2]));
    if (manager->StartClient() == nullptr) return 5;
    code = engine.Run();
    manager->StopClient();
  }
  return code;
}
