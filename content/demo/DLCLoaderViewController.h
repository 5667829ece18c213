#pragma once
// The content demo's view of one bundle: a load button, the bundle's file name as the title,
// a status text and a progress bar, bound to one loader of the weapons set.

#include <memory>
#include <string>

#include "content/DLCLoader.h"
#include "content/DLCTypes.h"
#include "content/demo/DemoWidgets.h"
#include "platform/core/Component.h"
#include "platform/ui/Text.h"

class DLCLoaderViewController : public engine::Component {
 public:
  DLC::StringEvent loadComplete;  // the bound bundle is present (file name)

  // Settings made in the scene.
  engine::Ref<DemoButton> loadButton;
  engine::Ref<engine::Text> info;
  engine::Ref<engine::Text> title;
  engine::Ref<DemoImage> progress;

  DLCLoaderViewController() = default;
  // A copy takes the settings only: no loader, no listeners.
  DLCLoaderViewController(const DLCLoaderViewController& other);
  ~DLCLoaderViewController() override;

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  // Binds the loader when none is bound yet.
  void SetCurrentLoader(std::shared_ptr<DLC::DLCLoader> loader);
  // Starts the bound loader when no load runs.
  void StartLoad();
  // Unbinds the handlers; the loader stays bound and the button starts a new load.
  void Reset();
  void SetTitle(const std::string& text);
  void SetInfo(const std::string& text);

  const std::shared_ptr<DLC::DLCLoader>& currentLoader() const { return _currentLoader; }
  bool isFree() const { return _isFree; }
  bool inProgress() const { return _inProgress; }

 private:
  void OnStartLoading(const std::string& fileName);
  void OnLoadProgress(float value);
  void OnLoadFailed(const std::string& error);
  void OnStartSaving(const std::string& fileName);
  void OnSaveFailed();
  void OnComplete(const std::string& fileName);
  void Unsubscribe();

  struct Subscriptions {
    int startLoading = 0, loadProgress = 0, loadFailed = 0, startSaving = 0, saveFailed = 0, complete = 0;
  };
  std::shared_ptr<DLC::DLCLoader> _currentLoader;
  bool _isFree = true;
  bool _inProgress = false;
  Subscriptions _subscriptions;
  int _clickListener = 0;
};
