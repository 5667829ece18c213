#pragma once
// A rewarded video for a window test: the scripted advertising service installed, and an advert
// manager with one rewarded video entry, for the holder's life. The test steps a frame before a
// show, so that the service is initialised.

#include <memory>

#include "economy/AdsManager.h"
#include "platform/core/GameObject.h"
#include "platform/services/Advertising.h"

class ScriptedVideo {
 public:
  ScriptedVideo() : service(std::make_shared<engine::ScriptedAdvertisingService>()) {
    engine::Advertisement::Install(service);
    auto* ads = engine::GameObject::Create("AdsManager")->AddComponent<AdsManager>();
    auto video = std::make_shared<AdsManager::AdsItem>();
    video->adsPlacement.googlePlay = {"game-1", "rewardedVideo"};
    ads->ads.push_back(video);
  }
  ~ScriptedVideo() { engine::Advertisement::Install(nullptr); }
  ScriptedVideo(const ScriptedVideo&) = delete;
  ScriptedVideo& operator=(const ScriptedVideo&) = delete;

  std::shared_ptr<engine::ScriptedAdvertisingService> service;
};
