/*
 * Declares a plain data struct and two components that add nothing to their base.
 */
#pragma once
// Empty scaffolds that developer scenes carry; nothing reads them.

#include <array>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

// The number and the three array entries start at zero, the string empty.
struct TestClass {
  std::string myString;
  engine::Ref<engine::GameObject> go;
  int go_id = 0;
  engine::Vector3 somePosition{0.f};
  engine::Color color;
  std::array<int, 3> myArray{};
};

class TestCompression : public engine::Component {};
class EditorSceneLauncher : public engine::Component {};
