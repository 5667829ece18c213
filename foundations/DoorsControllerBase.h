#pragma once
// The sliding double doors of a set, as the metro drives them: the doors are match scenery above
// this folder and implement this on their component, so that the train finds them among its
// children.

class DoorsControllerBase {
 public:
  virtual ~DoorsControllerBase() = default;
  // Opens both doors of the set unless the set is on the left side.
  virtual void OpenRightSide() = 0;
  // Closes both doors of the set.
  virtual void CloseAll() = 0;
};
