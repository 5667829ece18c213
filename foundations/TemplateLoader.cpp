#include "foundations/TemplateLoader.h"

#include <algorithm>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"

namespace {

// The paths whose clones are waking now: a template that holds a loader of its own path would
// otherwise clone itself without end.
std::vector<std::string>& Loading() {
  static std::vector<std::string> paths;
  return paths;
}

}  // namespace

void TemplateLoader::Awake() {
  const engine::GameObject* original = engine::Resources::Load<engine::GameObject>(TemplatePath);
  if (original == nullptr) {
    engine::Debug::LogError(
        engine::Format("{0}: no object template at \"{1}\"; nothing is placed", gameObject()->name(), TemplatePath),
        this);
    return;
  }
  auto& loading = Loading();
  if (std::find(loading.begin(), loading.end(), TemplatePath) != loading.end()) {
    engine::Debug::LogError(engine::Format("{0}: the template \"{1}\" places itself; it is placed once",
                                           gameObject()->name(), TemplatePath),
                            this);
    return;
  }
  loading.push_back(TemplatePath);
  engine::Instantiate(original, transform()->position(), transform()->rotation());
  loading.pop_back();
}

void TemplateLoader::Start() { engine::Destroy(gameObject()); }
