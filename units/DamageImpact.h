#pragma once
// One hit, from the weapon to the damage receiver, over the network and into the hit points
// and the death messages. The field order is also the order of its network form.

#include <cstddef>
#include <string>

#include "platform/core/Math.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkCalls.h"

struct DamageImpact {
  float DamageValue = 0.f;
  engine::Vector3 DamageForce{0.f};       // zero when the dealer gives none
  engine::Vector3 HitPointPosition{0.f};  // world point; zero when the dealer gives none
  bool DamageExplosion = false;
  float DamageArmorK = 1.f;  // armour points one damage point removes
  bool Headshot = false;
  std::string AttackerID;  // player id of the dealer; empty for units and traps

  // 34 fixed bytes plus the attacker id's 2-byte count and UTF-8 bytes.
  static constexpr std::size_t kFixedWireBytes = 36;

  // Appends the seven fields in order, each in the writer's form. An attacker id too long for
  // the writer fails the writer (failed()), so the message is not sent.
  static void Write(engine::NetworkWriter& writer, const DamageImpact& impact);
  // Reads what Write wrote; a short or malformed record fails the reader.
  static DamageImpact Read(engine::NetworkReader& reader);
};

template <>
struct engine::NetworkArg<DamageImpact> {
  static constexpr std::size_t kMinSize = DamageImpact::kFixedWireBytes;
  static void Write(NetworkWriter& w, const DamageImpact& v) { DamageImpact::Write(w, v); }
  static DamageImpact Read(NetworkReader& r, const CallContext&) { return DamageImpact::Read(r); }
};
