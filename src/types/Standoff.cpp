// Text form of notes; the generic standoff records live in the header.
#include "types/Standoff.h"

namespace fendo::types {

void showsPrec(std::string& out, int prec, const BasicNote& note) {
  utils::RecordForm(out, prec, "BasicNote")
      .field("_noteType", note.noteType)
      .field("_noteText", note.noteText)
      .field("_noteUrl", note.noteUrl);
}

}  // namespace fendo::types
