/*
 * Answers role questions from the command line, the engine's batch flag and an identity's two
 * network flags, without touching the stored process role.
 */
#include "foundations/Role.h"

#include "foundations/CommandLineArgs.h"
#include "platform/core/Application.h"
#include "platform/net/NetworkIdentity.h"

bool Role::StartedAsDedicatedServer() {
  const CommandLineArgs* args = CommandLineArgs::Instanse();
  return args->HasSwitch("-batchmode") || args->HasSwitch("-server");
}

bool Role::IsHeadless() { return engine::Application::isBatchMode(); }

// A null identity and one with both flags off give the same answer, Unspawned.
Role::Peer Role::Of(const engine::NetworkIdentity* identity) {
  if (identity == nullptr) return Peer::Unspawned;
  const bool server = identity->isServer();
  const bool client = identity->isClient();
  if (server) return client ? Peer::Host : Peer::ServerOnly;
  return client ? Peer::ClientOnly : Peer::Unspawned;
}
