/*
 * Carries a video request from a screen to the advertising service and its result back to one
 * callback. The first manager to wake becomes the shared instance, and its Start initialises the
 * service through the rewarded video entry. The entry's Show with callbacks hangs three one-time
 * listeners on its events and then calls the plain Show; the service's answer passes through
 * HandleShowResult, which fires one of these events. AdsButton polls its entry for readiness each
 * frame.
 */
#include "economy/AdsManager.h"

#include <array>
#include <utility>

#include "platform/core/Debug.h"

// ---------------------------------------------------------------- the placement's entry

void AdsManager::AdsItem::Init() {
  _gameId = adsPlacement.GetGameId();
  _placementId = adsPlacement.GetPlacementId();
  engine::AdvertisingService& service = engine::Advertisement::Service();
  if (service.isSupported()) service.Initialize(_gameId, adsPlacement.testMode());
}

bool AdsManager::AdsItem::isReady() const { return engine::Advertisement::Service().IsReady(_placementId); }

bool AdsManager::AdsItem::Show(engine::Component* owner, std::function<void()> successCallback,
                               std::function<void()> failedCallback) {
  if (!engine::Advertisement::Service().isInitialized()) {
    // The request is over: a later video of this placement does not pay it.
    Show();
    return false;
  }
  // One request, one answer: whichever result comes first takes all three listeners off.
  auto ids = std::make_shared<std::array<int, 3>>();
  // The ids live in a shared array because the listeners are built before their ids are known: the
  // lambdas copy the pointer now and read the numbers when a result arrives.
  auto remove = [this, ids] {
    onAdFinished.Remove((*ids)[0]);
    onAdSkipped.Remove((*ids)[1]);
    onAdFailed.Remove((*ids)[2]);
  };
  engine::Ref<engine::Component> screen(owner);
  // A null owner and a destroyed one both leave the reference empty; this flag tells them apart,
  // so a request without a screen still gets its callback.
  const bool hasScreen = owner != nullptr;
  auto answer = [remove, screen, hasScreen](const std::function<void()>& callback) {
    remove();
    if (callback && (!hasScreen || screen)) callback();
  };
  (*ids)[0] = onAdFinished.Add([answer, successCallback = std::move(successCallback)] { answer(successCallback); });
  (*ids)[1] = onAdSkipped.Add([answer] { answer({}); });
  (*ids)[2] = onAdFailed.Add([answer, failedCallback = std::move(failedCallback)] { answer(failedCallback); });
  // The listeners must be in place first, so that a result given inside the call is not missed.
  Show();
  return true;
}

bool AdsManager::AdsItem::Show() {
  engine::AdvertisingService& service = engine::Advertisement::Service();
  if (!service.isInitialized()) {
    engine::Debug::LogWarning("The advert service is not initialised: no video is shown");
    Init();
    return false;
  }
  std::weak_ptr<AdsItem> weak = weak_from_this();
  service.Show(_placementId, [weak](engine::ShowResult result) {
    if (std::shared_ptr<AdsItem> self = weak.lock()) self->HandleShowResult(result);
  });
  return true;
}

void AdsManager::AdsItem::HandleShowResult(engine::ShowResult result) {
  switch (result) {
    case engine::ShowResult::Failed:
      engine::Debug::LogError("Video failed to show");
      onAdFailed.Invoke();
      break;
    case engine::ShowResult::Skipped:
      engine::Debug::LogWarning("Video was skipped - Do NOT reward the player");
      onAdSkipped.Invoke();
      break;
    case engine::ShowResult::Finished:
      engine::Debug::Log("Video completed - Offer a reward to the player");
      onAdFinished.Invoke();
      break;
  }
}

// ---------------------------------------------------------------- the manager

AdsManager::AdsItem* AdsManager::GetAd(AdsPlacement::AdType type) const {
  for (const std::shared_ptr<AdsItem>& item : ads) {
    if (item && item->adsPlacement.adType == type) return item.get();
  }
  return nullptr;
}

AdsManager::AdsItem* AdsManager::rewardedVideo() {
  AdsManager* manager = instance();
  return manager == nullptr ? nullptr : manager->GetAd(AdsPlacement::AdType::RewardedVideo);
}

void AdsManager::Awake() {
  if (_instance && _instance.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  _instance = this;
  engine::DontDestroyOnLoad(gameObject());
}

void AdsManager::Start() {
  // A duplicate rejected in Awake must not initialise the service a second time.
  if (_instance.get() != this) return;
  if (AdsItem* video = GetAd(AdsPlacement::AdType::RewardedVideo)) video->Init();
}

// ---------------------------------------------------------------- the button

void AdsButton::Start() {
  _manager = AdsManager::instance();
  if (!_manager) {
    engine::Debug::LogWarning("No advert manager: the advert button stays as it is", this);
    return;
  }
  _targetAd = _manager->GetAd(adType);
  _button = GetComponent<engine::Button>();
}

void AdsButton::Update() {
  // _targetAd is a bare pointer to an entry the manager owns, so the manager is tested before it
  // is used.
  if (!_manager || _targetAd == nullptr || !_button) return;
  const bool ready = _targetAd->isReady();
  // _isActive starts true, so a video not ready at the first update hides the layer at once; after
  // that the layer is touched just on a change.
  if (ready != _isActive && fxLayer) fxLayer->SetActive(ready);
  _isActive = ready;
  _button->SetInteractable(ready);
}
