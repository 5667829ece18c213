/*
 * Keeps the table of declared calls and turns the header of a received call into the object,
 * component and entry it is meant for. Declarations add their entries through CallRegistry as they
 * are constructed; ResolveCall then reads a header and looks each part up in turn, stopping at the
 * first problem. On success the reader stands at the arguments, ready for the entry's invoke.
 */
#include "platform/net/NetworkCalls.h"

#include <unordered_map>

#include "platform/core/Debug.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLog.h"

namespace engine {

void NetworkArg<NetworkIdentity*>::Write(NetworkWriter& w, NetworkIdentity* v) {
  w.WritePackedUInt32(v != nullptr ? v->netId() : 0);
}

NetworkIdentity* NetworkArg<NetworkIdentity*>::Read(NetworkReader& r, const CallContext& c) {
  // Read before the object table is checked, so the reader moves on to the next argument even when
  // the result is null.
  std::uint32_t netId = r.ReadPackedUInt32();
  return netId != 0 && c.objects != nullptr ? c.objects->Find(netId) : nullptr;
}

namespace detail {

namespace {
// Filled while the program starts (declarations are static members), read afterwards.
std::unordered_multimap<std::uint32_t, CallEntry>& Entries() {
  // Created on first use, so declarations in other source files can register whatever order their
  // statics are initialised in.
  static std::unordered_multimap<std::uint32_t, CallEntry> entries;
  return entries;
}
}  // namespace

void CallRegistry::Add(const CallEntry& entry) { Entries().emplace(entry.hash, entry); }

const CallEntry* CallRegistry::Find(std::uint32_t hash, const NetworkBehaviour& target) {
  auto [begin, end] = Entries().equal_range(hash);
  for (auto it = begin; it != end; ++it) {
    // Several classes may declare the same hash, so the target's dynamic type decides which entry
    // is meant.
    if (it->second.matches(target)) return &it->second;
  }
  return nullptr;
}

const CallEntry* CallRegistry::FindAny(std::uint32_t hash) {
  auto it = Entries().find(hash);
  return it == Entries().end() ? nullptr : &it->second;
}

CallTarget ResolveCall(NetworkReader& reader, const SpawnedObjects& objects, const char* word) {
  CallTarget target;
  target.word = word;
  target.hash = reader.ReadPackedUInt32();
  target.netId = reader.ReadPackedUInt32();
  target.index = reader.ReadPackedUInt32();
  target.identity = objects.Find(target.netId);
  // Tested before the lookup result is used, because the ids from a failed read mean nothing.
  if (reader.failed()) {
    target.problem = CallTarget::Problem::MalformedHeader;
  } else if (target.identity == nullptr) {
    target.problem = CallTarget::Problem::NoObject;
  } else if (target.index >= target.identity->behaviours().size() || !target.identity->behaviours()[target.index]) {
    // Covers an index past the end, such as 2 with two components, and an empty slot.
    target.problem = CallTarget::Problem::NoComponent;
  } else {
    target.behaviour = target.identity->behaviours()[target.index].get();
    target.entry = CallRegistry::Find(target.hash, *target.behaviour);
    if (target.entry == nullptr) target.problem = CallTarget::Problem::NoCall;
  }
  return target;
}

std::string CallTarget::Call() const {
  // FindAny may name another class's call, so its result serves only the text and is never
  // invoked.
  const CallEntry* named = entry != nullptr ? entry : CallRegistry::FindAny(hash);
  return named != nullptr ? Format("{0} {1}", word, named->name) : Format("{0} {1:#010x}", word, hash);
}

std::string CallTarget::Object() const {
  return identity != nullptr ? netlog::Object(identity) : netlog::Object(netId);
}

std::string CallTarget::Reason() const {
  switch (problem) {
    case Problem::None:
      return "";
    case Problem::MalformedHeader:
      return "its header is malformed";
    case Problem::NoObject:
      return "no such object";
    case Problem::NoComponent:
      return Format("the object has no networked component {0}", index);
    case Problem::NoCall:
      return "the component has no such call";
  }
  return "";
}

}  // namespace detail
}  // namespace engine
