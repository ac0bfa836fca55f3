// Hints to the operating system about how Fendo's large buffers are used.
#pragma once

#include <cstddef>

namespace fendo::utils {

/// Asks the kernel to back the whole 2 MB pages inside a large buffer that
/// was just reserved and is about to be filled with huge pages, so that
/// filling it faults 2 MB at a time instead of 4 kB. Only a hint: buffers
/// under 4 MB, systems without the facility and refusals are left alone,
/// and the contents are never affected.
void adviseHugePages(const void* data, std::size_t bytes) noexcept;

}  // namespace fendo::utils
