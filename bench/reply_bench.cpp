// What a page's reply rules cost per received block: the first match over
// ten rules that all miss a 2000-byte block (the socket's largest read),
// for each kind; expressions that make a backtracking engine take seconds
// ("(a+)+$" on "aaa…b": 21.6 s for 1000 rules over 2000 bytes, 0.6 s for
// one rule over 30 KB under PCRE2), here linear, with and without the
// block's budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "reply/replyrules.h"

namespace {

std::string Block(bool text) {
  std::mt19937 rng(7);
  std::string s(2000, '\0');
  for (char& c : s) c = text ? static_cast<char>('a' + rng() % 26) : static_cast<char>(rng() % 256);
  return s;
}

void Run(benchmark::State& state, reply::MatchKind kind, bool hex, const std::string& pattern, bool textBlock) {
  std::vector<reply::Rule> rules(10);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    rules[i].kind = kind;
    rules[i].matchHex = hex;
    rules[i].pattern = pattern + (kind == reply::MatchKind::Regex ? "" : std::to_string(i));
  }
  const reply::CMatcher matcher(rules, CodePage::Gb18030);
  const std::string block = Block(textBlock);
  for (auto _ : state) benchmark::DoNotOptimize(matcher.FirstMatch(block));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}

void BM_TextContains(benchmark::State& s) { Run(s, reply::MatchKind::Contains, false, "温度?", true); }
void BM_HexStartsWith(benchmark::State& s) { Run(s, reply::MatchKind::StartsWith, true, "01 03 0", false); }
void BM_TextRegex(benchmark::State& s) { Run(s, reply::MatchKind::Regex, false, "^T=\\d+\\r\\n$|ID\\?", true); }
void BM_HexRegex(benchmark::State& s) { Run(s, reply::MatchKind::Regex, true, "^01 03 .. .. 00 02", false); }
void BM_PathologicalRegex(benchmark::State& s) { Run(s, reply::MatchKind::Regex, false, "^(\\w+\\s?)*$!", true); }

// `count` rules "(a+)+$" against `size` bytes of 'a' ended by 'b', in ms
// per block; budgetMs 0 runs every rule to its end.
void Nested(benchmark::State& state, int count, std::size_t size, int budgetMs) {
  reply::Rule r;
  r.kind = reply::MatchKind::Regex;
  r.pattern = "(a+)+$";
  const std::vector<reply::Rule> rules(static_cast<std::size_t>(count), r);
  const auto budget = budgetMs > 0 ? std::chrono::microseconds(budgetMs * 1000) : std::chrono::microseconds::max();
  const reply::CMatcher matcher(rules, CodePage::Gb18030, budget);
  const std::string block = std::string(size - 1, 'a') + "b";
  for (auto _ : state) benchmark::DoNotOptimize(matcher.FirstMatch(block));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
void BM_Nested1000RulesBlock2000(benchmark::State& s) { Nested(s, 1000, 2000, 0); }
void BM_Nested1000RulesBlock2000Budget(benchmark::State& s) { Nested(s, 1000, 2000, 5); }
void BM_Nested1RuleBlock30K(benchmark::State& s) { Nested(s, 1, 30000, 0); }

// The first block a fresh set of 1000 rules sees: the expressions' state
// machines are still being built.
void BM_Nested1000RulesFirstBlock(benchmark::State& state) {
  reply::Rule r;
  r.kind = reply::MatchKind::Regex;
  r.pattern = "(a+)+$";
  const std::vector<reply::Rule> rules(1000, r);
  const std::string block = std::string(1999, 'a') + "b";
  for (auto _ : state) {
    state.PauseTiming();
    const reply::CMatcher matcher(rules, CodePage::Gb18030, std::chrono::microseconds::max());
    state.ResumeTiming();
    benchmark::DoNotOptimize(matcher.FirstMatch(block));
  }
}

}  // namespace

BENCHMARK(BM_TextContains);
BENCHMARK(BM_HexStartsWith);
BENCHMARK(BM_TextRegex);
BENCHMARK(BM_HexRegex);
BENCHMARK(BM_PathologicalRegex);
BENCHMARK(BM_Nested1000RulesBlock2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nested1000RulesBlock2000Budget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nested1000RulesFirstBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nested1RuleBlock30K)->Unit(benchmark::kMillisecond);
