#pragma once
// A test unit type whose units are spawned on the server's network from a template, so that
// other networked objects (a carried item, a herd) can name them to every peer.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/support/units/TestUnitKind.h"

namespace unittest {

// `Manager` is the server's network manager type (its user includes it); the type reads the
// pointer when it spawns, so the fixture may start its server after making the type.
template <class Manager>
class NetworkedUnitType : public TestUnitType {
 public:
  NetworkedUnitType(std::string name, engine::GameObject* unitTemplate, Manager** server)
      : TestUnitType(std::move(name)), _template(unitTemplate), _server(server) {}
  Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override {
    auto* unit = engine::Instantiate(_template.get(), (*_server)->transform())->template GetComponent<TestUnit>();
    unit->SetUnitType(this);
    unit->Activate(position, rotation, !passive);
    EXPECT_TRUE((*_server)->server()->Spawn(unit->gameObject()));
    return unit;
  }

 private:
  engine::Ref<engine::GameObject> _template;
  Manager** _server;
};

}  // namespace unittest
