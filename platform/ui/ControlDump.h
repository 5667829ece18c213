#pragma once
// A text picture of a UI tree for logs and test failure messages: one line for the root, then
// one per control or text below it, indented by depth, with its name, whether it is active in
// the hierarchy, its text and whether it takes input:
//
//   MapWindow (active)
//     button Swamp "SWAMP" active interactable
//     text Chapter "The swamp" inactive

#include <string>

#include "platform/core/GameObject.h"

namespace engine {

std::string DescribeControls(const GameObject& root);

}  // namespace engine
