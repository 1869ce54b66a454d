// What a page's reply rules cost per received block: the first match over
// ten rules that all miss a 2000-byte block (the socket's largest read),
// for each kind, and a pathological expression that PCRE2's match limit
// ends.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_TextContains);
BENCHMARK(BM_HexStartsWith);
BENCHMARK(BM_TextRegex);
BENCHMARK(BM_HexRegex);
BENCHMARK(BM_PathologicalRegex);
