// Every test of this program reads the shipped texts and resources from the source folder,
// wherever it runs (ctest runs it from the build folder, where the working folder has none).

#include <gtest/gtest.h>

#include "platform/core/Application.h"

namespace {

class ShippedAssets : public ::testing::Environment {
 public:
  void SetUp() override { engine::Application::SetDataPath(TARNBY_ASSETS); }
};

[[maybe_unused]] const ::testing::Environment* const kShippedAssets =
    ::testing::AddGlobalTestEnvironment(new ShippedAssets);

}  // namespace
