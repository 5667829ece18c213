/*
 * Reads the backend's address, authority and title from the environment, configures the SDK with
 * them, installs the client and registers the store template. The settings are written first, so
 * they are in place when the client is created.
 */
#include "backend/OnlineBackendSetup.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "backend/OnlinePlayfabController.h"
#include "backend/SdkBackendApi.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/services/Backend.h"

namespace backend {

void RegisterOnlineStoreTemplate() {
  engine::GameObject* store = engine::GameObject::CreateTemplate("[PlayfabController]");
  store->AddComponent<OnlinePlayfabController>();
  engine::Resources::RegisterObject("Managers/PlayerDataController", store);
}

bool UseOnlineBackendFromEnvironment() {
  const char* url = std::getenv("TARNBY_BACKEND_URL");
  // A variable set to an empty text counts as unset: nothing is changed and the caller learns that
  // no online store is in place.
  if (url == nullptr || *url == '\0') return false;
  const char* ca = std::getenv("TARNBY_BACKEND_CA");
  engine::Backend::UseHttps({url, ca != nullptr ? ca : ""});
  // The title the client's calls name; the backend refuses calls for another one.
  if (const char* title = std::getenv("TARNBY_BACKEND_TITLE"); title != nullptr && *title != '\0') {
    engine::Backend::Settings().titleId = title;
  }
  BackendApi::Install(std::make_shared<SdkBackendApi>());
  RegisterOnlineStoreTemplate();
  engine::Debug::Log(engine::Format("The online backend at {0}", url));
  return true;
}

}  // namespace backend
