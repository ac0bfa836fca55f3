// Token operations over structures and token lists: flattening, resolution
// of authorial changes, word lists, clauses, word steps and numbering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/Standoff.h"
#include "types/Struct.h"

namespace fendo::types {

// ---------------------------------------------------------------------------
// Token lists

/// Whether the tokens of a range of this kind are among a text's tokens.
[[nodiscard]] constexpr bool holdsIdToks(RangeKind kind) noexcept {
  return kind == RangeKind::Added || kind == RangeKind::XmlRange;
}

/// Visits the tokens of a list of structures in document order, as they are:
/// the contents of additions and XML ranges in place, those of deletions and
/// `Para` ranges left out; ranges give no token of their own.
template <class A, class Visit>
void forEachIdTok(const std::vector<Struct<A>>& list, Visit&& visit) {
  walkStructs(list, [&visit](const Struct<A>& s) {
    if (const Tok<A>* tok = s.tok()) {
      visit(*tok);
      return Walk::Next;
    }
    return holdsIdToks(s.range()->kind) ? Walk::Descend : Walk::Next;
  });
}

/// The tokens that forEachIdTok visits, copied.
template <class A>
[[nodiscard]] std::vector<Tok<A>> getIdToks(const std::vector<Struct<A>>& list) {
  std::vector<Tok<A>> out;
  out.reserve(list.size());
  forEachIdTok(list, [&out](const Tok<A>& tok) { out.push_back(tok); });
  return out;
}

namespace detail {
template <class A>
void moveIdToksInto(std::vector<Tok<A>>& out, std::vector<Struct<A>>& list) {
  for (Struct<A>& s : list) {
    if (Tok<A>* tok = s.tok()) {
      out.push_back(std::move(*tok));
    } else if (holdsIdToks(s.range()->kind)) {
      moveIdToksInto(out, s.range()->children);
    }
  }
}
}  // namespace detail

/// The same tokens, moved out of a list that is used no more. Ranges nest
/// at most maxRangeDepth deep, so the recursion stays shallow.
template <class A>
[[nodiscard]] std::vector<Tok<A>> getIdToks(std::vector<Struct<A>>&& list) {
  std::vector<Tok<A>> out;
  out.reserve(list.size());
  detail::moveIdToksInto(out, list);
  return out;
}

/// A second name of getIdToks.
template <class A>
[[nodiscard]] std::vector<Tok<A>> getToks(const std::vector<Struct<A>>& list) {
  return getIdToks(list);
}

// ---------------------------------------------------------------------------
// Authorial changes

namespace detail {
template <class A>
void resolveChangesInto(std::vector<Struct<A>>& out, std::vector<Struct<A>>&& list) {
  for (Struct<A>& s : list) {
    Range<A>* range = s.range();
    if (range == nullptr) {
      out.push_back(std::move(s));
      continue;
    }
    const bool attributed = range->attribution.has_value();
    switch (range->kind) {
      case RangeKind::Added:
        if (!attributed) resolveChangesInto(out, std::move(range->children));
        break;
      case RangeKind::Deleted:
        if (attributed) resolveChangesInto(out, std::move(range->children));
        break;
      case RangeKind::Para:
        if (!attributed) {
          std::vector<Struct<A>> children;
          resolveChangesInto(children, std::move(range->children));
          if (!children.empty()) {
            range->children = std::move(children);
            out.push_back(std::move(s));
          }
        }
        break;
      case RangeKind::XmlRange: {
        std::vector<Struct<A>> children;
        resolveChangesInto(children, std::move(range->children));
        range->children = std::move(children);
        out.push_back(std::move(s));
        break;
      }
    }
  }
}
}  // namespace detail

/// The author's text: unattributed additions and attributed deletions are
/// carried out (their children spliced in), attributed additions and
/// unattributed deletions vanish with their children, an attributed `Para`
/// vanishes, an unattributed one stays unless no child is left, XML ranges
/// stay even when emptied. Only the presence of an attribution counts.
template <class A>
[[nodiscard]] std::vector<Struct<A>> removeAuthoredChanges(std::vector<Struct<A>> list) {
  std::vector<Struct<A>> out;
  out.reserve(list.size());
  detail::resolveChangesInto(out, std::move(list));
  return out;
}

// ---------------------------------------------------------------------------
// Word lists and clauses

/// The words and anchors of a numbered token list under their identifiers,
/// in order; an anchor stands as the empty word. Other tokens give nothing.
template <class C>
[[nodiscard]] std::vector<WithId<W>> extractWs(const std::vector<Tok<std::pair<std::string, C>>>& toks) {
  std::vector<WithId<W>> out;
  out.reserve(toks.size());
  for (const auto& tok : toks) {
    if (const W* word = tok.word()) {
      out.push_back(WithId<W>{tok.ann.first, *word});
    } else if (tok.isAnchor()) {
      out.push_back(WithId<W>{tok.ann.first, emptyWord()});
    }
  }
  return out;
}

/// The token list cut after every clause end; the clauses joined give the
/// list back, and no empty clause is made.
template <class A>
[[nodiscard]] std::vector<std::vector<Tok<A>>> splitClauses(const std::vector<Tok<A>>& toks) {
  std::vector<std::vector<Tok<A>>> clauses;
  std::vector<Tok<A>> current;
  for (const Tok<A>& tok : toks) {
    current.push_back(tok);
    if (isClauseEnd(tok)) clauses.push_back(std::exchange(current, {}));
  }
  if (!current.empty()) clauses.push_back(std::move(current));
  return clauses;
}

// ---------------------------------------------------------------------------
// Words of structures (the normalisable elements of a structure)

template <class A>
void appendNormals(std::vector<W>& out, const Struct<A>& s);

/// The words of a range in document order. Deletions and `Para` ranges list
/// none, as they contribute no token to the collation.
template <class A>
void appendNormals(std::vector<W>& out, const Range<A>& range) {
  if (range.kind == RangeKind::Deleted || range.kind == RangeKind::Para) return;
  for (const Struct<A>& child : range.children) appendNormals(out, child);
}

template <class A>
void appendNormals(std::vector<W>& out, const Struct<A>& s) {
  if (const Tok<A>* tok = s.tok()) {
    if (const W* word = tok->word()) out.push_back(*word);
  } else {
    appendNormals(out, *s.range());
  }
}

template <class A>
[[nodiscard]] std::vector<W> getNormalsStruct(const Struct<A>& s) {
  std::vector<W> out;
  appendNormals(out, s);
  return out;
}
template <class A>
[[nodiscard]] std::vector<W> getNormalsRange(const Range<A>& range) {
  std::vector<W> out;
  appendNormals(out, range);
  return out;
}
/// FNormal of structures: the words listed by getNormalsStruct. Lists of
/// structures take the list form of the interface.
template <class A>
[[nodiscard]] std::vector<W> getNormals(const Struct<A>& s) {
  return getNormalsStruct(s);
}

template <class A, class F>
void onWsInPlace(F& step, Struct<A>& s);

/// Runs `step` (a W to a W) on the word of a word token; other tokens stay.
template <class A, class F>
void onWsInPlace(F& step, Tok<A>& tok) {
  if (W* word = std::get_if<W>(&tok.body)) *word = step(std::move(*word));
}

template <class A, class F>
void onWsInPlace(F& step, Range<A>& range) {
  for (Struct<A>& child : range.children) onWsInPlace(step, child);
}

template <class A, class F>
void onWsInPlace(F& step, Struct<A>& s) {
  if (Tok<A>* tok = s.tok()) {
    onWsInPlace(step, *tok);
  } else {
    onWsInPlace(step, *s.range());
  }
}

/// The structure with `step` run once on every word, in document order and
/// inside ranges of all four kinds; everything else keeps its fields. The
/// step's own effects (logging, counting) happen in that order, and an
/// exception from it ends the walk.
template <class A, class F>
[[nodiscard]] Struct<A> onWs(F&& step, Struct<A> s) {
  onWsInPlace(step, s);
  return s;
}
template <class A, class F>
[[nodiscard]] Tok<A> onWsTok(F&& step, Tok<A> tok) {
  onWsInPlace(step, tok);
  return tok;
}
template <class A, class F>
[[nodiscard]] Range<A> onWsRange(F&& step, Range<A> range) {
  onWsInPlace(step, range);
  return range;
}
template <class A, class F>
[[nodiscard]] Struct<A> onNormalsM(F&& step, Struct<A> s) {
  onWsInPlace(step, s);
  return s;
}
// ---------------------------------------------------------------------------
// Anchor readings

/// The reading text of a range as a standoff anchor: "[Added]", "[Deleted]",
/// "[Para]" or the element text.
template <class A>
[[nodiscard]] std::string rangeRdgValue(const Range<A>& range) {
  switch (range.kind) {
    case RangeKind::Added:
      return std::string(addedText);
    case RangeKind::Deleted:
      return std::string(deletedText);
    case RangeKind::Para:
      return std::string(paraText);
    case RangeKind::XmlRange:
      break;
  }
  return elementText(range.context);
}

/// Appends one anchor reading for every token and every range of a numbered
/// structure, in document order, deletions and `Para` ranges included.
template <class C>
void appendAnchorRds(std::vector<AnchorRd>& out, const Struct<std::pair<std::string, C>>& root) {
  using A = std::pair<std::string, C>;
  // Every range is entered, deletions and paragraphs included.
  const auto visit = [&out](const Struct<A>& s) {
    if (const Tok<A>* tok = s.tok()) {
      out.push_back(AnchorRd{tok->ann.first, rdgValue(*tok)});
      return Walk::Next;
    }
    const Range<A>& range = *s.range();
    out.push_back(AnchorRd{range.ann.first, rangeRdgValue(range)});
    return Walk::Descend;
  };
  visit(root);
  if (const Range<A>* range = root.range()) walkStructs(range->children, visit);
}

template <class C>
[[nodiscard]] std::vector<AnchorRd> getAnchorRds(const Struct<std::pair<std::string, C>>& s) {
  std::vector<AnchorRd> out;
  appendAnchorRds(out, s);
  return out;
}

// ---------------------------------------------------------------------------
// Numbering

/// The counters of a numbering run: clause ends and anchors so far; words
/// since the last clause end or anchor; punctuation since the last word;
/// to-do tokens, XML tokens and ranges so far.
struct NumState {
  std::int64_t clause = 0;
  std::int64_t word = 0;
  std::int64_t punct = 0;
  std::int64_t other = 0;

  friend bool operator==(const NumState&, const NumState&) = default;
};

/// The identifier that the numbering makes for a token of this kind in this
/// state, and the state after it. A word or anchor is "<prefix>c-w", a
/// punctuation token "<prefix>c-wpN", a to-do or XML token "<prefix>oN".
[[nodiscard]] std::pair<std::string, NumState> nextTokId(std::string_view dashedPrefix,
                                                         const NumState& state, TokKind kind,
                                                         bool clauseEnd);
/// The first half of nextTokId: the identifier alone.
[[nodiscard]] std::string madeTokId(std::string_view dashedPrefix, const NumState& state,
                                    TokKind kind);
/// The second half of nextTokId: the state after the token alone.
[[nodiscard]] NumState nextNumState(const NumState& state, TokKind kind, bool clauseEnd) noexcept;

/// The identifier of a numbered token: the given one, else the one made.
template <class C>
[[nodiscard]] std::string tokIdOf(std::string_view dashedPrefix, const NumState& state,
                                  Tok<std::pair<std::optional<std::string>, C>>& tok) {
  return tok.ann.first ? std::move(*tok.ann.first) : madeTokId(dashedPrefix, state, tok.kind());
}

/// Numbers one token: a given identifier is kept, else one is made; the
/// counters advance alike in both cases. The second annotation component
/// passes unchanged.
template <class C>
[[nodiscard]] std::pair<Tok<std::pair<std::string, C>>, NumState> countTok(
    std::string_view dashedPrefix, const NumState& state,
    Tok<std::pair<std::optional<std::string>, C>> tok) {
  const NumState next = nextNumState(state, tok.kind(), isClauseEnd(tok));
  std::string id = tokIdOf(dashedPrefix, state, tok);
  return {Tok<std::pair<std::string, C>>{{std::move(id), std::move(tok.ann.second)},
                                         std::move(tok.body)},
          next};
}

namespace detail {
/// The annotation passed as it is: it holds the given identifier already.
struct GivenId {
  template <class Ann>
  Ann&& operator()(Ann&& ann) const noexcept {
    return std::forward<Ann>(ann);
  }
};

/// Numbers one structure onto the end of `out`, advancing `state`; `split`
/// makes each annotation the pair of its given identifier and what passes on.
template <class C, class A, class Split>
void countInto(std::vector<Struct<std::pair<std::string, C>>>& out, std::string_view dashedPrefix,
               NumState& state, Struct<A>&& s, const Split& split);

template <class C, class A, class Split>
[[nodiscard]] std::pair<Range<std::pair<std::string, C>>, NumState> countRangeSplit(
    std::string_view dashedPrefix, const NumState& state, Range<A> range, const Split& split) {
  NumState next = state;
  ++next.other;
  std::pair<std::optional<std::string>, C> ann = split(std::move(range.ann));
  std::string id(dashedPrefix);
  if (range.kind == RangeKind::XmlRange) {
    if (ann.first) {
      id = std::move(*ann.first);
    } else {
      id += 'o';
      id += std::to_string(next.other);
    }
  } else {
    id += std::to_string(next.other);
  }
  std::vector<Struct<std::pair<std::string, C>>> children;
  children.reserve(range.children.size());
  for (auto& child : range.children) countInto(children, dashedPrefix, next, std::move(child), split);
  return {Range<std::pair<std::string, C>>{range.kind, std::move(range.attribution),
                                           {std::move(id), std::move(ann.second)},
                                           std::move(range.context), std::move(children)},
          next};
}
}  // namespace detail

template <class C>
[[nodiscard]] std::pair<Struct<std::pair<std::string, C>>, NumState> countStruct(
    std::string_view dashedPrefix, const NumState& state,
    Struct<std::pair<std::optional<std::string>, C>> s);

/// Numbers a range before its children: it takes the next "other" number;
/// additions, deletions and `Para` ranges always get "<prefix>N", an XML
/// range keeps a given identifier or gets "<prefix>oN".
template <class C>
[[nodiscard]] std::pair<Range<std::pair<std::string, C>>, NumState> countRange(
    std::string_view dashedPrefix, const NumState& state,
    Range<std::pair<std::optional<std::string>, C>> range) {
  return detail::countRangeSplit<C>(dashedPrefix, state, std::move(range), detail::GivenId{});
}

template <class C>
std::pair<Struct<std::pair<std::string, C>>, NumState> countStruct(
    std::string_view dashedPrefix, const NumState& state,
    Struct<std::pair<std::optional<std::string>, C>> s) {
  if (auto* tok = s.tok()) {
    auto [numbered, next] = countTok(dashedPrefix, state, std::move(*tok));
    return {Struct<std::pair<std::string, C>>(std::move(numbered)), next};
  }
  auto [numbered, next] = countRange(dashedPrefix, state, std::move(*s.range()));
  return {Struct<std::pair<std::string, C>>(std::move(numbered)), next};
}

namespace detail {
template <class C, class A, class Split>
void countInto(std::vector<Struct<std::pair<std::string, C>>>& out, std::string_view dashedPrefix,
               NumState& state, Struct<A>&& s, const Split& split) {
  if (auto* tok = s.tok()) {
    // Made in place: a section has hundreds of thousands of tokens.
    const NumState next = nextNumState(state, tok->kind(), isClauseEnd(*tok));
    std::pair<std::optional<std::string>, C> ann = split(std::move(tok->ann));
    std::string id = ann.first ? std::move(*ann.first) : madeTokId(dashedPrefix, state, tok->kind());
    out.emplace_back(std::in_place, std::pair<std::string, C>{std::move(id), std::move(ann.second)},
                     std::move(tok->body));
    state = next;
    return;
  }
  auto [numbered, next] = countRangeSplit<C>(dashedPrefix, state, std::move(*s.range()), split);
  out.emplace_back(std::move(numbered));
  state = next;
}
}  // namespace detail

/// Numbers lists and structures one after another onto the end of `out`,
/// as countedWithIdPrefix numbers them joined into one list, without joining
/// them. `split` makes each annotation of a list the pair of its given
/// identifier and what passes on, so that no list of such pairs is built.
template <class C>
class Numbering {
 public:
  Numbering(std::string_view prefix, std::vector<Struct<std::pair<std::string, C>>>& out)
      : dashed_(prefix), out_(&out) {
    dashed_ += '-';
  }

  /// The list is used up and freed.
  template <class A, class Split>
  void add(std::vector<Struct<A>> list, const Split& split) {
    for (auto& s : list) detail::countInto(*out_, dashed_, state_, std::move(s), split);
  }
  void add(Struct<std::pair<std::optional<std::string>, C>> s) {
    detail::countInto(*out_, dashed_, state_, std::move(s), detail::GivenId{});
  }

 private:
  std::string dashed_;
  NumState state_;
  std::vector<Struct<std::pair<std::string, C>>>* out_;
};

/// Numbers every token and range of a list under `prefix` in one run from
/// the state (0, 0, 0, 0), in document order. Identifiers are unique only
/// within one run.
template <class C>
[[nodiscard]] std::vector<Struct<std::pair<std::string, C>>> countedWithIdPrefix(
    std::string_view prefix, std::vector<Struct<std::pair<std::optional<std::string>, C>>> list) {
  std::vector<Struct<std::pair<std::string, C>>> out;
  out.reserve(list.size());
  Numbering<C>(prefix, out).add(std::move(list), detail::GivenId{});
  return out;
}

}  // namespace fendo::types
