#pragma once
// The input layer's questions: keys held, down or up this frame, named axes, mouse, touches.
//
// Frame order: the source (the scripted one unless another is set) is sampled once a frame, at
// the first question of the frame, and at the latest in the Update of the component "[Input]"
// (made on first use, like the other per-frame worlds). Every question in a frame sees that one
// sample. So input applied between two frames (as tests and bots do) is seen in the next frame:
// GetKeyDown is true in exactly that frame, GetKey from it on, GetKeyUp in exactly the frame
// after the release. Input applied during a frame after its sample counts for the next frame.
//
// Axes (InputSource.h lists the names): GetAxisRaw is the keys' -1, 0 or 1, or the analog channel
// when that is larger. GetAxis moves the keys' part towards its raw value at 3 a second (back to
// 0 at 3 a second, and through 0 at once when reversed) and takes the analog channel unsmoothed,
// the larger of the two winning. "Mouse X" and "Mouse Y" are the mouse's movement in the frame
// times 0.1, plus their channel, raw or not. An unknown axis name reads 0, with one error line
// per name.
//
// The mobile-input switch (off by default) selects where the mouse comes from: off, the mouse
// itself; on (phones), the first touch stands in for it: its position is the mouse position,
// its movement drives "Mouse X" and "Mouse Y", and it holds mouse button 0. Touches are reported
// either way.

#include <string_view>

#include "platform/core/Math.h"
#include "platform/input/InputSource.h"
#include "platform/input/KeyCode.h"

namespace engine {

class Input {
 public:
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 mousePosition();

  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name);
  static float GetAxis(InputAxis axis);
  static float GetAxisRaw(InputAxis axis);

  static int touchCount();
  // A touch of this frame; out of range: an error line and a still touch with id -1.
  static Touch GetTouch(int index);

  static bool mobileInput();
  static void SetMobileInput(bool on);

  // The scripted source, which is the source unless another is set.
  static ScriptedInput& Scripted();
  // Another source (not owned; it must outlive its use); null goes back to the scripted one.
  static void SetSource(InputSource* source);
  // Back to the scripted source with everything up, the switch off and the smoothing at rest.
  static void Reset();

  // Samples the source when this frame has no sample yet (every question does it first).
  static void EnsureSampled();
};

}  // namespace engine
