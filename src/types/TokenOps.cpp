// Token operations: the identifier step of the numbering.
#include "types/TokenOps.h"

#include <charconv>
#include <initializer_list>

namespace fendo::types {

namespace {

/// A number's decimal digits, made without a string of their own.
class Decimal {
 public:
  explicit Decimal(std::int64_t number)
      : size_(static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, number).ptr - digits_)) {}
  [[nodiscard]] std::string_view view() const noexcept { return {digits_, size_}; }

 private:
  char digits_[24];  // any 64-bit number
  std::size_t size_;
};

/// The pieces joined into one string, sized once: most identifiers fit in
/// the string itself and take no memory of their own.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace

std::string madeTokId(std::string_view dashedPrefix, const NumState& state, TokKind kind) {
  switch (kind) {
    case TokKind::WordTok:
    case TokKind::AnchorTok:
      return joined({dashedPrefix, Decimal(state.clause).view(), "-", Decimal(state.word + 1).view()});
    case TokKind::PcTok:
      return joined({dashedPrefix, Decimal(state.clause).view(), "-", Decimal(state.word).view(), "p",
                     Decimal(state.punct + 1).view()});
    case TokKind::TodoTok:
    case TokKind::XmlTok:
      break;
  }
  return joined({dashedPrefix, "o", Decimal(state.other + 1).view()});
}

NumState nextNumState(const NumState& state, TokKind kind, bool clauseEnd) noexcept {
  switch (kind) {
    case TokKind::WordTok:
      return {state.clause, state.word + 1, 0, state.other};
    case TokKind::AnchorTok:
      // An anchor closes a clause as a clause end does.
      return {state.clause + 1, 0, 0, state.other};
    case TokKind::PcTok:
      return clauseEnd ? NumState{state.clause + 1, 0, 0, state.other}
                       : NumState{state.clause, state.word, state.punct + 1, state.other};
    case TokKind::TodoTok:
    case TokKind::XmlTok:
      break;
  }
  return {state.clause, state.word, state.punct, state.other + 1};
}

std::pair<std::string, NumState> nextTokId(std::string_view dashedPrefix, const NumState& state,
                                           TokKind kind, bool clauseEnd) {
  return {madeTokId(dashedPrefix, state, kind), nextNumState(state, kind, clauseEnd)};
}

}  // namespace fendo::types
