// Tokens: marks, word interfaces, reading texts, text forms and identifiers.
#include "types/Token.h"

#include <array>

#include "utils/InternalError.h"
#include "utils/Text.h"

namespace fendo::types {

namespace {

// Holds the non-template token code: stepping through marks, the key by which words are compared,
// and the diagnostic text forms. Marks are handled by numeric position, which also indexes these
// name tables, so each table must keep its enum's order. Word comparison goes through norm on both
// sides, and the showsPrec overloads append to the caller's string.
constexpr std::array<std::string_view, 3> kRemarkNames = {"Sic", "Unclear", "Corrupt"};
constexpr std::array<std::string_view, 3> kJoinNames = {"JoinLeft", "JoinRight", "JoinBoth"};

}  // namespace

std::string_view remarkName(Remark remark) noexcept {
  return kRemarkNames[static_cast<std::size_t>(remark)];
}

std::string_view joinDirectiveName(JoinDirective join) noexcept {
  return kJoinNames[static_cast<std::size_t>(join)];
}

int fromEnum(Remark remark) noexcept { return static_cast<int>(remark); }

Remark toEnumRemark(std::int64_t position) {
  // Checked at full 64-bit width before the cast: narrowing first would turn 256 into 0 and pass
  // it off as Sic.
  if (position < 0 || position > 2) {
    throw utils::InternalError("toEnum{Remark}: tag (" + std::to_string(position) +
                               ") is outside of enumeration's range (0,2)");
  }
  return static_cast<Remark>(position);
}

Remark succ(Remark remark) {
  // Corrupt is position 2; stepping on would give 3, which indexes past the end of kRemarkNames.
  if (remark == Remark::Corrupt) {
    throw utils::InternalError(
        "succ{Remark}: tried to take `succ' of last tag in enumeration");
  }
  return static_cast<Remark>(fromEnum(remark) + 1);
}

Remark pred(Remark remark) {
  if (remark == Remark::Sic) {
    throw utils::InternalError(
        "pred{Remark}: tried to take `pred' of first tag in enumeration");
  }
  return static_cast<Remark>(fromEnum(remark) - 1);
}

// Both ends are included; a `from` after `to` gives an empty list.
std::vector<Remark> enumFromTo(Remark from, Remark to) {
  std::vector<Remark> out;
  for (int i = fromEnum(from); i <= fromEnum(to); ++i) out.push_back(static_cast<Remark>(i));
  return out;
}

std::vector<Remark> enumFromThenTo(Remark from, Remark then, Remark to) {
  const int step = fromEnum(then) - fromEnum(from);
  if (step == 0) throw utils::InternalError("enumFromThenTo{Remark}: a step of 0 never ends");
  std::vector<Remark> out;
  // The sign of the step picks the end test: Sic, Corrupt, Corrupt steps by 2 and gives positions
  // 0 and 2, while Corrupt, Unclear, Sic steps by -1 and gives 2, 1, 0.
  for (int i = fromEnum(from); step > 0 ? i <= fromEnum(to) : i >= fromEnum(to); i += step) {
    out.push_back(static_cast<Remark>(i));
  }
  return out;
}

const W& emptyWord() noexcept {
  static const W empty{};
  return empty;
}

W setNorm(std::string norm, W word) {
  word.wnorm = std::move(norm);
  return word;
}

WithId<W> setNorm(std::string norm, WithId<W> word) {
  word.val.wnorm = std::move(norm);
  return word;
}

std::string norm(const W& word) {
  // A normal form that is present but empty still wins over the reading, so such a word gets an
  // empty key and matches emptyWord.
  const std::string& source = word.wnorm ? *word.wnorm : word.wreading;
  if (source.empty()) return {};
  return utils::toLower(source);
}

bool match(const W& left, const W& right) { return norm(left) == norm(right); }

std::string elementText(const Context& context) {
  std::string out;
  out.reserve(context.contextName.size() + 2);
  out += '<';
  out += context.contextName;
  out += '>';
  return out;
}

bool isClauseEndText(std::string_view text) noexcept {
  // The whole text must be equal, so "?!" ends no clause and nextNumState only advances the
  // punctuation count.
  return text == pcFullStop || text == pcExclamation || text == pcQuestion;
}

void showsPrec(std::string& out, int /*prec*/, Remark remark) { out += remarkName(remark); }

void showsPrec(std::string& out, int /*prec*/, JoinDirective join) {
  out += joinDirectiveName(join);
}

// The using declaration is needed because the overloads of this namespace would otherwise hide the
// generic ones for strings and optionals.
void showsPrec(std::string& out, int prec, const W& word) {
  using utils::showsPrec;
  const bool paren = prec >= appPrec;
  if (paren) out += '(';
  out += "W {wtranscript = ";
  showsPrec(out, 0, word.wtranscript);
  out += ", wreading = ";
  showsPrec(out, 0, word.wreading);
  out += ", wnorm = ";
  showsPrec(out, 0, word.wnorm);
  out += ", wmark = ";
  showsPrec(out, 0, word.wmark);
  out += '}';
  if (paren) out += ')';
}

void showsPrec(std::string& out, int prec, const Pc& pc) {
  using utils::showsPrec;
  const bool paren = prec >= appPrec;
  if (paren) out += '(';
  out += "Pc ";
  showsPrec(out, 0, pc.text);
  if (paren) out += ')';
}

void showsPrec(std::string& out, int prec, const Todo& todo) {
  using utils::showsPrec;
  const bool paren = prec >= appPrec;
  if (paren) out += '(';
  out += "Todo ";
  showsPrec(out, appPrec, todo.comment);
  if (paren) out += ')';
}

}  // namespace fendo::types
