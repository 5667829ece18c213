#pragma once
// A networked volume that reports when it fills and when it empties: the first player in raises
// the enter event and the last one out the exit event, counted apart on the server and on each
// client (which hears every player's moves from the server). The scene binds the events, for
// instance to an animator's bool.

#include "match/NetworkTrigger.h"
#include "platform/core/Event.h"

class AnimatorBoolTrigger : public NetworkTrigger {
 public:
  engine::Event<> ClientEventOnEnter;
  engine::Event<> ClientEventOnExit;
  engine::Event<> ServerEventOnEnter;
  engine::Event<> ServerEventOnExit;

  int EnteredUnitCountInClient() const { return _enteredUnitCountInClient; }
  int EnteredUnitCountInServer() const { return _enteredUnitCountInServer; }

 protected:
  void EnterServerHandler(engine::NetworkIdentity& player) override;
  void ExitServerHandler(engine::NetworkIdentity& player) override;
  void EnterClientHandler() override;
  void ExitClientHandler() override;

 private:
  // An exit with nobody inside changes nothing: a client that joined late hears exits of
  // entries it never saw, and a count below 0 would swallow the next entry's event.
  static void Enter(int& count, const engine::Event<>& onEnter);
  static void Exit(int& count, const engine::Event<>& onExit);

  int _enteredUnitCountInClient = 0;
  int _enteredUnitCountInServer = 0;
};
