// Throughput of the typed value stream: ten million mixed values written
// and read through TWriter/TReader on a memory stream, beside a plain
// memcpy of the same bytes. The program prints the ratios at the end
// (memcpy's time over ours: 1 would be memcpy's speed).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/extended.h"
#include "platform/memory_stream.h"
#include "ratio_report.h"
#include "tablefile/reader.h"
#include "tablefile/writer.h"

namespace {

using namespace zam;

constexpr int kValues = 10'000'000;
constexpr int kValuesPerGroup = 16;  // one list of 14 values per group
constexpr std::int32_t kBufferSize = 16384;

const std::string kShortText = "Grade 17";
const std::string kLongText(300, 'L');
const Extended kFloat = ExtendedFromDouble(45800.25);

void WriteMix(TWriter& w) {
  for (int i = 0; i < kValues / kValuesPerGroup; ++i) {
    w.PutListStart();
    w.PutInteger(i & 0x3F);           // 8-bit
    w.PutInteger(1000 + (i & 0xFF));  // 16-bit
    w.PutInteger(100000 + i);         // 32-bit
    w.PutString(kShortText);
    w.PutFloat(kFloat);
    w.PutBoolean(i & 1);
    w.PutInteger(-(i & 0x7F));
    w.PutString(kShortText);
    w.PutInteger(-70000 - i);
    w.PutBoolean(true);
    w.PutFloat(kFloat);
    w.PutInteger(-2000);
    w.PutString((i & 15) == 0 ? kLongText : kShortText);  // a long text now and then
    w.PutBoolean(false);
    w.PutListEnd();
  }
}

// Texts as new strings (GetString()), into one string reused
// (GetString(out)), or as views of the reader's buffer (GetStringView, as
// the table file reader takes them).
enum class TextForm { New, Reused, View };

template <TextForm kForm>
std::int64_t ReadMix(TReader& r) {
  std::int64_t sum = 0;
  std::string text;
  const auto textSize = [&] {
    if constexpr (kForm == TextForm::Reused) {
      r.GetString(text);
      return static_cast<std::int64_t>(text.size());
    } else if constexpr (kForm == TextForm::View) {
      return static_cast<std::int64_t>(r.GetStringView(text).size());
    } else {
      return static_cast<std::int64_t>(r.GetString().size());
    }
  };
  for (int i = 0; i < kValues / kValuesPerGroup; ++i) {
    r.GetListStart();
    sum += r.GetInteger();
    sum += r.GetInteger();
    sum += r.GetInteger();
    sum += textSize();
    sum += r.GetFloat().bytes[7];
    sum += r.GetBoolean();
    sum += r.GetInteger();
    sum += textSize();
    sum += r.GetInteger();
    sum += r.GetBoolean();
    sum += r.GetFloat().bytes[7];
    sum += r.GetInteger();
    sum += textSize();
    sum += r.GetBoolean();
    r.GetListEnd();
  }
  return sum;
}

TMemoryStream& Encoded() {
  static TMemoryStream* stream = [] {
    auto* m = new TMemoryStream;
    TWriter w(*m, kBufferSize);
    WriteMix(w);
    w.FlushOut();
    return m;
  }();
  return *stream;
}

void BM_Write(benchmark::State& state) {
  TMemoryStream m;
  // The storage is kept when the size goes back to 0: this measures the
  // writer, not the allocator.
  m.SetSize(Encoded().Size());
  for (auto _ : state) {
    m.SetSize(0);  // as a save to a memory stream begins
    TWriter w(m, kBufferSize);
    WriteMix(w);
    w.FlushOut();
  }
  state.SetBytesProcessed(state.iterations() * m.Size());
  state.SetItemsProcessed(state.iterations() * kValues);
}

template <TextForm kForm>
void ReadAll(benchmark::State& state) {
  TMemoryStream& m = Encoded();
  for (auto _ : state) {
    m.SetPosition(0);
    TReader r(m, kBufferSize);
    benchmark::DoNotOptimize(ReadMix<kForm>(r));
  }
  state.SetBytesProcessed(state.iterations() * m.Size());
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Memcpy(benchmark::State& state) {
  TMemoryStream& m = Encoded();
  const auto size = static_cast<std::size_t>(m.Size());
  std::unique_ptr<char[]> target(new char[size]);
  std::memset(target.get(), 0, size);
  for (auto _ : state) {
    std::memcpy(target.get(), m.Memory(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * m.Size());
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Read(benchmark::State& state) { ReadAll<TextForm::New>(state); }
void BM_ReadReusingText(benchmark::State& state) { ReadAll<TextForm::Reused>(state); }
void BM_ReadTextViews(benchmark::State& state) { ReadAll<TextForm::View>(state); }

BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReusingText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  zam::bench::SideBySideReporter reporter;
  zam::bench::RunWith(reporter, argc, argv);
  reporter.PrintSpeedup("value stream write vs memcpy", "BM_Write", "BM_Memcpy");
  reporter.PrintSpeedup("value stream read vs memcpy", "BM_Read", "BM_Memcpy");
  reporter.PrintSpeedup("(texts into one reused string) vs memcpy", "BM_ReadReusingText", "BM_Memcpy");
  reporter.PrintSpeedup("(texts as views of the buffer) vs memcpy", "BM_ReadTextViews", "BM_Memcpy");
  benchmark::Shutdown();
  return 0;
}
