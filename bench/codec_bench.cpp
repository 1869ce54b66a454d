// Throughput of the page's data codecs on a read-sized block (2000 bytes,
// the socket's largest read) and on a 1 MiB area, and the cost of one
// timestamp. Bytes processed count the input of each transform.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/codec/codepage.h"
#include "core/codec/crc16.h"
#include "core/codec/hex.h"
#include "core/codec/timestamp.h"

namespace {

std::string RandomBytes(std::size_t n, bool noZero) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(noZero ? 1 + rng() % 255 : rng() % 256);
  return s;
}

// Hex text whose decoded form is `n` non-zero bytes.
std::string HexText(std::size_t n) { return FormatHex(RandomBytes(n, true)); }

void BM_FormatHex(benchmark::State& state) {
  const std::string in = RandomBytes(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(FormatHex(in));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_ParseSendHex(benchmark::State& state) {
  const std::string in = HexText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ParseSendHex(in));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_ParseHexPairs(benchmark::State& state) {
  const std::string in = HexText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ParseHexPairs(in));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_ModbusCrc16(benchmark::State& state) {
  // Beyond 65535 bytes only the first (size mod 65536) count, so the 1 MiB
  // case measures 64 KiB - 1 bytes.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(state.range(0)), 65535);
  const std::string in = RandomBytes(n, false);
  for (auto _ : state) benchmark::DoNotOptimize(ModbusCrc16(in));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Device text as it arrives: GBK Chinese with ASCII numbers and line ends.
std::string GbkLines(std::size_t n) {
  const std::string line = EncodeText("温度传感器 12.5℃ 湿度 45%\r\n", CodePage::Gb18030);
  std::string s;
  while (s.size() < n) s += line;
  s.resize(n);
  return s;
}

// One decoder per endpoint, fed read by read: a cut character waits.
void DecodeReads(benchmark::State& state, const std::string& in) {
  TextDecoder dec(CodePage::Gb18030);
  std::string out;
  for (auto _ : state) {
    out.clear();
    dec.Decode(in, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_DecodeGb18030(benchmark::State& state) {
  DecodeReads(state, GbkLines(static_cast<std::size_t>(state.range(0))));
}

void BM_DecodeAsciiAsGb18030(benchmark::State& state) {
  DecodeReads(state, std::string(static_cast<std::size_t>(state.range(0)), 'x'));
}

// Binary data on a text page: nearly every byte is invalid.
void BM_DecodeBinary(benchmark::State& state) {
  const std::string in = RandomBytes(2000, false);
  TextDecoder dec(state.range(0) ? CodePage::Gb18030 : CodePage::Utf8);
  std::string out;
  for (auto _ : state) {
    out.clear();
    dec.Decode(in, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_EncodeGb18030(benchmark::State& state) {
  const std::string in = DecodeText(GbkLines(static_cast<std::size_t>(state.range(0))), CodePage::Gb18030);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeText(in, CodePage::Gb18030));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_GetTimeStamp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetTimeStamp());
}

}  // namespace

BENCHMARK(BM_DecodeGb18030)->Arg(2000)->Arg(1 << 20);
BENCHMARK(BM_DecodeAsciiAsGb18030)->Arg(2000);
BENCHMARK(BM_DecodeBinary)->Arg(1)->Arg(0);  // 1: GB18030, 0: UTF-8
BENCHMARK(BM_EncodeGb18030)->Arg(2000);
BENCHMARK(BM_FormatHex)->Arg(2000)->Arg(1 << 20);
BENCHMARK(BM_ParseSendHex)->Arg(2000)->Arg(1 << 20);
BENCHMARK(BM_ParseHexPairs)->Arg(2000)->Arg(1 << 20);
BENCHMARK(BM_ModbusCrc16)->Arg(2000)->Arg(1 << 20);
BENCHMARK(BM_GetTimeStamp);
