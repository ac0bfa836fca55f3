// Outcomes of Fendo's steps: success, success with warnings, or failure, and
// how they combine, chain, convert, print and log.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "utils/InternalError.h"
#include "utils/Logging.h"
#include "utils/Result.h"
#include "utils/Show.h"

namespace fendo::utils {

/// Warning and error messages, in the order in which they arose.
using Messages = std::vector<std::string>;

/// The value of a step that yields nothing of interest; shown as "()".
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};
inline constexpr Unit unit{};

template <typename T>
struct Success {
  T value;
  bool operator==(const Success&) const = default;
};
// clang-format off
template <typename T> Success(T) -> Success<T>;
Success(const char*) -> Success<std::string>;
// clang-format on

template <typename T>
struct Warning {
  Messages warnings;
  T value;
  // Warnings first: when they differ the values are never compared.
  bool operator==(const Warning&) const = default;
};
// clang-format off
template <typename T> Warning(Messages, T) -> Warning<T>;
Warning(Messages, const char*) -> Warning<std::string>;
// clang-format on

/// A failure holds no value, so it converts to an outcome of any value type.
struct Failure {
  Messages errors;
  Messages warnings;
  bool operator==(const Failure&) const = default;
};

/// In the order of the alternatives of Outcome's variant.
enum class OutcomeKind : std::uint8_t { Success, Warning, Failure };

template <typename T>
class Outcome;

template <typename T>
inline constexpr bool isOutcome = false;
template <typename T>
inline constexpr bool isOutcome<Outcome<T>> = true;

namespace detail {

inline const Messages& noMessages() {
  static const Messages empty;
  return empty;
}

/// `first` followed by `second`; moves, never copies, the messages.
inline Messages joinMessages(Messages first, Messages second) {
  if (first.empty()) return second;
  first.insert(first.end(), std::make_move_iterator(second.begin()),
               std::make_move_iterator(second.end()));
  return first;
}

/// Calls a continuation with the value, as an rvalue when it takes one, else
/// as an lvalue (for `[&](A& a) {...}`), else with no argument at all.
template <typename K, typename V>
decltype(auto) invokeWith(K& k, V&& v) {
  if constexpr (std::is_invocable_v<K&, V&&>) {
    return std::invoke(k, std::forward<V>(v));
  } else if constexpr (std::is_invocable_v<K&, V&>) {
    return std::invoke(k, v);
  } else {
    static_assert(std::is_invocable_v<K&>, "the continuation cannot take this value");
    return std::invoke(k);
  }
}

template <typename K, typename V>
using InvokeResult = decltype(invokeWith(std::declval<K&>(), std::declval<V>()));

/// A result that is `void` becomes Unit.
template <typename K, typename V>
auto invokeToValue(K& k, V&& v) {
  if constexpr (std::is_void_v<InvokeResult<K, V&&>>) {
    invokeWith(k, std::forward<V>(v));
    return unit;
  } else {
    return invokeWith(k, std::forward<V>(v));
  }
}

}  // namespace detail

/// The result of a step. Which variant it is decides alone whether the step
/// succeeded, warned or failed: a Warning may carry no warnings and a Failure
/// no errors.
template <typename T>
class [[nodiscard]] Outcome {
 public:
  using value_type = T;

  Outcome(Success<T> success) : data_(std::move(success)) {}
  template <typename U>
  requires(!std::same_as<U, T> && std::constructible_from<T, U&&>) Outcome(Success<U> success)
      : data_(Success<T>{T(std::move(success.value))}) {}
  Outcome(Warning<T> warning) : data_(std::move(warning)) {}
  template <typename U>
  requires(!std::same_as<U, T> && std::constructible_from<T, U&&>) Outcome(Warning<U> warning)
      : data_(Warning<T>{std::move(warning.warnings), T(std::move(warning.value))}) {}
  Outcome(Failure failure) : data_(std::move(failure)) {}

  OutcomeKind kind() const { return static_cast<OutcomeKind>(data_.index()); }
  bool isSuccess() const { return kind() == OutcomeKind::Success; }
  bool isWarning() const { return kind() == OutcomeKind::Warning; }
  bool isFailure() const { return kind() == OutcomeKind::Failure; }

  /// The value of a Success or a Warning; asking a Failure for one is an
  /// internal error.
  T& value() & { return valueOf(*this); }
  const T& value() const& { return valueOf(*this); }
  T&& value() && { return std::move(valueOf(*this)); }

  /// The errors of a Failure; empty for the other variants.
  const Messages& errors() const& {
    const auto* failure = std::get_if<Failure>(&data_);
    return failure ? failure->errors : detail::noMessages();
  }
  Messages errors() && {
    auto* failure = std::get_if<Failure>(&data_);
    return failure ? std::move(failure->errors) : Messages{};
  }
  /// The warnings of a Warning or a Failure; empty for a Success.
  const Messages& warnings() const& {
    if (const auto* warning = std::get_if<Warning<T>>(&data_)) return warning->warnings;
    if (const auto* failure = std::get_if<Failure>(&data_)) return failure->warnings;
    return detail::noMessages();
  }
  Messages warnings() && {
    if (auto* warning = std::get_if<Warning<T>>(&data_)) return std::move(warning->warnings);
    if (auto* failure = std::get_if<Failure>(&data_)) return std::move(failure->warnings);
    return {};
  }

  /// Applies `f` to the value of a Success or a Warning, keeping the
  /// warnings; a Failure passes unchanged and `f` is not called. A function
  /// returning void gives Unit.
  template <typename F>
  auto map(F&& f) && {
    using R = std::remove_cvref_t<decltype(detail::invokeToValue(f, std::declval<T&&>()))>;
    switch (kind()) {
      case OutcomeKind::Success:
        return Outcome<R>(Success<R>{detail::invokeToValue(f, std::move(value()))});
      case OutcomeKind::Warning: {
        auto& warning = std::get<Warning<T>>(data_);
        R mapped = detail::invokeToValue(f, std::move(warning.value));
        return Outcome<R>(Warning<R>{std::move(warning.warnings), std::move(mapped)});
      }
      case OutcomeKind::Failure:
        break;
    }
    return Outcome<R>(std::get<Failure>(std::move(data_)));
  }
  template <typename F>
  auto map(F&& f) const& {
    return Outcome(*this).map(std::forward<F>(f));
  }

  /// Replaces the value of a Success or a Warning with `v`.
  template <typename U>
  Outcome<std::decay_t<U>> replaceValue(U&& v) && {
    return std::move(*this).map([&](T&&) { return std::decay_t<U>(std::forward<U>(v)); });
  }

  /// Sequencing: hands the value to `k`, which returns the next outcome. After
  /// a Failure `k` is never called and the failure is the result; the
  /// warnings of a Warning go in front of those of k's outcome. `k` may take
  /// the value by value, by (const) reference, or take nothing.
  template <typename K>
  auto andThen(K&& k) && {
    return bind(std::move(*this), k);
  }
  template <typename K>
  auto andThen(K&& k) & {
    return bind(*this, k);
  }
  template <typename K>
  auto andThen(K&& k) const& {
    return bind(*this, k);
  }

  friend bool operator==(const Outcome& a, const Outcome& b) requires std::equality_comparable<T> {
    return a.data_ == b.data_;
  }

 private:
  template <typename Self>
  static auto& valueOf(Self& self) {
    if (auto* success = std::get_if<Success<T>>(&self.data_)) return success->value;
    if (auto* warning = std::get_if<Warning<T>>(&self.data_)) return warning->value;
    throw InternalError("the value of a failed outcome was asked for");
  }

  // `Self` is Outcome (moved from), Outcome& or const Outcome&.
  template <typename Self, typename K>
  static auto bind(Self&& self, K& k) {
    constexpr bool owned = !std::is_lvalue_reference_v<Self>;
    using V = std::conditional_t<owned, T&&, decltype(self.value())>;
    using R = std::remove_cvref_t<detail::InvokeResult<K, V>>;
    static_assert(isOutcome<R>, "the continuation must return an Outcome");
    switch (self.kind()) {
      case OutcomeKind::Success:
        return R(detail::invokeWith(k, static_cast<V>(valueOf(self))));
      case OutcomeKind::Warning: {
        auto& warning = std::get<Warning<T>>(self.data_);
        // An lvalue continuation may still look at this outcome: copy then.
        Messages before;
        if constexpr (owned) {
          before = std::move(warning.warnings);
        } else {
          before = warning.warnings;
        }
        return prependWarnings(std::move(before),
                               R(detail::invokeWith(k, static_cast<V>(warning.value))));
      }
      case OutcomeKind::Failure:
        break;
    }
    if constexpr (owned) {
      return R(std::get<Failure>(std::move(self.data_)));
    } else {
      return R(Failure(std::get<Failure>(self.data_)));
    }
  }

  template <typename U>
  static Outcome<U> prependWarnings(Messages before, Outcome<U> after) {
    switch (after.kind()) {
      case OutcomeKind::Success:
        return Warning<U>{std::move(before), std::move(after).value()};
      case OutcomeKind::Warning: {
        U value = std::move(after.value());
        return Warning<U>{detail::joinMessages(std::move(before), std::move(after).warnings()),
                          std::move(value)};
      }
      case OutcomeKind::Failure:
        break;
    }
    Messages errors = std::move(after).errors();
    return Failure{std::move(errors),
                   detail::joinMessages(std::move(before), std::move(after).warnings())};
  }

  std::variant<Success<T>, Warning<T>, Failure> data_;
};

// ---------------------------------------------------------------------------
// Joining outcomes: both are always examined; errors and warnings of both are
// gathered, the first operand's first.

/// Joins two outcomes, the values (when neither failed) through `f(a, b)`.
template <typename A, typename B, typename F>
auto joinWith(Outcome<A> first, Outcome<B> second, F&& f) {
  using R = std::remove_cvref_t<std::invoke_result_t<F&, A&&, B&&>>;
  if (first.isFailure() || second.isFailure()) {
    Messages errors = detail::joinMessages(std::move(first).errors(), std::move(second).errors());
    return Outcome<R>(
        Failure{std::move(errors),
                detail::joinMessages(std::move(first).warnings(), std::move(second).warnings())});
  }
  const bool warned = first.isWarning() || second.isWarning();
  R value = std::invoke(f, std::move(first).value(), std::move(second).value());
  if (!warned) return Outcome<R>(Success<R>{std::move(value)});
  return Outcome<R>(
      Warning<R>{detail::joinMessages(std::move(first).warnings(), std::move(second).warnings()),
                 std::move(value)});
}

/// Application: the function of the first outcome applied to the value of
/// the second, with the joins of joinWith.
template <typename F, typename X>
auto applyOutcome(Outcome<F> function, Outcome<X> argument) {
  return joinWith(std::move(function), std::move(argument),
                  [](F&& f, X&& x) { return std::invoke(std::move(f), std::move(x)); });
}

/// Joins two outcomes and keeps the first one's value.
template <typename A, typename B>
Outcome<A> keepFirst(Outcome<A> first, Outcome<B> second) {
  return joinWith(std::move(first), std::move(second), [](A&& a, B&&) { return std::move(a); });
}

/// Joins two outcomes and keeps the second one's value.
template <typename A, typename B>
Outcome<B> keepSecond(Outcome<A> first, Outcome<B> second) {
  return joinWith(std::move(first), std::move(second), [](A&&, B&& b) { return std::move(b); });
}

/// The combination of two values of a list-like type: concatenation.
template <typename T>
requires requires(T& a, T& b) {
  a.insert(a.end(), b.begin(), b.end());
}
T combineValues(T first, T second) {
  if (first.empty()) return second;
  first.insert(first.end(), std::make_move_iterator(second.begin()),
               std::make_move_iterator(second.end()));
  return first;
}
inline Unit combineValues(Unit, Unit) {
  return unit;
}

/// Combination: joins two outcomes and combines their values, the first's
/// value first.
template <typename T>
Outcome<T> combine(Outcome<T> first, Outcome<T> second) {
  return joinWith(std::move(first), std::move(second),
                  [](T&& a, T&& b) { return combineValues(std::move(a), std::move(b)); });
}

/// The neutral element of combine: a Success of the empty value.
template <std::default_initializable T>
Outcome<T> emptyOutcome() {
  return Success<T>{T{}};
}

// ---------------------------------------------------------------------------
// Steps. A step is any callable that takes the division's Logger& and
// returns an Outcome; chains of steps are built with andThen, which runs
// nothing after a failure. The forms below always run both steps, in order.

/// Runs `first`, then `second`, always both, and joins their outcomes
/// through `f` as joinWith does.
template <typename F, typename StepA, typename StepB>
auto runBothWith(Logger& log, F&& f, StepA&& first, StepB&& second) {
  auto a = std::invoke(first, log);
  auto b = std::invoke(second, log);
  return joinWith(std::move(a), std::move(b), std::forward<F>(f));
}

/// Runs both steps and keeps the second one's value (errors and warnings of both).
template <typename StepA, typename StepB>
auto runBothKeepSecond(Logger& log, StepA&& first, StepB&& second) {
  auto a = std::invoke(first, log);
  auto b = std::invoke(second, log);
  return keepSecond(std::move(a), std::move(b));
}

/// Runs both steps and keeps the first one's value (errors and warnings of both).
template <typename StepA, typename StepB>
auto runBothKeepFirst(Logger& log, StepA&& first, StepB&& second) {
  auto a = std::invoke(first, log);
  auto b = std::invoke(second, log);
  return keepFirst(std::move(a), std::move(b));
}

/// Runs a computation in the logger and makes its result a Success (void
/// gives Unit); it never warns or fails.
template <typename Computation>
auto liftStep(Logger& log, Computation&& computation) {
  auto value = detail::invokeToValue(computation, log);
  return Outcome<decltype(value)>(Success<decltype(value)>{std::move(value)});
}

/// Sequencing for steps written as plain statements: takes the outcomes of
/// steps one after another, gathering their warnings in order, until the
/// first failure. Gives exactly what the same steps chained by andThen give,
/// while every earlier value stays in scope:
///
///   StepChain chain;
///   auto model = chain.take(readModel(log, params));
///   if (!model) return std::move(chain).failure();
///   auto images = chain.take(readImages(log, params, *model));
///   if (!images) return std::move(chain).failure();
///   return std::move(chain).finish(collate(*model, *images));
class StepChain {
 public:
  /// The value of a Success or a Warning (whose warnings are gathered);
  /// nothing after a Failure, which ends the chain.
  template <typename T>
  std::optional<T> take(Outcome<T> outcome) {
    if (failure_) throw InternalError("a step ran after its chain had failed");
    switch (outcome.kind()) {
      case OutcomeKind::Success:
        return std::move(outcome).value();
      case OutcomeKind::Warning: {
        warned_ = true;
        std::optional<T> value(std::move(outcome.value()));
        warnings_ = detail::joinMessages(std::move(warnings_), std::move(outcome).warnings());
        return value;
      }
      case OutcomeKind::Failure:
        break;
    }
    Messages errors = std::move(outcome).errors();
    failure_ = Failure{std::move(errors),
                       detail::joinMessages(std::move(warnings_), std::move(outcome).warnings())};
    return std::nullopt;
  }

  /// The value of a step that never fails, its warnings gathered as by take.
  /// A Failure is a fault of Fendo's own: it ends the run, naming `step`
  /// and the failure's messages.
  template <typename T>
  T takeInfallible(Outcome<T> outcome, std::string_view step) {
    if (outcome.isFailure()) {
      std::string message = "The step that never fails failed: ";
      message += step;
      for (const std::string& error : outcome.errors()) message += "\n" + error;
      for (const std::string& warning : outcome.warnings()) message += "\n" + warning;
      throw InternalError(message);
    }
    return *take(std::move(outcome));
  }

  bool failed() const { return failure_.has_value(); }

  /// The failure that ended the chain: its errors, and the warnings gathered
  /// before it followed by its own. Converts to an outcome of any value type.
  Failure failure() && {
    if (!failure_) throw InternalError("a chain that did not fail was asked for its failure");
    return std::move(*failure_);
  }

  /// The end of a chain that did not fail: a Warning with every gathered
  /// warning when any step warned (even with none), else a Success.
  template <typename T>
  Outcome<std::decay_t<T>> finish(T&& value) && {
    if (failure_) return std::move(*failure_);
    if (warned_) return Warning<std::decay_t<T>>{std::move(warnings_), std::forward<T>(value)};
    return Success<std::decay_t<T>>{std::forward<T>(value)};
  }

 private:
  bool warned_ = false;
  Messages warnings_;
  std::optional<Failure> failure_;
};

// ---------------------------------------------------------------------------
// Conversions.

/// Production mode: a Warning becomes a Failure whose errors are its warnings.
template <typename T>
Outcome<T> failWarning(Outcome<T> outcome) {
  if (!outcome.isWarning()) return outcome;
  return Failure{std::move(outcome).warnings(), {}};
}

/// A Failure becomes a Warning with its errors and then its warnings, and `v`.
template <typename T>
Outcome<T> fixFailureWith(T v, Outcome<T> outcome) {
  if (!outcome.isFailure()) return outcome;
  Messages errors = outcome.errors();
  return Warning<T>{detail::joinMessages(std::move(errors), std::move(outcome).warnings()),
                    std::move(v)};
}

inline constexpr std::string_view encounteredNothing = "Encountered Nothing";
inline constexpr std::string_view encounteredLeft = "Encountered Left: ";

template <typename T>
Outcome<T> failNothing(std::optional<T> value) {
  if (value) return Success<T>{std::move(*value)};
  return Failure{{std::string(encounteredNothing)}, {}};
}

template <std::default_initializable T>
Outcome<T> warnNothing(std::optional<T> value) {
  if (value) return Success<T>{std::move(*value)};
  return Warning<T>{{std::string(encounteredNothing)}, T{}};
}

namespace detail {

template <typename T>
std::vector<T> listOfOne(T value) {
  std::vector<T> list;
  list.push_back(std::move(value));
  return list;
}

}  // namespace detail

/// A read result: its value as a Success, or a Failure "Encountered Left: "
/// followed by the error text.
template <typename T>
Outcome<T> failLeft(Result<T> result) {
  if (result.ok()) return Success<T>{std::move(result).value()};
  return Failure{{std::string(encounteredLeft) + result.error()}, {}};
}

/// As failLeft, but an error gives a Warning with the empty value.
template <std::default_initializable T>
Outcome<T> warnLeft(Result<T> result) {
  if (result.ok()) return Success<T>{std::move(result).value()};
  return Warning<T>{{std::string(encounteredLeft) + result.error()}, T{}};
}

/// A value as a list of one; an error as a Warning with the empty list.
template <typename T>
Outcome<std::vector<T>> skipLeft(Result<T> result) {
  if (result.ok()) return Success{detail::listOfOne(std::move(result).value())};
  return Warning<std::vector<T>>{{std::string(encounteredLeft) + result.error()}, {}};
}

// Step forms of the conversions: they log nothing.
template <typename T>
Outcome<T> failNothingT(Logger&, std::optional<T> value) {
  return failNothing(std::move(value));
}
template <typename T>
Outcome<T> warnNothingT(Logger&, std::optional<T> value) {
  return warnNothing(std::move(value));
}
template <typename T>
Outcome<T> failLeftT(Logger&, Result<T> result) {
  return failLeft(std::move(result));
}
template <typename T>
Outcome<T> warnLeftT(Logger&, Result<T> result) {
  return warnLeft(std::move(result));
}
template <typename T>
Outcome<std::vector<T>> skipLeftT(Logger&, Result<T> result) {
  return skipLeft(std::move(result));
}

// ---------------------------------------------------------------------------
// Logged conversions of read results: the context and the error go to the
// log; the outcome keeps the error text unchanged.

/// Logs "context\nerror" at `level` (nothing is built when it is filtered).
void logReadError(Logger& log, LogLevel level, std::string_view context, std::string_view error);

/// The context of a failed read of one input file: the fixed text and the
/// file's path as the division's parameters give it.
struct FileContext {
  std::string_view context;
  std::string_view path;
};

/// "<context> '<path>':", a line feed and `message`.
[[nodiscard]] std::string fileContextText(const FileContext& file, std::string_view message);

/// "<context> '<path>':", a line feed and the reader's error, logged at
/// `level` and given back. With several files of one kind only the path
/// tells which to mend, so the outcome's message carries the whole of it.
std::string logFileReadError(Logger& log, LogLevel level, const FileContext& file,
                             std::string_view error);

/// A mandatory input: a failed read fails the step (logged at Fail).
template <typename T>
Outcome<T> failLeftAndLog(Logger& log, std::string_view context, Result<T> result) {
  if (result.ok()) return Success<T>{std::move(result).value()};
  logReadError(log, LogLevel::Fail, context, result.error());
  return Failure{{result.error()}, {}};
}

/// failLeftAndLog for a read of one file: the message names the file.
template <typename T>
Outcome<T> failLeftAndLog(Logger& log, const FileContext& file, Result<T> result) {
  if (result.ok()) return Success<T>{std::move(result).value()};
  return Failure{{logFileReadError(log, LogLevel::Fail, file, result.error())}, {}};
}

/// An input that an empty value can replace: a failed read warns (at Warn)
/// and yields `empty`.
template <typename T>
Outcome<T> warnLeftAndLog(Logger& log, std::string_view context, Result<T> result, T empty) {
  if (result.ok()) return Success<T>{std::move(result).value()};
  logReadError(log, LogLevel::Warn, context, result.error());
  return Warning<T>{{result.error()}, std::move(empty)};
}
template <std::default_initializable T>
Outcome<T> warnLeftAndLog(Logger& log, std::string_view context, Result<T> result) {
  return warnLeftAndLog(log, context, std::move(result), T{});
}

/// warnLeftAndLog for a read of one file: the message names the file.
template <std::default_initializable T>
Outcome<T> warnLeftAndLog(Logger& log, const FileContext& file, Result<T> result) {
  if (result.ok()) return Success<T>{std::move(result).value()};
  return Warning<T>{{logFileReadError(log, LogLevel::Warn, file, result.error())}, T{}};
}

/// An optional input: a successful read gives a list of one value, a failed
/// one warns (at Warn) and gives the empty list, so the lists of several
/// reads combine to the values that could be read.
template <typename T>
Outcome<std::vector<T>> skipLeftAndLog(Logger& log, std::string_view context, Result<T> result) {
  if (result.ok()) return Success{detail::listOfOne(std::move(result).value())};
  logReadError(log, LogLevel::Warn, context, result.error());
  return Warning<std::vector<T>>{{result.error()}, {}};
}

/// skipLeftAndLog for a read of one file: the message names the file.
template <typename T>
Outcome<std::vector<T>> skipLeftAndLog(Logger& log, const FileContext& file, Result<T> result) {
  if (result.ok()) return Success{detail::listOfOne(std::move(result).value())};
  return Warning<std::vector<T>>{{logFileReadError(log, LogLevel::Warn, file, result.error())}, {}};
}

// ---------------------------------------------------------------------------
// Printing and logging how a step ended. Only the variant and the messages
// count; the value is never looked at.

/// "DONE", "DONE with N warnings" or "FAILED with N errors and M warnings".
std::string prettyOutcome(OutcomeKind kind, const Messages& errors, const Messages& warnings);
void printOutcome(OutcomeKind kind, const Messages& errors, const Messages& warnings,
                  std::ostream& out);
void printOutcomeAndErrors(OutcomeKind kind, const Messages& errors, const Messages& warnings,
                           std::ostream& out);
void logOutcomeSummary(Logger& log, std::string_view name, OutcomeKind kind, const Messages& errors,
                       const Messages& warnings);

template <typename T>
std::string prettyOutcome(const Outcome<T>& outcome) {
  return prettyOutcome(outcome.kind(), outcome.errors(), outcome.warnings());
}

/// Writes the summary line to `out`.
template <typename T>
void printOutcome(const Outcome<T>& outcome, std::ostream& out = std::cout) {
  printOutcome(outcome.kind(), outcome.errors(), outcome.warnings(), out);
}

/// Writes the summary line, then every error and every warning under its
/// numbered header ("\nError 1:", "\nWarning 1:").
template <typename T>
void printOutcomeAndErrors(const Outcome<T>& outcome, std::ostream& out = std::cout) {
  printOutcomeAndErrors(outcome.kind(), outcome.errors(), outcome.warnings(), out);
}

/// Logs how the step `name` ended (Info on success, Warn with the warnings,
/// Fail with the errors and warnings) and passes its outcome on unchanged.
template <typename T>
Outcome<T> logOutcomeOf(Logger& log, std::string_view name, Outcome<T> outcome) {
  logOutcomeSummary(log, name, outcome.kind(), outcome.errors(), outcome.warnings());
  return outcome;
}

// ---------------------------------------------------------------------------
// The text form of outcomes (see utils/Show.h for the values they carry).

void showsPrec(std::string& out, int prec, Unit);

/// "Success v", "Warning [..] v", "Failure [..] [..]"; in parentheses from
/// precedence 11 on.
template <typename T>
void showsPrec(std::string& out, int prec, const Outcome<T>& outcome) {
  if (prec > 10) out += '(';
  switch (outcome.kind()) {
    case OutcomeKind::Success:
      out += "Success ";
      showsPrec(out, 11, outcome.value());
      break;
    case OutcomeKind::Warning:
      out += "Warning ";
      showsPrec(out, 11, outcome.warnings());
      out += ' ';
      showsPrec(out, 11, outcome.value());
      break;
    case OutcomeKind::Failure:
      out += "Failure ";
      showsPrec(out, 11, outcome.errors());
      out += ' ';
      showsPrec(out, 11, outcome.warnings());
      break;
  }
  if (prec > 10) out += ')';
}

}  // namespace fendo::utils
