// How Fendo's process uses the memory it frees.
#pragma once

namespace fendo::utils {

/// Makes the allocator keep the memory Fendo frees for its next allocations
/// instead of handing it back to the system. A run parses many sections and
/// witnesses, and the token list of a long section takes tens of megabytes;
/// memory fresh from the system costs a page fault for every 4 kB, which
/// takes longer than parsing the text. The memory stays with the process
/// until it ends. Call once, at the start of a run; elsewhere than with
/// glibc it does nothing.
void keepFreedMemory() noexcept;

}  // namespace fendo::utils
