#pragma once
// The bot follows the scene's tutorial as a player does: it reads the tutorial window, touches
// the middle of its highlighted hole through the UI event system, types its name into a field
// that the touch focused, and waits out the bubbles that end by themselves. The save-for goal a
// match leaves over the home base it closes first, as the tutorial waits behind it.

#include <functional>
#include <string>
#include <utility>

namespace botclient {

class BotTutorial {
 public:
  // `say` hears one line per bubble read and per touch.
  explicit BotTutorial(std::function<void(const std::string&)> say) : _say(std::move(say)) {}

  // Nothing left to follow in this scene: no tutorial runs, or its main branch is done.
  static bool Done();
  // One frame of the player named `name`; `now` in seconds of real time.
  void Follow(double now, const std::string& name);

 private:
  std::function<void(const std::string&)> _say;
  std::string _lastText;
  double _touchedAt = -1.0;
};

}  // namespace botclient
