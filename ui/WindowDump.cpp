/*
 * Collects the root canvases of the loaded scenes, sorts them by descending sorting order and
 * joins the control listing of each into one string.
 */
#include "ui/WindowDump.h"

#include <algorithm>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ControlDump.h"

namespace WindowDump {

std::string Screen() {
  std::vector<engine::Canvas*> roots;
  for (engine::Canvas* canvas : engine::FindObjectsOfType<engine::Canvas>()) {
    if (canvas->isRootCanvas()) roots.push_back(canvas);
  }
  // The topmost first, as a touch meets them.
  std::stable_sort(roots.begin(), roots.end(), [](const engine::Canvas* a, const engine::Canvas* b) {
    // Strictly greater, so canvases of equal order compare as equivalent and the stable sort
    // leaves them in the order they were found.
    return a->sortingOrder() > b->sortingOrder();
  });
  if (roots.empty()) return "no canvas is shown\n";
  std::string out;
  for (engine::Canvas* canvas : roots) out += engine::DescribeControls(*canvas->gameObject());
  return out;
}

}  // namespace WindowDump
