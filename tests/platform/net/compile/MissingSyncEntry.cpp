// Compiled by CTest, not linked: a field added to a synchronised state without its entry in
// the table must not compile. With WITH_ENTRY defined the table is complete and it compiles.

#include "platform/net/SyncVars.h"

struct SyncState {
  int health = 100;
  bool crouching = false;
  float speed = 0.f;  // the field that was added
};

constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::health>(),
#ifdef WITH_ENTRY
                                                             engine::Sync<&SyncState::speed>(),
#endif
                                                             engine::Sync<&SyncState::crouching>());

int main() { return static_cast<int>(kSyncTable.fields.size()); }
