#pragma once
// Starts the content manager on its object: once the player is logged in it loads the content
// list of this platform (asking again behind the "DLCListDownloadError" box until one arrives),
// prefers the mirror that served the list for every download, and initialises the manager.
// Only the first initializer of a run does this; later ones do nothing.

#include <optional>
#include <string>

#include "content/DLCManager.h"
#include "platform/core/Component.h"
#include "platform/core/Task.h"

class DLCManagerInitializer : public engine::Component {
 public:
  // Between failed list loads: 1 s, growing by 1.5, at most 30 s, counted from the failed
  // attempt (time spent reading the box counts).
  static constexpr double FirstRetrySeconds = 1.0;
  static constexpr double RetryGrowth = 1.5;
  static constexpr double MaxRetrySeconds = 30.0;

  std::optional<DLCManager::DLCConfig> Config;  // the list, once loaded

  // Moves every address of each item that contains `prioritetURL` to the front of its list.
  static void InitPrioritetURL(DLCManager::DLCConfig& config, const std::string& prioritetURL);

  // The list carries the hashes every bundle is checked against, so it is taken only from a
  // mirror reached over HTTPS or on this machine.
  static bool IsTrustedListSource(const std::string& mirrorBase);

  void Start() override;

 private:
  engine::Task<void> StartUp();

  static inline engine::Ref<DLCManagerInitializer> _instanse;
};
