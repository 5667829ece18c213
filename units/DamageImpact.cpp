/*
 * Turns a hit into its network form and back. The stream carries no field tags, so Write and Read
 * must keep the same order and types.
 */
#include "units/DamageImpact.h"

// Two floats (8), two vectors (24) and two bools (2) make the 34 fixed bytes; another field here
// changes kFixedWireBytes as well.
void DamageImpact::Write(engine::NetworkWriter& writer, const DamageImpact& impact) {
  writer.WriteFloat(impact.DamageValue);
  writer.WriteVector3(impact.DamageForce);
  writer.WriteVector3(impact.HitPointPosition);
  writer.WriteBool(impact.DamageExplosion);
  writer.WriteFloat(impact.DamageArmorK);
  writer.WriteBool(impact.Headshot);
  writer.WriteString(impact.AttackerID);
}

DamageImpact DamageImpact::Read(engine::NetworkReader& reader) {
  DamageImpact impact;
  impact.DamageValue = reader.ReadFloat();
  impact.DamageForce = reader.ReadVector3();
  impact.HitPointPosition = reader.ReadVector3();
  impact.DamageExplosion = reader.ReadBool();
  impact.DamageArmorK = reader.ReadFloat();
  impact.Headshot = reader.ReadBool();
  impact.AttackerID = reader.ReadString();
  return impact;
}
