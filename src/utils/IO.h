// File and environment services: whole-file and appending UTF-8 writes.
#pragma once

#include <string>
#include <string_view>

namespace fendo::utils {

/// Makes the file at `path` hold exactly `text`. Written to a temporary file
/// beside it and renamed over it, so an interrupted run never leaves half a
/// file. Throws InternalError naming the path when it cannot be written.
void writeUtf8(const std::string& path, std::string_view text);

/// Appends `text` to the file at `path`, creating it; the file is opened and
/// closed on every call. Throws InternalError naming the path on failure.
void appendUtf8(const std::string& path, std::string_view text);

}  // namespace fendo::utils
