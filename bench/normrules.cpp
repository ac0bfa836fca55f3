// Validating a generated normalisation rule set of 500 to 1000 rules per
// class (the seven classes together: 3500 to 7000 rules).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "norms/NormRules.h"
#include "norms/RuleValidation.h"

namespace {

using fendo::norms::NormRules;
using fendo::norms::Rule;

// Patterns are written with the letters a to t, normal forms with u to z, so
// no normal form creates a pattern and the validation runs all its checks. A
// pattern of one class lies inside one of a later class now and then, and
// every tenth rule of the later classes is derived from an earlier rule, so
// shadowings and redundancies are found and written too.
NormRules generatedRules(std::size_t perClass) {
  std::mt19937 rng(24);
  const auto text = [&rng](char from, int letters, std::size_t minLength, std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(minLength, maxLength);
    std::uniform_int_distribution<int> letter(0, letters - 1);
    std::string t(length(rng), ' ');
    for (char& c : t) c = static_cast<char>(from + letter(rng));
    return t;
  };
  const auto pattern = [&] { return text('a', 20, 3, 6); };
  const auto normal = [&] { return text('u', 6, 1, 4); };

  NormRules rules;
  while (rules.alphabet.size() < perClass) rules.alphabet.emplace(pattern(), normal());
  while (rules.assimilation.size() < perClass) rules.assimilation.emplace(pattern(), normal());
  const auto fill = [&](fendo::norms::RuleMap& rulesOfClass) {
    while (rulesOfClass.size() < perClass) {
      if (rulesOfClass.size() % 10 == 0) {
        // Implied by an alphabet rule: its pattern behind a few more letters.
        auto general = rules.alphabet.begin();
        std::advance(general, static_cast<long>(rulesOfClass.size() % rules.alphabet.size()));
        const std::string tail = text('u', 6, 1, 2);
        rulesOfClass.emplace(general->first + tail, Rule{general->second + tail, {}});
        continue;
      }
      Rule rule{normal(), {}};
      if (rulesOfClass.size() % 7 == 0) rule.except = {pattern() + pattern(), pattern()};
      rulesOfClass.emplace(pattern(), std::move(rule));
    }
  };
  fill(rules.anywhere);
  fill(rules.prefix);
  fill(rules.suffix);
  while (rules.wholeWord.size() < perClass)
    rules.wholeWord.emplace(pattern() + pattern(), normal());
  while (rules.unchanged.size() < perClass) rules.unchanged.insert(pattern() + pattern());
  return rules;
}

void BM_ValidateNormRules(benchmark::State& state) {
  const NormRules rules = generatedRules(static_cast<std::size_t>(state.range(0)));
  fendo::utils::Messages warnings;
  for (auto _ : state) {
    auto outcome = fendo::norms::validateNormRules(rules);
    warnings = std::move(outcome).warnings();
    benchmark::DoNotOptimize(warnings.data());
  }
  // One line per finding after each warning's count line.
  const auto findings = [&warnings](std::size_t i) {
    return i < warnings.size() ? static_cast<double>(std::ranges::count(warnings[i], '\n')) : 0.0;
  };
  state.counters["shadowings"] = findings(0);
  state.counters["redundancies"] = findings(1);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 7);
}
BENCHMARK(BM_ValidateNormRules)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
