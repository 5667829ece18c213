/*
 * Gives client scenes their supporting objects; the adverts manager and the experience controller
 * are each made behind an instance() check, so a later scene adds no second one, while the
 * inventory is made on every call.
 */
#include "program/ClientSceneParts.h"

#include <memory>

#include "economy/AdsManager.h"
#include "economy/ExperienceController.h"
#include "economy/Inventory.h"
#include "platform/core/GameObject.h"

void ClientSceneParts::AddLoadoutAndAdverts() {
  engine::GameObject::Create("[Inventory]")->AddComponent<Inventory>();
  if (AdsManager::instance() == nullptr) {
    auto* manager = engine::GameObject::Create("[AdsManager]")->AddComponent<AdsManager>();
    auto video = std::make_shared<AdsManager::AdsItem>();
    video->adsPlacement.adType = AdsPlacement::AdType::RewardedVideo;
    video->adsPlacement.googlePlay = {kAdsGameId, kRewardedVideoPlacement};
    // Copied after googlePlay is filled, so both stores use the same ids.
    video->adsPlacement.iosAppStore = video->adsPlacement.googlePlay;
    manager->ads.push_back(std::move(video));
  }
}

void ClientSceneParts::AddExperienceController() {
  if (RPGController::instance() == nullptr) {
    engine::GameObject::Create("[RPGController]")->AddComponent<ExperienceController>();
  }
}
