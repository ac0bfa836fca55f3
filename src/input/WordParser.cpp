// The words of the transcription markup.
#include "input/WordParser.h"

#include <utility>

namespace fendo::input {

namespace {

using types::Remark;
using types::W;

const MarkupKeywords& kw() { return markupKeywords(); }

// Both texts grow in step but not in length: a deletion piece such as ("[-cd]", "") lengthens the
// transcript and leaves the reading as it was.
void appendPiece(PieceTexts& to, const PieceTexts& piece) {
  to.transcript += piece.transcript;
  to.reading += piece.reading;
}

// The body's first alternative reads a plain piece at the body's start before
// anything else; the second alternative is that same plain piece. Keeping its
// outcome spares every ordinary word a second reading.
struct PlainPieceAtStart {
  std::size_t start = 0;
  // Where the parser stood after the attempt. Moving the position here stands in for reading the
  // piece again.
  std::size_t end = 0;
  // Set for a failed attempt as well as a successful one, so a failure is not retried either.
  bool kept = false;
  Reply<PieceTexts> reply;
};

// Every alternative is an attempt, so a piece that breaks off gives back its input and the next
// alternative starts from the same position. Only the plain alternative writes to `keep`.
Reply<PieceTexts> firstPieceOfJoin(ParserState& s, PlainPieceAtStart& keep) {
  return choice(
      s,
      [&keep](ParserState& st) {
        keep.start = st.pos;
        auto reply = attempt(st, plainInWordPiece);
        keep.end = st.pos;
        // A copy, because the reply returned below goes on into the join, which moves its texts
        // out even if the join later fails.
        keep.reply = reply;
        keep.kept = true;
        return reply;
      },
      [](ParserState& st) { return attempt(st, inWordAdditionParser); },
      [](ParserState& st) { return attempt(st, inWordDeletionParser); });
}

// The attempt covers the first piece too. On "ab cd" the piece "ab" is read, no "_" follows, and
// the position returns to before "ab", which is where inWordBodyParser expects to reuse the kept
// piece.
Reply<PieceTexts> joinedPiecesFrom(ParserState& s, PlainPieceAtStart& keep) {
  return attempt(s, [&keep](ParserState& st) {
    Seq seq(st);
    auto first = firstPieceOfJoin(st, keep);
    if (!seq.step(first)) return seq.fail<PieceTexts>();
    auto join = underscoreJoinedPieces(st, std::move(first.value()));
    if (!seq.step(join)) return seq.fail<PieceTexts>();
    return seq.ok(std::move(join.value()));
  });
}

// "[!", "[?" or "[*", a body, "]", then the word tail; backtracks as a whole.
Reply<W> remarkWordParser(ParserState& s, const Keyword& opener, Remark mark) {
  return attempt(s, [&opener, mark](ParserState& st) {
    Seq seq(st);
    // The attempt around this sequence gives the opener back when a later step fails, so the
    // caller can try its other openers from the same "[".
    if (!seq.step(keyword(st, opener))) return seq.fail<W>();
    auto body = inWordBodyParser(st);
    if (!seq.step(body)) return seq.fail<W>();
    if (!seq.step(closingBracketParser(st))) return seq.fail<W>();
    // The brackets go into the transcript before the tail is read. A correction in the tail can
    // then replace the reading while the transcript still shows the remark.
    W inner = remarkWord(mark, body.value());
    auto word = wordParser(st, std::move(inner.wtranscript), std::move(inner.wreading), inner.wmark);
    // The result needs no check because the word tail never fails; the step still makes the tail
    // part of this sequence.
    seq.step(word);
    return seq.ok(std::move(word.value()));
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// In-word pieces

Reply<Nothing> lineBreakJoinParser(ParserState& s) {
  // There is no attempt here: "=" without white space after it is an error for the enclosing run,
  // not the end of the word.
  Seq seq(s);
  if (!seq.step(keyword(s, kw().lineBreakJoin))) return seq.fail<Nothing>();
  if (!seq.step(space(s))) return seq.fail<Nothing>();
  return seq.ok(Nothing{});
}

// `prefix` is the accumulator. It arrives holding the braced piece or nothing, and each segment is
// appended in place, so segments "foo" and "bar" read from "foo= bar" end up as "foobar".
Reply<PieceTexts> joinedRunsParser(ParserState& s, PieceTexts prefix) {
  Seq seq(s);
  auto first = wordSegmentParser(s);
  if (!seq.step(first)) return seq.fail<PieceTexts>();
  appendPiece(prefix, first.value());
  auto rest = many(
      s,
      [](ParserState& st) {
        Seq pass(st);
        // The join may be absent, in which case the next segment directly adjoins the last. The
        // step can still fail, on a "=" that lacks its white space.
        if (!pass.step(optional(st, lineBreakJoinParser))) return pass.fail<PieceTexts>();
        auto run = wordSegmentParser(st);
        if (!pass.step(run)) return pass.fail<PieceTexts>();
        return pass.ok(std::move(run.value()));
      },
      [&prefix](PieceTexts run) { appendPiece(prefix, run); });
  // Reached with a failure when a pass breaks off after reading input, for example after a join
  // with no segment behind it.
  if (!seq.step(rest)) return seq.fail<PieceTexts>();
  return seq.ok(std::move(prefix));
}

Reply<PieceTexts> plainInWordPiece(ParserState& s) {
  const CharReader& reader = s.options->poAlphaNumParser;
  Seq seq(s);
  // The attempt makes a braced piece that breaks off count as absent, and the runs are then tried
  // from the same position.
  auto lead = optional(s, [&reader](ParserState& st) {
    return attempt(st, [&reader](ParserState& in) { return bracedPieceParser(in, reader); });
  });
  seq.step(lead);
  // Without a braced piece the runs start from empty texts. At least one segment must follow in
  // both cases, so a braced piece alone is not a plain piece.
  auto runs = joinedRunsParser(s, lead.value() ? std::move(*lead.value()) : PieceTexts{});
  if (!seq.step(runs)) return seq.fail<PieceTexts>();
  return seq.ok(std::move(runs.value()));
}

PieceTexts inWordAddition(PieceTexts inner) {
  return {"[+" + inner.transcript + "]", std::move(inner.reading)};
}

PieceTexts inWordDeletion(PieceTexts inner) { return {"[-" + inner.transcript + "]", std::string()}; }

namespace {

// The inner piece is a plain one, so additions and deletions neither nest nor hold "_" joins.
// Nothing is given back here on failure; callers that try alternatives wrap the call in an
// attempt.
Reply<PieceTexts> bracketedPiece(ParserState& s, const Keyword& opener, PieceTexts (*build)(PieceTexts)) {
  Seq seq(s);
  if (!seq.step(keyword(s, opener))) return seq.fail<PieceTexts>();
  auto inner = plainInWordPiece(s);
  if (!seq.step(inner)) return seq.fail<PieceTexts>();
  if (!seq.step(closingBracketParser(s))) return seq.fail<PieceTexts>();
  return seq.ok(build(std::move(inner.value())));
}

}  // namespace

Reply<PieceTexts> inWordAdditionParser(ParserState& s) {
  return bracketedPiece(s, kw().addition, inWordAddition);
}

Reply<PieceTexts> inWordDeletionParser(ParserState& s) {
  return bracketedPiece(s, kw().deletion, inWordDeletion);
}

// The same alternatives as in firstPieceOfJoin, but nothing is kept, since these pieces follow a
// "_" and are not read a second time from the body's start.
Reply<PieceTexts> inWordPieceParser(ParserState& s) {
  return choice(
      s, [](ParserState& st) { return attempt(st, plainInWordPiece); },
      [](ParserState& st) { return attempt(st, inWordAdditionParser); },
      [](ParserState& st) { return attempt(st, inWordDeletionParser); });
}

// The first "_" is read on its own and the later ones as separators, while the callback adds one
// '_' per piece. The counts agree: "a_b_c" has two pieces after the first and two underscores. For
// "ab_[-cd]_ef" the transcript keeps all of it and the reading is "abef".
Reply<PieceTexts> underscoreJoinedPieces(ParserState& s, PieceTexts first) {
  const Keyword& underscore = kw().underscore;
  Seq seq(s);
  if (!seq.step(keyword(s, underscore))) return seq.fail<PieceTexts>();
  PieceTexts joined = std::move(first);
  auto pieces = sepBy1(
      s, inWordPieceParser, [&underscore](ParserState& st) { return keyword(st, underscore); },
      [&joined](PieceTexts piece) {
        joined.transcript += '_';
        appendPiece(joined, piece);
      });
  if (!seq.step(pieces)) return seq.fail<PieceTexts>();
  return seq.ok(std::move(joined));
}

Reply<PieceTexts> joinedPiecesParser(ParserState& s) {
  PlainPieceAtStart keep;
  return joinedPiecesFrom(s, keep);
}

// The join has to come first. A plain piece would succeed on the "ab" of "ab_cd" and leave "_cd"
// unread.
Reply<PieceTexts> inWordBodyParser(ParserState& s) {
  PlainPieceAtStart keep;
  return choice(
      s, [&keep](ParserState& st) { return joinedPiecesFrom(st, keep); },
      [&keep](ParserState& st) {
        // The failed join has returned to its start, so the positions match and the kept outcome
        // applies here. The reply can be moved out because this alternative runs once per body.
        if (keep.kept && keep.start == st.pos) {
          st.pos = keep.end;
          return std::move(keep.reply);
        }
        return attempt(st, plainInWordPiece);
      });
}

// ---------------------------------------------------------------------------
// Words

W remarkWord(Remark mark, const PieceTexts& body) {
  // The last branch takes every mark other than Sic and Unclear.
  const Keyword& opener = mark == Remark::Sic       ? kw().sic
                          : mark == Remark::Unclear ? kw().unclear
                                                    : kw().corrupt;
  std::string transcript;
  // The exact final length, the 1 being the closing bracket: an opener of 2 and a body of 5 give
  // 8.
  transcript.reserve(opener.text().size() + body.transcript.size() + 1);
  transcript.append(opener.text());
  transcript += body.transcript;
  transcript += ']';
  return W{std::move(transcript), body.reading, std::nullopt, mark};
}

W mkWord(const ParseOptions& options, std::string transcript, std::string reading,
         std::optional<std::string> correction, std::optional<std::string> normalForm,
         std::optional<Remark> mark) {
  // The transcript is untouched in either case. With the flag off, a correction that was read from
  // the input is dropped here without an error.
  if (options.poCorrFlag && correction) reading = std::move(*correction);
  if (!options.poNormFlag) normalForm.reset();
  return W{std::move(transcript), std::move(reading), std::move(normalForm), mark};
}

// White space is read before it is known whether a correction follows, so wordParser calls this
// within an attempt; otherwise the space before an ordinary next word would be lost.
Reply<std::string> correctionParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(spaces(s))) return seq.fail<std::string>();
  if (!seq.step(keyword(s, kw().correction))) return seq.fail<std::string>();
  std::string text;
  if (!seq.step(charRunParser(s, s.options->poAlphaNumParser, text))) return seq.fail<std::string>();
  if (!seq.step(closingBracketParser(s))) return seq.fail<std::string>();
  return seq.ok(std::move(text));
}

// The optional "?" is taken together with the opener and does not reach the returned text.
Reply<std::string> normalFormParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(spaces(s))) return seq.fail<std::string>();
  if (!seq.step(normalFormOpenParser(s))) return seq.fail<std::string>();
  std::string text;
  if (!seq.step(charRunParser(s, s.options->poAlphaNumParser, text))) return seq.fail<std::string>();
  if (!seq.step(closingBracketParser(s))) return seq.fail<std::string>();
  return seq.ok(std::move(text));
}

// The order is fixed: a correction written after the normal form is not read here and stays in the
// input. Both parts are parsed whatever the flags say, and mkWord decides what is kept.
Reply<W> wordParser(ParserState& s, std::string transcript, std::string reading, std::optional<Remark> mark) {
  Seq seq(s);
  auto correction = optional(s, [](ParserState& st) { return attempt(st, correctionParser); });
  seq.step(correction);
  auto normalForm = optional(s, [](ParserState& st) { return attempt(st, normalFormParser); });
  seq.step(normalForm);
  return seq.ok(mkWord(*s.options, std::move(transcript), std::move(reading), std::move(correction.value()),
                       std::move(normalForm.value()), mark));
}

// The plain body is tried first. It may begin with "[" too, as in "[+a]_b", so it must give back
// all its input before the remark openers are tried. As every alternative does so, a failure
// leaves the position unchanged.
Reply<W> wordOrRemarkWordParser(ParserState& s) {
  return choice(
      s,
      [](ParserState& st) {
        return attempt(st, [](ParserState& in) {
          Seq seq(in);
          auto body = inWordBodyParser(in);
          if (!seq.step(body)) return seq.fail<W>();
          auto word = wordParser(in, std::move(body.value().transcript), std::move(body.value().reading), std::nullopt);
          seq.step(word);
          return seq.ok(std::move(word.value()));
        });
      },
      [](ParserState& st) { return remarkWordParser(st, kw().sic, Remark::Sic); },
      [](ParserState& st) { return remarkWordParser(st, kw().unclear, Remark::Unclear); },
      [](ParserState& st) { return remarkWordParser(st, kw().corrupt, Remark::Corrupt); });
}

}  // namespace fendo::input
