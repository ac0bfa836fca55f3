// Text form of notes; the generic standoff records live in the header.
#include "types/Standoff.h"

namespace fendo::types {

void showsPrec(std::string& out, int prec, const BasicNote& note) {
  using utils::showsPrec;
  if (prec >= 11) out += '(';
  out += "BasicNote {_noteType = ";
  showsPrec(out, 0, note.noteType);
  out += ", _noteText = ";
  showsPrec(out, 0, note.noteText);
  out += ", _noteUrl = ";
  showsPrec(out, 0, note.noteUrl);
  out += '}';
  if (prec >= 11) out += ')';
}

}  // namespace fendo::types
