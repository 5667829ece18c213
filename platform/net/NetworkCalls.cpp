#include "platform/net/NetworkCalls.h"

#include <unordered_map>

#include "platform/core/Debug.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLog.h"

namespace engine {

void NetworkArg<NetworkIdentity*>::Write(NetworkWriter& w, NetworkIdentity* v) { w.WritePackedUInt32(v != nullptr ? v->netId() : 0); }

NetworkIdentity* NetworkArg<NetworkIdentity*>::Read(NetworkReader& r, const CallContext& c) {
  std::uint32_t netId = r.ReadPackedUInt32();
  return netId != 0 && c.objects != nullptr ? c.objects->Find(netId) : nullptr;
}

namespace detail {

namespace {
// Filled while the program starts (declarations are static members), read afterwards.
std::unordered_multimap<std::uint32_t, CallEntry>& Entries() {
  static std::unordered_multimap<std::uint32_t, CallEntry> entries;
  return entries;
}
}  // namespace

void CallRegistry::Add(const CallEntry& entry) { Entries().emplace(entry.hash, entry); }

const CallEntry* CallRegistry::Find(std::uint32_t hash, const NetworkBehaviour& target) {
  auto [begin, end] = Entries().equal_range(hash);
  for (auto it = begin; it != end; ++it) {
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
  std::uint32_t hash = reader.ReadPackedUInt32();
  std::uint32_t netId = reader.ReadPackedUInt32();
  std::uint32_t index = reader.ReadPackedUInt32();
  const CallEntry* any = CallRegistry::FindAny(hash);
  target.call = any != nullptr ? Format("{0} {1}", word, any->name) : Format("{0} {1:#010x}", word, hash);
  NetworkIdentity* identity = objects.Find(netId);
  target.object = identity != nullptr ? netlog::Object(identity) : netlog::Object(netId);
  if (reader.failed()) {
    target.problem = "its header is malformed";
  } else if (identity == nullptr) {
    target.problem = "no such object";
  } else if (index >= identity->behaviours().size() || !identity->behaviours()[index]) {
    target.problem = Format("the object has no networked component {0}", index);
  } else {
    target.behaviour = identity->behaviours()[index].get();
    target.entry = CallRegistry::Find(hash, *target.behaviour);
    if (target.entry == nullptr) target.problem = "the component has no such call";
  }
  return target;
}

}  // namespace detail
}  // namespace engine
