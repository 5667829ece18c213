/*
 * Walks the blocks that Add accepted, to turn a field's address into its dirty bit and to check
 * each table's order against its struct.
 */
#include "platform/net/SyncVars.h"

#include <set>

#include "platform/core/Debug.h"

namespace engine {

std::uint32_t SyncVars::BitOf(const void* address) const {
  const auto* at = static_cast<const char*>(address);
  for (const Block& block : blocks()) {
    const auto* begin = static_cast<const char*>(block.state);
    if (at < begin || at >= begin + block.size) continue;
    for (int i = 0; i < block.count; ++i) {
      // Bits continue across blocks: field 1 of a block with firstBit 3 gives 1 << 4, or 0x10.
      if (block.address(block.table, i, block.state) == address) return 1u << (block.firstBit + i);
    }
  }
  return 0;
}

void SyncVars::RefuseBlock(int fieldCount) {
  Debug::LogError(
      Format("Sync tables of {0} values in one component: more than {1}, so the last block is not synchronised",
             fieldCount, kMaxFields));
}

bool SyncVars::CheckOrder(const char* className) const {
  static std::set<const void*> checked;  // main thread only, like every network object
  bool ok = true;
  for (const Block& block : blocks()) {
    // A table is examined once per process, whichever component brings it; a later call skips it
    // and returns true even if it failed before.
    if (!checked.insert(block.table).second) continue;
    std::vector<std::ptrdiff_t> offsets = block.offsets(block.table);
    for (std::size_t i = 1; i < offsets.size(); ++i) {
      // Equal offsets mean a repeated field.
      if (offsets[i] <= offsets[i - 1]) {
        Debug::LogError(
            Format("Sync table of {0}: entry {1} is out of the state's declaration order or lists a field twice",
                   className, i + 1));
        ok = false;
        break;
      }
    }
  }
  return ok;
}

}  // namespace engine
