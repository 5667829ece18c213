#pragma once
// What the screen shows, as text for failure messages and the bot's reports: every root canvas
// of the loaded scenes, the window manager's (with its windows and boxes) first, each with its
// controls (name, active, text, interactable).

#include <string>

namespace WindowDump {

std::string Screen();

}  // namespace WindowDump
