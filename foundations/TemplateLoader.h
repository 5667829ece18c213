#pragma once
// Stands in a scene for an object template: when created it places a clone of the template at
// TemplatePath (a resource path) at its own position and rotation, at the scene's root, and
// before its first frame it removes its own object.

#include <string>

#include "platform/core/Component.h"

class TemplateLoader : public engine::Component {
 public:
  std::string TemplatePath;

  void Awake() override;
  void Start() override;
};
