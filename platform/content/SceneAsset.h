#pragma once
// A scene from a bundle: its description, built into the scene being loaded. Registered with
// SceneManager it loads like any scene of ours, also after its bundle is unloaded.

#include <memory>
#include <string>

#include "platform/content/ObjectDescription.h"
#include "platform/core/Object.h"

namespace engine {

class SceneAsset : public Object {
 public:
  SceneAsset(std::string name, SceneDescription description)
      : Object(std::move(name)), _description(std::make_shared<const SceneDescription>(std::move(description))) {}

  const SceneDescription& description() const { return *_description; }
  // Builds the scene's objects into the scene being loaded (call it inside a scene builder).
  void Build() const { _description->Build(); }
  // Registers (or replaces) the scene `sceneName` (this asset's name when empty).
  void RegisterScene(std::string sceneName = {}, int loadFrames = 1) const;

 private:
  std::shared_ptr<const SceneDescription> _description;  // shared with registered builders
};

}  // namespace engine
