#pragma once
// The connect panel of development scenes: host a game, or join a host at a typed address.
// Shown only while the developer switch (Performance::DeveloperGUI) is on: otherwise it hides
// its object when it starts and its buttons do nothing.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkManager.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

class NetHud : public engine::Component {
 public:
  static constexpr const char* kIpPreference = "ip";  // the last address typed into the panel
  static constexpr const char* kLoopbackName = "localhost";

  int port = 7777;
  engine::Ref<engine::InputField> ipText;
  engine::Ref<engine::Text> myIpText;  // kept for the scene's label; the panel writes nothing to it
  // The manager the panel drives; unset, the scene's network manager.
  engine::Ref<engine::NetworkManager> manager;

  // The panel's buttons.
  void SetupAndStartHost();
  // Joins the typed address; when the start fails, the address field reads "Localhost".
  void SetupAndStartClient();
  // The typed address becomes the manager's, and is remembered; an empty one means this machine.
  void SetIP();
  void Disconnect();
  void Close();

  void Start() override;

 private:
  engine::NetworkManager* Manager();
  // The switch is on (and the manager is there); otherwise false, with a line.
  bool Ready(const char* action, bool needsManager = true);
  // The panel's port as the manager takes it; false, with a line, outside 0..65535.
  bool ApplyPort();
};
