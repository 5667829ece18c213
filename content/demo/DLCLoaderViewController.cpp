/*
 * Drives one bundle's load from the button to the finished state. SetCurrentLoader binds a loader,
 * a click reaches StartLoad, which attaches six handlers and starts the download, and the handlers
 * then write the loader's events into the widgets. Failure and completion both end in Reset, which
 * detaches the handlers and frees the view for another loader or another try. The handlers hold a
 * bare pointer to the view, so they must be removed before it is destroyed.
 */
#include "content/demo/DLCLoaderViewController.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

DLCLoaderViewController::DLCLoaderViewController(const DLCLoaderViewController& other)
    : Component(other), loadButton(other.loadButton), info(other.info), title(other.title), progress(other.progress) {}

DLCLoaderViewController::~DLCLoaderViewController() {
  Unsubscribe();  // the loader may outlive this view
  if (DemoButton* button = loadButton.get()) button->onClick.Remove(_clickListener);
}

void DLCLoaderViewController::Start() {
  if (DemoButton* button = loadButton.get()) {
    engine::Ref<DLCLoaderViewController> self(this);
    _clickListener = button->onClick += [self] {
      if (self) self->StartLoad();
    };
  }
}

void DLCLoaderViewController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(loadButton);
  map.Remap(info);
  map.Remap(title);
  map.Remap(progress);
}

void DLCLoaderViewController::SetCurrentLoader(std::shared_ptr<DLC::DLCLoader> loader) {
  // _isFree turns false on binding and true again in Reset, so a second loader offered in between
  // is dropped without a word.
  if (!_isFree) return;
  _currentLoader = std::move(loader);
  _isFree = false;
}

void DLCLoaderViewController::StartLoad() {
  // A second click during a load stops here; otherwise new ids would overwrite the stored ones and
  // the first six handlers could no longer be removed.
  if (!_currentLoader || _inProgress) return;
  DLC::DLCLoader& loader = *_currentLoader;
  _subscriptions.startLoading = loader.startLoading += [this](const std::string& f) { OnStartLoading(f); };
  _subscriptions.loadProgress = loader.loadProgress += [this](float v) { OnLoadProgress(v); };
  _subscriptions.loadFailed = loader.loadFailed += [this](const std::string& e) { OnLoadFailed(e); };
  _subscriptions.startSaving = loader.startSaving += [this](const std::string& f) { OnStartSaving(f); };
  _subscriptions.saveFailed = loader.saveFailed += [this] { OnSaveFailed(); };
  _subscriptions.complete = loader.complete += [this](const std::string& f) { OnComplete(f); };
  // Set before the call: a bundle already present completes inside it, and that Reset must
  // leave the view free of a load, not marked as running one.
  _inProgress = true;
  loader.Download();
}

void DLCLoaderViewController::Unsubscribe() {
  if (!_currentLoader) return;
  DLC::DLCLoader& loader = *_currentLoader;
  loader.startLoading.Remove(_subscriptions.startLoading);
  loader.loadProgress.Remove(_subscriptions.loadProgress);
  loader.loadFailed.Remove(_subscriptions.loadFailed);
  loader.startSaving.Remove(_subscriptions.startSaving);
  loader.saveFailed.Remove(_subscriptions.saveFailed);
  loader.complete.Remove(_subscriptions.complete);
  // Cleared ids keep a later Unsubscribe, such as the destructor's after a Reset, from naming
  // handlers already removed.
  _subscriptions = {};
}

void DLCLoaderViewController::Reset() {
  Unsubscribe();
  _isFree = true;
  _inProgress = false;
  engine::Debug::Log("Reset", this);
}

void DLCLoaderViewController::SetTitle(const std::string& text) {
  if (engine::Text* label = title.get()) label->text = text;
}

void DLCLoaderViewController::SetInfo(const std::string& text) {
  if (engine::Text* label = info.get()) label->text = text;
}

void DLCLoaderViewController::OnStartLoading(const std::string& fileName) {
  SetTitle(fileName);
  SetInfo("Loading...");
}

void DLCLoaderViewController::OnLoadProgress(float value) {
  if (DemoImage* bar = progress.get()) bar->fillAmount = value;
}

void DLCLoaderViewController::OnLoadFailed(const std::string& /*error*/) {
  SetInfo("Load failed");
  Reset();
}

void DLCLoaderViewController::OnStartSaving(const std::string& /*fileName*/) { SetInfo("Saving..."); }

void DLCLoaderViewController::OnSaveFailed() {
  SetInfo("Save failed");
  Reset();
}

void DLCLoaderViewController::OnComplete(const std::string& fileName) {
  SetInfo("Load complete");
  // Reset comes before the event, so a listener of loadComplete finds the view free and the load
  // no longer marked as running.
  Reset();
  loadComplete(fileName);
  gameObject()->SetActive(false);
}
