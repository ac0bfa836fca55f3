// A long text made in pieces, for outputs that are written whole but never
// held as one block of memory.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace fendo::utils {

/// A long text made in pieces of about a given size: its writer appends to
/// the current piece as to one string and says where a new piece may begin,
/// which it does once the current one is full. A long edition is then never
/// one block of memory as large as itself, which the memory that the process
/// keeps could hold only at its end.
class PiecedText {
 public:
  explicit PiecedText(std::size_t pieceSize = std::size_t{1} << 20) : pieceSize_(pieceSize) { startPiece(); }

  /// The piece being written.
  [[nodiscard]] std::string& out() noexcept { return pieces_.back(); }
  /// A new piece begins here when the current one is full.
  void mayBreak() {
    if (pieces_.back().size() >= pieceSize_) startPiece();
  }
  /// The pieces in their order; together, the text.
  [[nodiscard]] std::vector<std::string> take() && { return std::move(pieces_); }

 private:
  void startPiece();

  std::size_t pieceSize_;
  std::vector<std::string> pieces_;
};

/// The same writer's interface over one string: a piece break does nothing.
struct WholeText {
  std::string& text;
  [[nodiscard]] std::string& out() noexcept { return text; }
  void mayBreak() noexcept {}
};

}  // namespace fendo::utils
