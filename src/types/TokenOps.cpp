// Token operations: the identifier step of the numbering.
#include "types/TokenOps.h"

#include <charconv>

namespace fendo::types {

namespace {

void appendDecimal(std::string& out, std::int64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, result.ptr);
}

}  // namespace

std::string madeTokId(std::string_view dashedPrefix, const NumState& state, TokKind kind) {
  std::string id;
  id.reserve(dashedPrefix.size() + 16);
  id += dashedPrefix;
  switch (kind) {
    case TokKind::WordTok:
    case TokKind::AnchorTok:
      appendDecimal(id, state.clause);
      id += '-';
      appendDecimal(id, state.word + 1);
      break;
    case TokKind::PcTok:
      appendDecimal(id, state.clause);
      id += '-';
      appendDecimal(id, state.word);
      id += 'p';
      appendDecimal(id, state.punct + 1);
      break;
    case TokKind::TodoTok:
    case TokKind::XmlTok:
      id += 'o';
      appendDecimal(id, state.other + 1);
      break;
  }
  return id;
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
