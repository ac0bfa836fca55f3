// A long text made in pieces.
#include "utils/PiecedText.h"

namespace fendo::utils {

void PiecedText::startPiece() {
  // Room for the last element past the size too, so that a piece is made once.
  pieces_.emplace_back().reserve(pieceSize_ + pieceSize_ / 16);
}

}  // namespace fendo::utils
