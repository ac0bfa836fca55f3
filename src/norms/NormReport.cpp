// Counted results, the reference validation, the statistics file and the
// report on the model's normalisation.
#include "norms/NormReport.h"

#include <array>
#include <charconv>
#include <iterator>

#include "utils/InternalError.h"
#include "utils/OutputFile.h"
#include "utils/Utils.h"

namespace fendo::norms {

namespace {

/// Number of distinct results and the total of their occurrences.
struct ClassTally {
  std::int64_t results = 0;
  std::int64_t occurrences = 0;
};

// Adds up the counts of one class: two results met 3 and 4 times give results 2 and occurrences 7.
// An empty class gives zeros.
ClassTally tally(const std::vector<NormResultCounted>& results) {
  ClassTally out;
  out.results = static_cast<std::int64_t>(results.size());
  for (const NormResultCounted& result : results) out.occurrences += result.nrc_n;
  return out;
}

// Writes each bar as a backslash and a bar, since a bare one would end the cell of the Markdown
// table. The loop copies the text up to the next bar and drops that part with the bar, so "a|b"
// goes out as "a", the escaped bar and then "b" after the loop.
void appendCell(std::string& out, std::string_view text) {
  for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|')) {
    out += text.substr(0, bar);
    out += "\\|";
    text.remove_prefix(bar + 1);
  }
  out += text;
}

// An absent form counts as nothing here, although appendOptional writes a dash for it; the fixed
// allowance for each row in normStatsMd takes in that byte.
std::size_t textSize(const std::optional<std::string>& text) {
  return text ? text->size() : 0;
}

void appendDecimal(std::string& out, std::int64_t n) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room and its error code needs no check.
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), n).ptr;
  out.append(digits, end);
}

/// A form as `append` writes it, or "-" when it is absent.
template <class Append>
void appendOptional(std::string& out, const std::optional<std::string>& text, Append append) {
  if (text) {
    append(out, *text);
  } else {
    out += '-';
  }
}

}  // namespace

// Flattens the counts into a list in the order in which they iterate. The braces fill the fields
// by position: original, manual, rule-based, count.
std::vector<NormResultCounted> countedResults(const NormCounts& counts) {
  std::vector<NormResultCounted> out;
  out.reserve(counts.size());
  for (const auto& [key, n] : counts) out.push_back({key.nri_t0, key.nri_tm, key.nri_tr, n});
  return out;
}

// ---------------------------------------------------------------------------
// Validation against the references

NormSummary<NormResultCounted> summariseNormResults(const NormTable& references,
                                                    std::span<const NormResultCounted> counted) {
  // Filing each result at the front of its class in ascending order is
  // filing it at the back in descending order.
  NormSummary<NormResultCounted> summary;
  for (auto it = counted.rbegin(); it != counted.rend(); ++it) {
    // checkReference picks the one class that a result goes to, so none is filed twice. Within a
    // class the results stand in the reverse of their order in `counted`.
    summary.of(checkReference(*it, references)).push_back(*it);
  }
  return summary;
}

namespace {

/// The results of one validity class and the text that reports them.
struct ClassText {
  // Points into the summary and owns nothing, so the summary must outlive the entry.
  const std::vector<NormResultCounted>* results;
  std::string_view text;
};

}  // namespace

// Offers one Info line for each of the five classes, the empty ones included, which read 0 and 0.
// The tally and the text are made inside the callable handed to logLazy, not before it.
void logNormSummary(utils::Logger& log, const NormSummary<NormResultCounted>& summary) {
  // The uncovered results come fourth, unlike their field.
  const std::array<ClassText, 5> lines = {{
      {&summary.confirmed, " different normalisation results CONFIRMED by references (total: "},
      {&summary.violating, " different normalisation results VIOLATING references (total: "},
      {&summary.missed, " different MISSED normalisations according to references (total: "},
      {&summary.uncovered, " different normalisation results UNCOVERED by references (total: "},
      {&summary.neglected, " different word forms UNCHANGED as expected (total: "},
  }};
  for (const ClassText& line : lines) {
    log.logLazy(utils::LogLevel::Info, [&] {
      const ClassTally t = tally(*line.results);
      return std::to_string(t.results) + std::string(line.text) + std::to_string(t.occurrences) +
             ")";
    });
  }
}

// Turns the three problem classes into at most three warnings, one for each class that has
// results; confirmed and neglected results raise none. The number given is that of distinct
// results, not of occurrences: two violating results met five times each are reported as 2.
utils::Outcome<utils::Unit> normSummaryOutcome(std::string_view divisionId,
                                               std::string_view divisionName,
                                               const NormSummary<NormResultCounted>& summary) {
  const std::array<ClassText, 3> problems = {{
      {&summary.violating, " different violating normalisations for "},
      {&summary.missed, " different missed normalisations for "},
      {&summary.uncovered, " different uncovered normalisations for "},
  }};
  utils::Messages warnings;
  for (const ClassText& problem : problems) {
    if (problem.results->empty()) continue;
    std::string warning = "Detected " + std::to_string(problem.results->size());
    warning += problem.text;
    warning += divisionId;
    warning += " (";
    warning += divisionName;
    warning += ") (see logs for details)";
    warnings.push_back(std::move(warning));
  }
  if (warnings.empty()) return utils::Success{utils::unit};
  return utils::Warning{std::move(warnings), utils::unit};
}

namespace {

void appendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  out += text;
  out += '\'';
}

// Takes only the three problem classes. The other two end in the throw, so a caller must filter
// them out first, as logProblemResults does.
std::string_view problemName(NormValidity validity) {
  switch (validity) {
    case NormValidity::Violating:
      return "violating";
    case NormValidity::Missed:
      return "missed";
    case NormValidity::Uncovered:
      return "uncovered";
    case NormValidity::Confirmed:
    case NormValidity::Neglected:
      break;
  }
  throw utils::InternalError("no problem result: " + std::string(normValidityName(validity)));
}

}  // namespace

// Builds one line with the manual form before the rule-based one, the other way round from the
// columns of normStatsMd. For an original a, no manual form, a rule-based b and a reference with
// primary c, it begins: violating 'a': manual -, rule-based 'b', reference 'c'.
std::string problemResultLine(NormValidity validity, const NormResultIsolated& key,
                              std::int64_t count, const Reference* reference,
                              const std::vector<std::string>& witnesses) {
  std::string line(problemName(validity));
  line += ' ';
  appendQuoted(line, key.nri_t0);
  line += ": manual ";
  appendOptional(line, key.nri_tm, appendQuoted);
  line += ", rule-based ";
  appendOptional(line, key.nri_tr, appendQuoted);
  line += ", reference ";
  // Two cases must stay apart: a dash means that the references have no entry for the form, while
  // an entry without a primary form is shown by unchangedText.
  if (reference == nullptr) {
    line += '-';
  } else {
    if (reference->primary) {
      appendQuoted(line, *reference->primary);
    } else {
      line += unchangedText;
    }
    if (!reference->secondary.empty()) {
      line += " (manual ";
      // The first secondary form goes out before the loop, so that the commas fall only between
      // forms; the check above makes sure that there is one.
      appendQuoted(line, *reference->secondary.begin());
      for (auto it = std::next(reference->secondary.begin()); it != reference->secondary.end();
           ++it) {
        line += ", ";
        appendQuoted(line, *it);
      }
      line += ')';
    }
  }
  line += ", ";
  line += std::to_string(count);
  line += "\u00d7";
  // Without known witnesses the line ends at the count.
  if (!witnesses.empty()) {
    line += " in ";
    line += utils::commaSeparated(witnesses);
  }
  return line;
}

void logProblemResults(utils::Logger& log, const NormTable& references, const NormResults& results) {
  // Leaves before the loop when warnings are off, since each result would cost a second check
  // against the references, and each problem a lookup and a line.
  if (!log.enabled(utils::LogLevel::Warn)) return;
  // A named empty list lets both arms of the conditional below be lvalues of one type, so no list
  // of witnesses is copied to pass it on.
  static const std::vector<std::string> unknown;
  // Goes by index because witnesses[i] belongs to counted[i]. The list of witnesses may be shorter
  // or empty; results past its end are logged without witnesses.
  for (std::size_t i = 0; i < results.counted.size(); ++i) {
    const NormResultCounted& result = results.counted[i];
    const NormValidity validity = checkReference(result, references);
    if (validity == NormValidity::Confirmed || validity == NormValidity::Neglected) continue;
    const auto reference = references.find(result.nrc_t0);
    log.logWarn(problemResultLine(validity, {result.nrc_t0, result.nrc_tm, result.nrc_tr}, result.nrc_n,
                                  reference == references.end() ? nullptr : &reference->second,
                                  i < results.witnesses.size() ? results.witnesses[i] : unknown));
  }
}

// Logs the class totals first and then the single problems, both between the start and end marks
// of the step. The problems also come back as the outcome, whose warnings hold only the numbers
// for each class and point to the log for the rest.
utils::Outcome<utils::Unit> validateNormalisation(utils::Logger& log, std::string_view divisionId,
                                                  std::string_view divisionName,
                                                  const NormTable& references,
                                                  const NormResults& results) {
  log.logStart(validateNormalisationStep);
  const NormSummary<NormResultCounted> summary = summariseNormResults(references, results.counted);
  logNormSummary(log, summary);
  logProblemResults(log, references, results);
  log.logEnd(validateNormalisationStep);
  return normSummaryOutcome(divisionId, divisionName, summary);
}

// ---------------------------------------------------------------------------
// The statistics file

std::string normStatsMd(const NormTable& references, std::span<const NormResultCounted> counted) {
  constexpr std::string_view header =
      "| original | rule-based | manual | reference | occurrences |\n"
      "| --- | --- | --- | --- | --- |\n";
  // A row is its texts and some 56 bytes around them; escapes may add more.
  std::size_t size = header.size();
  for (const NormResultCounted& result : counted) {
    // The borders of a row take 18 bytes and the count at most 20, which leaves 18 of the 56 for
    // the name of the class and the dashes of absent forms. This sets only the reserve: a longer
    // row makes the string grow.
    size += result.nrc_t0.size() + textSize(result.nrc_tm) + textSize(result.nrc_tr) + 56;
  }
  std::string out;
  out.reserve(size);
  out += header;
  for (const NormResultCounted& result : counted) {
    out += "| ";
    appendCell(out, result.nrc_t0);
    out += " | ";
    appendOptional(out, result.nrc_tr, appendCell);
    out += " | ";
    appendOptional(out, result.nrc_tm, appendCell);
    out += " | ";
    // The reference column holds the name of the validity class, not the form that the references
    // give.
    out += normValidityName(checkReference(result, references));
    out += " | ";
    appendDecimal(out, result.nrc_n);
    out += " | \n";
  }
  return out;
}

utils::Outcome<utils::Unit> writeNormStatsMd(const std::string& path, const NormTable& references,
                                             std::span<const NormResultCounted> counted,
                                             utils::HeldFifos& fifos) {
  // The text is complete before the file is touched, so an error while building it leaves the file
  // as it was.
  const std::string text = normStatsMd(references, counted);
  try {
    // Only an InternalError becomes a Failure of the outcome; other exceptions pass through to the
    // caller.
    utils::writeUtf8(path, text, fifos);
  } catch (const utils::InternalError& error) {
    // A statistics file that cannot be written costs this division only.
    return utils::Failure{{error.what()}, {}};
  }
  return utils::Success{utils::unit};
}

// ---------------------------------------------------------------------------
// Validation of the model

std::string missingNormalisationLine(const NormResultIsolated& key, std::int64_t count) {
  std::string line = quotePadded(key.nri_t0);
  line += arrowText;
  // The manual form wins over the rule-based one when both are present. With neither, an empty
  // text is quoted in its place.
  const std::optional<std::string>& shown = key.nri_tm ? key.nri_tm : key.nri_tr;
  appendQuotePadded(line, shown ? std::string_view(*shown) : std::string_view());
  line += '(';
  line += std::to_string(count);
  line += ')';
  return line;
}

// The heading gives the number of distinct results, and each result follows on a line of its own.
// The line break comes before each entry, so the report does not end in one: two results make
// three lines.
std::string missingNormalisationsReport(std::string_view divisionId, std::string_view divisionName,
                                        const NormCounts& missing) {
  std::string report =
      "Derived " + std::to_string(missing.size()) + " different missing normalisations for ";
  report += divisionId;
  report += " (";
  report += divisionName;
  report += ") from the given rules:";
  for (const auto& [key, n] : missing) {
    report += '\n';
    report += missingNormalisationLine(key, n);
  }
  return report;
}

// Keeps the results that isNormalised accepts and reports them as one warning, or logs a success
// when there are none. Either way the outcome goes through logOutcomeOf under the same name and is
// returned to the caller. The references play no part here.
utils::Outcome<utils::Unit> reportModelNormalisation(utils::Logger& log,
                                                     std::string_view divisionId,
                                                     std::string_view divisionName,
                                                     std::span<const NormResultCounted> counted) {
  NormCounts missing;
  for (const NormResultCounted& result : counted) {
    // The hint at the end saves the search when `counted` comes in the order of the keys, as
    // countedResults gives it. It is only a hint: it does not decide where a key is placed.
    if (isNormalised(result)) missing.emplace_hint(missing.end(), NormResultIsolated{result.nrc_t0, result.nrc_tm, result.nrc_tr}, result.nrc_n);
  }
  if (missing.empty()) {
    return utils::logOutcomeOf(log, modelOutcomeName,
                               utils::Outcome<utils::Unit>(utils::Success{utils::unit}));
  }
  // The whole report, line breaks included, is a single message, so the outcome carries one
  // warning however many normalisations are missing.
  utils::Messages report{missingNormalisationsReport(divisionId, divisionName, missing)};
  return utils::logOutcomeOf(
      log, modelOutcomeName,
      utils::Outcome<utils::Unit>(utils::Warning{std::move(report), utils::unit}));
}

}  // namespace fendo::norms
