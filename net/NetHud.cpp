/*
 * Drives a developer panel that starts, joins and stops a network session from button presses.
 * Each button passes Ready first, which checks the switch and, where asked, resolves the manager,
 * so the code after it uses manager without a null check. The two start buttons also run
 * ApplyPort, since the port must be on the manager before it starts.
 */
#include "net/NetHud.h"

#include <exception>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "seams/Performance.h"

engine::NetworkManager* NetHud::Manager() {
  // A reference set beforehand wins; the scene is searched only while it is empty.
  if (!manager) manager = engine::FindObjectOfType<engine::NetworkManager>();
  return manager.get();
}

void NetHud::Start() {
  if (!Performance::DeveloperGUI) {
    gameObject()->SetActive(false);
    return;
  }
  engine::NetworkManager* network = Manager();
  if (ipText)
    ipText->SetText(engine::PlayerPrefs::GetString(kIpPreference, network != nullptr ? network->networkAddress : ""));
}

bool NetHud::Ready(const char* action, bool needsManager) {
  if (!Performance::DeveloperGUI) {
    engine::Debug::LogWarning(engine::Format("NetHud: {0} ignored, the developer switch is off", action), this);
    return false;
  }
  if (needsManager && Manager() == nullptr) {
    engine::Debug::LogError(engine::Format("NetHud: {0} needs a network manager in the scene", action), this);
    return false;
  }
  return true;
}

bool NetHud::ApplyPort() {
  if (port < 0 || port > 65535) {
    engine::Debug::LogError(engine::Format("NetHud: port {0} is not a port", port), this);
    return false;
  }
  // The range check makes this cast lossless: 65536 would otherwise wrap to 0.
  manager->networkPort = static_cast<std::uint16_t>(port);
  return true;
}

void NetHud::SetupAndStartHost() {
  if (!Ready("SetupAndStartHost") || !ApplyPort()) return;
  manager->StartHost();
}

void NetHud::SetupAndStartClient() {
  if (!Ready("SetupAndStartClient") || !ApplyPort()) return;
  // Must come before StartClient, which would otherwise use the previous address.
  SetIP();
  bool started = false;
  // A throw counts as a failed start: started stays false and the field below still changes.
  try {
    started = manager->StartClient() != nullptr;
  } catch (const std::exception& error) {
    engine::Debug::LogException(error, this);
  }
  if (!started && ipText) ipText->SetText("Localhost");
}

void NetHud::SetIP() {
  if (!Ready("SetIP")) return;
  std::string typed = ipText ? ipText->text() : std::string();
  manager->networkAddress = typed.empty() ? kLoopbackName : typed;
  // Stores the raw text, so an empty field is remembered as empty, not as the loopback name.
  engine::PlayerPrefs::SetString(kIpPreference, typed);
}

void NetHud::Disconnect() {
  if (!Ready("Disconnect")) return;
  if (manager->server() != nullptr) {
    manager->StopHost();
  } else {
    manager->StopClient();
  }
}

void NetHud::Close() {
  if (!Ready("Close", false)) return;
  engine::Application::Quit();
}
