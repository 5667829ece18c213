#pragma once
// How every other part of the game reaches the content manager: the one the loaded scenes hold,
// or none before its scene is loaded. It is never made by code.
//
//   if (DLCManager* content = DLCManagerSingleton::Instanse()) percent = content->GetDownloadedProgressDLC(...);

#include "content/DLCManager.h"
#include "platform/core/Singleton.h"

class DLCManagerSingleton : public engine::Component {
 public:
  static DLCManager* Instanse() { return engine::Singleton<DLCManager>::Get({.findOnly = true}); }
};
