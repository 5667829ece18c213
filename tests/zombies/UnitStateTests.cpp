// The enemy's networked state: its full and delta forms byte for byte, the hit points mirrored
// as percentages, and what it answers as a person state.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/SyncVars.h"
#include "tests/support/EngineFixture.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/UnitState.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutFloat(Bytes& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
void PutFloats(Bytes& out, std::initializer_list<float> values) {
  for (float v : values) PutFloat(out, v);
}

Bytes Serialize(UnitState& state, bool initial, bool* wrote = nullptr) {
  engine::NetworkWriter writer;
  bool any = state.OnSerialize(writer, initial);
  if (wrote != nullptr) *wrote = any;
  return Bytes(writer.data().begin(), writer.data().end());
}

class UnitStateTest : public testsupport::EngineTest {
 protected:
  // An enemy off the network with 500 health points (250 left) and 100 armour points (25 left).
  UnitStateTest() {
    auto* go = engine::GameObject::Create("Enemy");
    hp = go->AddComponent<UnitHitpoints>();
    hp->MaxHealth = 500.f;
    hp->CurrentHealth = 250.f;
    hp->MaxArmor = 100.f;
    hp->CurrentArmor = 25.f;
    hp->RefreshHP();
    body = go->AddComponent<Damageable>();
    state = go->AddComponent<UnitState>();
    StepFrames(3);  // the state wires itself one frame after it starts
  }

  UnitHitpoints* hp = nullptr;
  Damageable* body = nullptr;
  UnitState* state = nullptr;
};

// The layer reads and writes a state by its table but wants the fields declared in the same
// order (it logs an error once per process otherwise): checked here whatever ran before.
TEST_F(UnitStateTest, ItsSyncTableListsTheFieldsInTheirDeclarationOrder) {
  for (const engine::SyncVars::Block& block : state->syncVars().blocks()) {
    const std::vector<std::ptrdiff_t> offsets = block.offsets(block.table);
    for (std::size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << "entry " << i + 1;
  }
}

TEST_F(UnitStateTest, HealthAndArmourArePercentagesOfTheHitPoints) {
  EXPECT_EQ(state->Health(), 50);
  EXPECT_EQ(state->Armor(), 25);
  body->ApplyDamage(10.f, engine::Vector3(0.f), false, 1.f, false, "");  // armour takes it all
  EXPECT_EQ(state->Armor(), 15);
  EXPECT_EQ(state->Health(), 50);
}

TEST_F(UnitStateTest, TheFullFormCarriesEveryValueInOrderWithoutAMask) {
  state->SetAgentRotation(engine::Quaternion(1.f, 0.f, 0.f, 0.f));  // w, x, y, z
  state->SetAgentPosition({1.f, 2.f, 3.f});
  state->SetVelocity(2.5f);
  state->SetCrawl(true);
  state->SetAnimatorSpeed(1.25f);
  state->SetTarget({4.f, 5.f, 6.f});

  Bytes expected;
  PutFloats(expected, {0.f, 0.f, 0.f, 1.f});  // rotation as x, y, z, w
  PutFloats(expected, {1.f, 2.f, 3.f});
  PutFloat(expected, 2.5f);
  expected.push_back(1);  // crawl
  PutFloat(expected, 1.25f);
  expected.push_back(0);  // jump
  PutFloats(expected, {4.f, 5.f, 6.f});
  expected.push_back(50);  // health, packed
  expected.push_back(25);  // armour, packed
  expected.insert(expected.end(), {0x03, 0x00, 'B', 'O', 'T'});

  bool wrote = false;
  EXPECT_EQ(Serialize(*state, true, &wrote), expected);
  EXPECT_TRUE(wrote);

  // Another copy reads the same values back.
  auto* other = engine::GameObject::Create("Copy")->AddComponent<UnitState>();
  engine::NetworkReader reader(expected);
  other->OnDeserialize(reader, true);
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_EQ(other->AgentPosition(), engine::Vector3(1.f, 2.f, 3.f));
  EXPECT_TRUE(other->Crawl());
  EXPECT_FLOAT_EQ(other->AnimatorSpeed(), 1.25f);
  EXPECT_EQ(other->Health(), 50);
  EXPECT_EQ(other->DisplayName(), std::optional<std::string>("BOT"));
}

TEST_F(UnitStateTest, ADeltaCarriesTheMaskThenOnlyTheChangedValues) {
  state->ClearAllDirtyBits();
  struct Case {
    const char* what;
    std::function<void()> change;
    Bytes expected;
  };
  Bytes jumpAndTarget = {0x60, 0x01};  // mask 0x20 | 0x40, jump true, then the target
  PutFloats(jumpAndTarget, {7.f, 8.f, 9.f});
  Bytes position = {0x02};
  PutFloats(position, {1.f, 0.f, -1.f});
  std::vector<Case> cases = {
      {"armour only", [&] { body->ApplyDamage(10.f, engine::Vector3(0.f), false, 1.f, false, ""); }, {0x80, 0x02, 15}},
      {"jump and target",
       [&] {
         state->SetTarget({7.f, 8.f, 9.f});
         state->SetJump(true);
       },
       jumpAndTarget},
      {"position",
       [&] {
         state->SetAgentPosition({1.f, 0.f, -1.f});
       },
       position},
      {"a value set to what it is", [&] { state->SetAnimatorSpeed(1.f); }, {0x00}},
  };
  for (const Case& c : cases) {
    c.change();
    bool wrote = true;
    EXPECT_EQ(Serialize(*state, false, &wrote), c.expected) << c.what;
    EXPECT_EQ(wrote, c.expected.size() > 1) << c.what;
    state->ClearAllDirtyBits();
  }
}

TEST_F(UnitStateTest, ADeltaReadsIntoACopyOnlyTheValuesItCarries) {
  auto* copy = engine::GameObject::Create("Copy")->AddComponent<UnitState>();
  Bytes delta = {0x80, 0x02, 15};  // armour 15
  engine::NetworkReader reader(delta);
  copy->OnDeserialize(reader, false);
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(copy->Armor(), 15);
  EXPECT_EQ(copy->Health(), 100);

  Bytes cut = {0x40, 0x00, 0x00};  // a target cut short: nothing of it is kept
  engine::NetworkReader shortReader(cut);
  copy->OnDeserialize(shortReader, false);
  EXPECT_TRUE(shortReader.failed());
  EXPECT_EQ(copy->Target(), engine::Vector3(0.f));
}

TEST_F(UnitStateTest, AsAPersonStateItShowsThePoseAndHitPointsAndNoWeaponWork) {
  state->SetAgentPosition({3.f, 0.f, 4.f});
  state->SetTarget({5.f, 1.f, 6.f});
  state->SetWeaponID(7);
  const IPersonState& person = *state;
  EXPECT_EQ(person.WeaponID(), 7);
  EXPECT_EQ(person.AtackIndex(), 0);
  EXPECT_EQ(person.ReloadIndex(), 0);
  EXPECT_FALSE(person.SpinUp());
  EXPECT_FALSE(person.Crouching());
  EXPECT_FALSE(person.Shooting());
  EXPECT_EQ(person.Position(), engine::Vector3(3.f, 0.f, 4.f));
  EXPECT_EQ(person.Target(), engine::Vector3(5.f, 1.f, 6.f));
  EXPECT_EQ(person.LastTarget(), person.Target());
  EXPECT_EQ(person.Health(), 50);
  EXPECT_EQ(person.Armor(), 25);

  EXPECT_EQ(state->GetPersonObserver(), nullptr);
  EXPECT_EQ(state->GetHitpoints(), nullptr);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "not implemented"), 2);
}

TEST_F(UnitStateTest, ARespawnRestoresFullPercentages) {
  hp->Respawn();
  EXPECT_EQ(state->Health(), 100);
  EXPECT_EQ(state->Armor(), 100);
}

}  // namespace
