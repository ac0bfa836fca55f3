// The forms of the messages that Fendo prints and docs/messages.md quotes,
// each as the program puts it together, its variable parts written ⟨so⟩. A
// form is one line, or the lines that the program always prints together;
// a quoted message must be made of whole forms. MessagesTest checks that
// the fixed parts of every form come from the program's string literals,
// and CausesTest that what a cause prints is made of these forms.
#pragma once

#include <string_view>
#include <vector>

#include "MessageMatch.h"

namespace fendo::guide {

// Gathers the wording of the program's messages in one table, which messageForms turns into
// patterns for matching. Alternative endings are entries of their own, such as "from (id)" alone
// and with "<-- not found", and lines that may be printed apart are separate entries, while "\n"
// joins those that belong together. Neighbouring literals are one entry until a comma, so a lost
// comma silently merges two forms. Blanks count as written. Escapes are those of C++: \\\" in an
// entry stands for \" in the message, as where a decoding error quotes a key inside a quoted text.
inline constexpr std::string_view kMessageForms[] = {
    // Starting a run
    "ERROR processing configs and runtime arguments",
    "Could not read configs from \"⟨path⟩\"",
    "Runtime args could not be processed completely:",
    "errors:",
    "unrecognized option `⟨option⟩'",
    "option `⟨option⟩' is ambiguous; could be one of:",
    "option `⟨option⟩' requires an argument ⟨argument⟩",
    "option `⟨option⟩' doesn't allow an argument",
    "option `⟨option⟩' requires a non-empty argument ⟨argument⟩",
    "unrecognized non-option args:",
    "Invalid log level: '⟨level⟩'\nRun with `--help` for usage info.",
    "Invalid log level: '⟨level⟩'",
    "Option ⟨option⟩ names one file for every division, but ⟨n⟩ divisions are to be processed; "
    "select one of "
    "them with --div",
    "Options ⟨option⟩ and ⟨option⟩ name one file for every division, but ⟨n⟩ divisions are to be "
    "processed; "
    "select one of them with --div",
    "No division with identifier '⟨division⟩' in the configuration file. The configured divisions "
    "are: ⟨divisions⟩.",
    "No divisions with identifiers ⟨divisions⟩ in the configuration file. The configured divisions "
    "are: ⟨divisions⟩.",
    "No division with identifier '⟨division⟩' in the configuration file. The configuration file "
    "configures no division.",
    "--wit=⟨texts⟩ selects none of the witness files of division ⟨division⟩: ⟨files⟩. The texts of "
    "--wit are looked for in the file names, and letter case counts.",
    "The ⟨role⟩ path '⟨path⟩' names the same file as the configuration file '⟨path⟩'. The division "
    "is not "
    "processed, so that no file is overwritten.",
    "The ⟨role⟩ ⟨path or input⟩ '⟨path⟩' names the same file as the ⟨role⟩ ⟨path or input⟩ "
    "'⟨path⟩'. The "
    "division is not processed, so that no file is overwritten.",
    "The ⟨role⟩ ⟨path or input⟩ '⟨path⟩' names the same file as the ⟨role⟩ ⟨path or input⟩ "
    "'⟨path⟩' of "
    "division ⟨division⟩. The division is not processed, so that no file is overwritten.",
    "The run must hold ⟨n⟩ FIFOs open at once, in division ⟨division⟩, but the limit of open "
    "files (⟨n⟩) leaves room for ⟨n⟩. A FIFO stays open from the first division that writes it "
    "to the last one: raise the limit (ulimit -n), or let each FIFO be written by divisions that "
    "follow one another. No division is processed.",
    "Beware: stdout encoding is not UTF-8, but: ⟨encoding⟩\nTrying to set encoding to UTF-8 "
    "...\nDone",

    // Reading YAML and JSON files
    "ERROR reading model file '⟨path⟩':",
    "ERROR reading image file '⟨path⟩':",
    "ERROR reading standoff file '⟨path⟩':",
    "InvalidYaml (Just (YamlException \"Yaml file not found: ⟨path⟩\"))",
    "InvalidYaml (Just (YamlException \"Yaml file not found: ⟨path⟩ (⟨reason⟩)\"))",
    "InvalidYaml (Just (YamlException \"Yaml file cannot be read: ⟨path⟩ (⟨reason⟩)\"))",
    "InvalidYaml (Just (YamlParseException {yamlProblem = \"⟨problem⟩\", yamlContext = "
    "\"⟨context⟩\", "
    "yamlProblemMark = YamlMark {yamlIndex = ⟨i⟩, yamlLine = ⟨l⟩, yamlColumn = ⟨c⟩}}))",
    "DuplicateKey {_duplicateKey = \"⟨key⟩\", _firstKeyMark = YamlMark {yamlIndex = ⟨i⟩, yamlLine "
    "= ⟨l⟩, "
    "yamlColumn = ⟨c⟩}, _duplicateKeyMark = YamlMark {yamlIndex = ⟨i⟩, yamlLine = ⟨l⟩, yamlColumn "
    "= ⟨c⟩}}",
    "DecodingFailure \"Error in ⟨place⟩: key \\\"⟨key⟩\\\" not found\"",
    "DecodingFailure \"Error in ⟨place⟩: parsing ⟨kind⟩ failed, key \\\"⟨key⟩\\\" not found\"",
    "DecodingFailure \"Error in ⟨place⟩: expected ⟨kind⟩, but encountered ⟨kind⟩\"",
    "DecodingFailure \"Error in ⟨place⟩: parsing ⟨kind⟩ failed, expected ⟨kind⟩, but encountered "
    "⟨kind⟩\"",
    "DecodingFailure \"Error in ⟨place⟩: parsing ⟨kind⟩ failed, expected one of the tags [⟨tags⟩], "
    "but found tag "
    "\\\"⟨tag⟩\\\"\"",
    "DecodingFailure \"Error in ⟨place⟩: parsing Float failed, unexpected ⟨kind⟩\"",
    "MultipleDocuments",
    "NonStringKey \"⟨place⟩\"",
    "UnknownAlias {_anchorName = \"⟨name⟩\"}",
    "NonStringKeyAlias \"⟨name⟩\" ⟨value⟩",
    "OtherParseException YAML nesting deeper than ⟨n⟩ levels",
    "OtherParseException YAML aliases expand to more than ⟨n⟩ values",
    "sections nested more than ⟨n⟩ levels deep",

    // Reading XML files
    "Could not parse model from file ⟨path⟩",
    "Parsed no standoff list",
    "⟨path⟩: error: cannot read file: ⟨reason⟩",
    "⟨path⟩:⟨line⟩: error: ⟨problem⟩",
    "⟨path⟩:⟨line⟩: error: Entity '⟨name⟩' not substituted",
    "⟨path⟩:⟨line⟩: error: Entity '⟨name⟩' not substituted: entity '⟨name⟩' refers to itself (an "
    "entity loop)",
    "⟨path⟩:⟨line⟩: error: Entity '⟨name⟩' not substituted: the entities would expand the "
    "document's ⟨n⟩ bytes to more than ⟨n⟩ bytes",
    "⟨path⟩: error: too many errors and warnings; the rest are left out",
    "⟨path⟩: warning: external entity not loaded: ⟨path⟩",
    "element ⟨element⟩: expected element ⟨element⟩, but found ⟨what⟩",
    "document: expected element ⟨element⟩, but found ⟨what⟩",
    "element ⟨element⟩: expected element ⟨element⟩, but no content is left",
    "element ⟨element⟩: expected character data, but no content is left",
    "element ⟨element⟩: attribute ⟨name⟩ is missing",
    "element ⟨element⟩: content left unread: ⟨what⟩",
    "element ⟨element⟩: attribute left unread: ⟨name⟩",
    "Cannot read Float from string '⟨text⟩'.",
    "Cannot read model from path '⟨path⟩'.",
    "Cannot read standoff from path '⟨path⟩'.",
    "File extension '⟨extension⟩' is not supported (use .xml or .yaml).",

    // Parsing a transcription
    "ERROR parsing model",
    "Edition: ⟨division⟩",
    "Section: ⟨section⟩",
    "ERROR parsing image",
    "DivisionId: ⟨division⟩",
    "WitnessId: ⟨witness⟩",
    "SectionId: ⟨section⟩",
    "(line ⟨l⟩, column ⟨c⟩):",
    "unexpected ⟨what⟩",
    "expecting ⟨what⟩",
    "following: ⟨text⟩",
    "failed at: ⟨text⟩",
    "markup nested deeper than ⟨n⟩ levels",
    "Ignoring ⟨n⟩ fragment(s) of a section that has content. DivisionId: ⟨division⟩, WitnessId: "
    "⟨witness⟩, "
    "SectionId: ⟨section⟩",
    "ERROR processing parse options",
    "Invalid custom alphabets. The following chars are set both running text and punctuation "
    "(maybe in one "
    "case by default): ⟨characters⟩",

    // Normalisation
    "ERROR reading norm references '⟨path⟩':",
    "Reading of normalisation references failed.",
    "DecodingFailure \"Error in ⟨place⟩: the word forms \\\"⟨form⟩\\\" and \\\"⟨form⟩\\\" are the "
    "same in lower "
    "case\"",
    "Reading of normalisation rules failed. '⟨path⟩':",
    "DecodingFailure \"Error in ⟨place⟩: empty pattern in class \\\"⟨class⟩\\\"\"",
    "DecodingFailure \"Error in ⟨place⟩: empty exception word in the rule for \\\"⟨pattern⟩\\\" in "
    "class "
    "\\\"⟨class⟩\\\"\"",
    "pattern \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: words are lower-cased before the "
    "rules apply; "
    "write it in lower case",
    "exception word \"⟨word⟩\" in the rule for \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: "
    "words are "
    "lower-cased before the rules apply; write it in lower case",
    "word form \"⟨word⟩\" in class \"⟨class⟩\" can never match: words are lower-cased before the "
    "rules apply; "
    "write it in lower case",
    "pattern \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: words hold no \"⟨character⟩\"; "
    "add it to the running-text alphabet",
    "exception word \"⟨word⟩\" in the rule for \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: "
    "words hold no \"⟨character⟩\"; add it to the running-text alphabet",
    "word form \"⟨word⟩\" in class \"⟨class⟩\" can never match: words hold no \"⟨character⟩\"; add "
    "it to the running-text alphabet",
    "pattern \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: words hold no \"⟨character⟩\" "
    "(⟨code point⟩); add it to the running-text alphabet",
    "exception word \"⟨word⟩\" in the rule for \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: "
    "words hold no \"⟨character⟩\" (⟨code point⟩); add it to the running-text alphabet",
    "word form \"⟨word⟩\" in class \"⟨class⟩\" can never match: words hold no \"⟨character⟩\" "
    "(⟨code point⟩); add it to the running-text alphabet",
    "pattern \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: words hold no ⟨code point⟩; "
    "add it to the running-text alphabet",
    "exception word \"⟨word⟩\" in the rule for \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: "
    "words hold no ⟨code point⟩; add it to the running-text alphabet",
    "word form \"⟨word⟩\" in class \"⟨class⟩\" can never match: words hold no ⟨code point⟩; add "
    "it to the running-text alphabet",
    "pattern \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: words hold no \"⟨character⟩\" "
    "(⟨code point⟩); write \"⟨character⟩\" as one precomposed character (NFC)",
    "exception word \"⟨word⟩\" in the rule for \"⟨pattern⟩\" in class \"⟨class⟩\" can never match: "
    "words hold no \"⟨character⟩\" (⟨code point⟩); write \"⟨character⟩\" as one precomposed "
    "character (NFC)",
    "word form \"⟨word⟩\" in class \"⟨class⟩\" can never match: words hold no \"⟨character⟩\" "
    "(⟨code point⟩); write \"⟨character⟩\" as one precomposed character (NFC)",
    "In normalisation rules '⟨path⟩':",
    "Validation of normalisation rules failed.",
    "Rule '⟨pattern⟩ -> ⟨replacement⟩' creates pattern(s): ⟨patterns⟩",
    "Detected ⟨n⟩ shadowings among normalisation rules:",
    "Rule '⟨pattern⟩ -> ⟨replacement⟩' shadowed by earlier applied '⟨pattern⟩ -> ⟨replacement⟩'",
    "Detected ⟨n⟩ redundancies among normalisation rules:",
    "Rule '⟨pattern⟩ -> ⟨replacement⟩' implied by more general '⟨pattern⟩ -> ⟨replacement⟩'",
    "the normalisation rules expand a word form by more than ⟨n⟩ bytes (at the rule for "
    "\"⟨pattern⟩\"): check "
    "the rules file",
    "Derived ⟨n⟩ different missing normalisations for ⟨division⟩ (⟨name⟩) from the given rules:",
    "'⟨word⟩'⟨blanks⟩ -> '⟨normal form⟩'⟨blanks⟩(⟨count⟩)",
    "Detected ⟨n⟩ different violating normalisations for ⟨division⟩ (⟨name⟩) (see logs for "
    "details)",
    "Detected ⟨n⟩ different missed normalisations for ⟨division⟩ (⟨name⟩) (see logs for details)",
    "Detected ⟨n⟩ different uncovered normalisations for ⟨division⟩ (⟨name⟩) (see logs for "
    "details)",
    "⟨class⟩ '⟨word⟩': manual ⟨form⟩, rule-based ⟨form⟩, reference ⟨form⟩, ⟨count⟩× in ⟨witnesses⟩",
    "'⟨word⟩'⟨blanks⟩ -> '⟨normal form⟩'⟨blanks⟩ (manual, overruling rule-based '⟨form⟩')",
    "'⟨word⟩'⟨blanks⟩ || ''⟨blanks⟩ (explicitly not normalised)",
    "ERROR writing norm statistics",

    // Preparing the collation
    "ERROR preparing collation input",
    "SectionIds of the model are not unique:\nAppearing more than once: ⟨sections⟩",
    "One or more given divisionIds do not match the model - expected: \"⟨division⟩\", but found: "
    "⟨divisions⟩",
    "Witness files: ⟨files⟩",
    "The configuration's divisionId \"⟨division⟩\" does not match the model's divisionId "
    "\"⟨division⟩\" in '⟨path⟩': the edition mixes the two",
    "Witnesses are not unique: ⟨witnesses⟩",
    "Sections of witness ⟨witness⟩ do not match sections of model.\nExpected: "
    "⟨sections⟩\nActually: ⟨sections⟩",
    "Missing: ⟨sections⟩",
    "Unexpected: ⟨sections⟩",
    "Validation of fragment failed for '⟨witness⟩':",
    "Could not validate anchored value with:",
    "  from (id)    ⟨identifier⟩",
    "  from (value) ⟨text⟩",
    "  to (id)      ⟨identifier⟩",
    "  to (value)   ⟨text⟩",
    "  from (value) ⟨text⟩ <-- found: ⟨text⟩",
    "  from (id)    ⟨identifier⟩ <-- not found",
    "  from (id)    ⟨identifier⟩ <-- not written in the edition",
    "  from (id)    ⟨identifier⟩ <-- stands after the end ⟨identifier⟩ in the text",
    "Fragment of '⟨witness⟩' from '⟨identifier⟩' to '⟨identifier⟩' fits the model but no single "
    "section of "
    "it: it is left out of the collation.",
    "Ignoring ⟨n⟩ labelled group(s) of the model for a witness that transcribes the section whole. "
    "DivisionId: ⟨division⟩, Label: ⟨label⟩, SectionId: ⟨section⟩",
    "Ignoring ⟨n⟩ labelled group(s) of the model on words that are neither collated nor written (in a "
    "deletion or a paragraph). DivisionId: ⟨division⟩, Label: ⟨label⟩, SectionId: ⟨section⟩",
    "Identifier '⟨identifier⟩' is given more than once in the model, in section ⟨section⟩: the "
    "edition would "
    "repeat it.",
    "Identifier '⟨identifier⟩' is given more than once in the model, in sections ⟨sections⟩: the "
    "edition "
    "would repeat it.",
    "No image found with witnessId '⟨witness⟩' to use as model.",
    "Non-unique witnessId '⟨witness⟩'. Found ⟨n⟩ matches.",
    "Cannot use image with witnessId '⟨witness⟩'as model.",
    "ImageSection '⟨section⟩' cannot be converted to model, because it is fragmentary.",

    // Collation
    "create edition failed with ⟨n⟩ errors and ⟨m⟩ warnings:",
    "processWitnessForFragment: empty model segment or missing predecessor",
    "processWitness:\nInvalid index ⟨n⟩ for list of length ⟨m⟩",
    "Error from createEdition during pairwise comparison",

    // Standoff notes
    "Could not (fully) validate standoff list '⟨path⟩'.\nValidations passed: ⟨n⟩\nValidations "
    "failed: ⟨m⟩",

    // The outside tool
    "ERROR running CollateX",
    "CollateX cannot run for section ⟨section⟩: COLLATEX_JAR is not set; it must name the CollateX "
    "jar",
    "CollateX could not be started for section ⟨section⟩: java: ⟨reason⟩",
    "CollateX wrote no graph for section ⟨section⟩: ⟨path⟩",
    "CollateX failed for section ⟨section⟩ with exit status ⟨n⟩",
    "CollateX failed for section ⟨section⟩ with signal ⟨n⟩ (SIG⟨name⟩)",
    "CollateX cannot run for section ⟨section⟩: the old graph ⟨path⟩ cannot be removed: ⟨reason⟩",
    "Section identifier \"⟨section⟩\" cannot name a CollateX file: it must not be empty, \".\" or "
    "\"..\", nor "
    "hold \"/\" or NUL",
    "Section identifier \"⟨section⟩\" cannot name a CollateX file: with \".graphml\" it is longer "
    "than the ⟨n⟩ "
    "bytes of a file name",
    "Witness identifier \"⟨witness⟩\" of section ⟨section⟩ cannot go through CollateX: it must not "
    "be empty, "
    "nor \"edition\", the model's identifier there",
    "Witness identifier \"⟨witness⟩\" cannot go through CollateX: it must not begin or end with "
    "white space, nor "
    "hold \", \"",
    "CollateX cannot run for section ⟨section⟩: its ⟨kind⟩ path '⟨path⟩' names the same file as "
    "the division's "
    "⟨role⟩ ⟨path or input⟩ '⟨path⟩', which it would overwrite",
    "CollateX cannot run for section ⟨section⟩: its ⟨kind⟩ path '⟨path⟩' names the same file as "
    "the "
    "configuration file '⟨path⟩', which it would overwrite",
    "CollateX cannot run for section ⟨section⟩: its ⟨kind⟩ path '⟨path⟩' names the same file as "
    "the ⟨role⟩ "
    "⟨path or input⟩ '⟨path⟩' of division ⟨division⟩, which it would overwrite",
    "Invalid input: no graph parsed",
    "Invalid input: no graph parsed for section ⟨section⟩: ⟨path⟩ has no \"graph\" element",
    "Invalid input: more than one graph parsed",
    "Invalid input: unknown edge type: ⟨type⟩",
    "Invalid input: Could not extract coherent path for witness '⟨witness⟩'. ⟨reason⟩",
    "Invalid input: the graph's repeated data values make more than ⟨n⟩ nodes and edges",
    "Invalid input: the CollateX alignment of witness '⟨witness⟩' ⟨what⟩",
    "CollateX section ⟨section⟩, witness ⟨witness⟩: Ambiguous link for nodeId ⟨node⟩. Matching "
    "images indexes: ⟨positions⟩; left unlinked, its words read as omitted and added",
    "CollateX section ⟨section⟩, witness ⟨witness⟩: Ambiguous link for nodeId ⟨node⟩. Matching "
    "model indexes: ⟨positions⟩; left unlinked, its words read as omitted and added",
    "CollateX algorithm \"⟨name⟩\" names no algorithm (d, dekker, m, medite, nw, needlemanwunsch, "
    "needleman-wunsch): Dekker is used",
    "CollateX section ⟨section⟩: the model has no words; its witnesses are collated without "
    "CollateX",
    "Ignoring ⟨n⟩ fragment(s) of a section that CollateX collates: it collates only the witnesses "
    "that transcribe a section whole. DivisionId: ⟨division⟩, SectionId: ⟨section⟩, WitnessIds: "
    "⟨witnesses⟩",

    // Writing
    "Element ⟨name⟩ is not a name of XML namespaces (one colon at most, a name on either side): no "
    "namespace-aware reader could read the edition, so it is not written",
    "Attribute ⟨name⟩ in element ⟨element⟩ is not a name of XML namespaces (one colon at most, a "
    "name on "
    "either side): no namespace-aware reader could read the edition, so it is not written",
    "Element ⟨name⟩: the edition declares no prefix but tei and xml, so it is not "
    "namespace-well-formed",
    "Attribute ⟨name⟩ in element ⟨element⟩: the edition declares no prefix but tei and xml, so it "
    "is not "
    "namespace-well-formed",
    "Namespace declaration ⟨name⟩ in element ⟨element⟩: the value \"⟨value⟩\" is dropped, the "
    "edition declares "
    "its namespaces itself",
    "Duplicate attribute ⟨name⟩ in element ⟨element⟩: the identifier \"⟨identifier⟩\" is written, "
    "the value "
    "\"⟨value⟩\" is dropped",

    // When Fendo stops at once
    "cannot write ⟨path⟩: ⟨reason⟩",
    "cannot create a temporary file for ⟨path⟩: ⟨reason⟩",
    "cannot create directory ⟨path⟩: ⟨reason⟩",
    "cannot create the CollateX directory ⟨path⟩: ⟨reason⟩",
    "cannot delete log file ⟨path⟩: ⟨reason⟩",
    "cannot clear log file ⟨path⟩: ⟨reason⟩",
    "cannot open ⟨path⟩: it is a symbolic link",
    "cannot open ⟨path⟩: ⟨reason⟩",
    "cannot write ⟨path⟩: the path names a folder",
    "cannot write to standard output: ⟨reason⟩",
    "cannot open /dev/null for a closed standard stream: ⟨reason⟩",

    // Lines that are not problems
    "===== SKIPPING: normalisation =====",
    "===== SKIPPING: validation of normalisations (no norm references) =====",
    "===== SKIPPING: validate model (no rules) =====",
    "===== SKIPPING: pairwise comparison =====",
    "===== SKIPPING: standoff =====",
    "create edition done successfully",
    "standoff validation done successfully",
    "Using image with witnessId '⟨witness⟩' as model.",
    "DONE",
    "FAIL on warning (production mode)",
};

/// The forms, cut at their variable parts.
inline std::vector<Pattern> messageForms() {
  // The list is built anew at each call and belongs to the caller, so a test that matches many
  // messages does better to call this once and keep the result.
  std::vector<Pattern> forms;
  // Each entry gives one pattern, in the order of the table, so an index into the result is also
  // an index into kMessageForms and can lead back to the readable form. The views point to string
  // literals, which live as long as the program; a pattern that keeps views into its form
  // therefore stays valid after this function returns.
  for (const std::string_view form : kMessageForms) forms.push_back(patternOf(form));
  return forms;
}

}  // namespace fendo::guide
