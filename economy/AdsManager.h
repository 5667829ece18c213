#pragma once
// Rewarded video adverts: a process-wide manager with one entry per advert placement, over the
// advertising service. A screen asks an entry to show its video and is paid through its success
// callback only when the video was watched to the end, at most once per request, and only while
// that screen still exists.
//
//   if (AdsManager::AdsItem* video = AdsManager::rewardedVideo())
//     if (!video->Show(this, [this] { DoubleTheReward(); })) ShowNoVideoMessage();

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/services/Advertising.h"
#include "platform/ui/Button.h"

// The ids of one advert placement; the build type decides the service's test mode.
struct AdsPlacement {
  enum class AdType { RewardedVideo = 0 };
  enum class BuildType { Test = 0, Release = 1 };
  struct AdItem {
    std::string gameId;
    std::string placementId;
    const std::string& GetGameId() const { return gameId; }
    const std::string& GetPlacementId() const { return placementId; }
  };

  AdType adType = AdType::RewardedVideo;
  BuildType buildType = BuildType::Test;
  AdItem googlePlay;
  AdItem iosAppStore;  // not read

  const std::string& GetGameId() const { return googlePlay.GetGameId(); }
  const std::string& GetPlacementId() const { return googlePlay.GetPlacementId(); }
  bool testMode() const { return buildType != BuildType::Release; }
};

class AdsManager : public engine::Component {
 public:
  // Held by shared pointer: a show's result finds its entry through a weak one.
  class AdsItem : public std::enable_shared_from_this<AdsItem> {
   public:
    AdsPlacement adsPlacement;
    engine::Event<> onAdFinished;
    engine::Event<> onAdSkipped;
    engine::Event<> onAdFailed;

    // Takes the ids from the placement and, where the platform has the service, initialises it.
    void Init();
    bool isReady() const;
    // One request: shows the video and runs `successCallback` once if it is watched to the end,
    // or `failedCallback` if the service failed to show it, either only while `owner` (the
    // screen that asked; null for none) exists; a skipped video runs neither. False when nothing
    // could be shown (the service was not initialised: it starts now); the callbacks are then
    // dropped.
    bool Show(engine::Component* owner, std::function<void()> successCallback,
              std::function<void()> failedCallback = {});
    // Shows the video, or initialises the service when it is not; false when nothing is shown.
    bool Show();
    void HandleShowResult(engine::ShowResult result);

    const std::string& gameId() const { return _gameId; }
    const std::string& placementId() const { return _placementId; }

   private:
    std::string _gameId;
    std::string _placementId;
  };

  std::vector<std::shared_ptr<AdsItem>> ads;

  // The registered manager, or null; it is not searched for or made.
  static AdsManager* instance() { return _instance.get(); }
  // The first entry of that type, or null.
  AdsItem* GetAd(AdsPlacement::AdType type) const;
  // The rewarded video entry of the registered manager, or null when there is none.
  static AdsItem* rewardedVideo();

  void Awake() override;
  void Start() override;

 private:
  static inline engine::Ref<AdsManager> _instance;
};

// A button that is usable only while its advert is ready; its effect layer shows then.
class AdsButton : public engine::Component {
 public:
  AdsPlacement::AdType adType = AdsPlacement::AdType::RewardedVideo;
  engine::Ref<engine::GameObject> fxLayer;  // optional

  void Start() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(fxLayer); }

 private:
  AdsManager::AdsItem* _targetAd = nullptr;
  engine::Ref<AdsManager> _manager;  // the owner of _targetAd
  engine::Ref<engine::Button> _button;
  bool _isActive = true;
};
