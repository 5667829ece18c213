#pragma once
// A flip-book on a UI image: while enabled it shows the atlas sprites named
// spriteNamePredict + index + spriteNameTail, index counting from a random start in
// [startIndex, endIndex) up to endIndex and round again from startIndex, frameRate a second.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Image.h"

class SpriteAnimation : public engine::Component {
 public:
  engine::Ref<engine::SpriteAtlas> atlas;
  engine::Ref<engine::Image> targetImage;
  std::string spriteNamePredict;
  std::string spriteNameTail;
  int startIndex = 1;
  int endIndex = 2;
  float frameRate = 10.f;  // frames a second

  int currentIndex() const { return _curIndex; }

  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine Animate();
  void ShowFrame();

  int _curIndex = 0;
  engine::RoutineHandle _routine;
  std::string _spriteName;  // reused, so that a running animation does not allocate
  bool _missingReported = false;
};
