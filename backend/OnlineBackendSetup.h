#pragma once
// Puts the online backend in place for a client: with TARNBY_BACKEND_URL set (an "https://"
// address; TARNBY_BACKEND_CA names the PEM authority its certificate chains to, when it is not
// one the system trusts), the SDK talks to it and the player data store is the online one;
// without it the offline store stands in.

namespace backend {

// True when the online store was put in place.
bool UseOnlineBackendFromEnvironment();
// The template "Managers/PlayerDataController" with the online store on it.
void RegisterOnlineStoreTemplate();

}  // namespace backend
