// A day on a busy line: rows past the list's memory budget go to the spool,
// and every row stays findable. BM_RowMemory weighs one small row;
// BM_DayOnTheBench keeps a day of Modbus-like traffic (60 million rows with
// PT_BENCH_FULL, 5 million in the smoke run) in a list with a budget of
// 1 GiB (the smoke run's budget shrinks in proportion, so it spools too),
// then finds a pattern in every row and goes back to the first one.
#include "bench_common.h"
#include "pipeline/datamodbus.h"
#include "pipeline/dataobjectchain.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/receivepath.h"
#include "stallmeter.h"
#include "view/rowfinder.h"
#include "view_biglist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

// Seen in every 1000th answer.
const QByteArray kDayPattern("\xDE\xAD\xBE\xEF", 4);
constexpr size_t kPatternEvery = 1000;

// Polls of eight bytes and their 25-byte answers, each row's bytes its own.
class TDayRowSource {
public:
  QByteArray Frame(size_t n) const {
    if (n % 2 == 0) {
      QByteArray poll("\x01\x03\x00\x00\x00\x0A\x00\x00", 8);
      poll[2] = char(n >> 8);
      poll[3] = char(n);
      return poll;
    }
    QByteArray answer(25, '\0');
    answer[0] = 0x01;
    answer[1] = 0x03;
    answer[2] = 20;
    for (int i = 3; i < 23; ++i)
      answer[i] = char((n >> ((i % 4) * 8)) + i);
    if (n / 2 % kPatternEvery == 0)
      answer.replace(7, 4, kDayPattern);
    return answer;
  }
  TVexlinDataObject *Row(size_t n) const {
    auto *row = new TVexlinDataBinary_Modbus(Frame(n), n % 2 ? spRx : spTx, mbtRTU);
    row->Time = 46000.0 + double(n) / 86400000.0;
    return row;
  }
};

double ElapsedMs(const QElapsedTimer &clock) {
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_DayOnTheBench(benchmark::State &state) {
  const size_t rows = FullRun() ? 60'000'000 : 5'000'000;
  const uint64_t budget = (uint64_t(1) << 30) / 60 * (rows / 1'000'000);
  const TDayRowSource source;
  for (auto _ : state) {
    TBenchList list;
    list.tree.SetMemoryBudget(budget);
    ResetPeakRss();
    TStallMeter meter;
    QElapsedTimer clock;
    clock.start();
    for (size_t done = 0; done < rows; done += kBatch) {
      TDataObjectChain chain;
      for (size_t n = done; n < std::min(rows, done + kBatch); ++n)
        chain.Append(source.Row(n));
      list.view.AppendChain(std::move(chain));
      QCoreApplication::processEvents();
    }
    const double fillMs = ElapsedMs(clock);
    double maxStall = meter.MaxStallMs();
    state.counters["fill_stall_ms"] = maxStall;

    TRowFinder finder(list.tree);
    clock.restart();
    finder.SetPattern(TByteFinder(kDayPattern, false));
    while (!finder.Counted())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double findMs = ElapsedMs(clock);
    maxStall = std::max(maxStall, meter.MaxStallMs());
    if (finder.Occurrences() != rows / 2 / kPatternEvery)
      state.SkipWithError("the find did not count every occurrence");

    clock.restart();
    list.tree.ScrollToNode(list.tree.NodeAt(0), false);
    list.tree.viewport()->repaint();
    const double firstRowMs = ElapsedMs(clock);
    const auto *first =
        dynamic_cast<const TVexlinDataBinary *>(list.tree.RowData(list.tree.NodeAt(0)));
    if (!first || first->Data() != source.Frame(0))
      state.SkipWithError("the first row did not come back");

    state.counters["rows"] = double(list.tree.RowCount());
    state.counters["budget_MiB"] = double(budget) / 1048576.0;
    state.counters["peak_rss_MiB"] = ProcStatusMiB("VmHWM:");
    state.counters["list_MiB"] = double(list.tree.RowsMemory()) / 1048576.0;
    state.counters["spool_MiB"] = double(list.tree.SpoolSize()) / 1048576.0;
    state.counters["spooled_rows"] = double(list.tree.SpooledRows());
    state.counters["fill_s"] = fillMs / 1000.0;
    state.counters["find_s"] = findMs / 1000.0;
    state.counters["first_row_ms"] = firstRowMs;
    state.counters["max_stall_ms"] = maxStall;
  }
}
BENCHMARK(BM_DayOnTheBench)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 10 million 12-byte Pelmar 97 rows cut by the receive path from a byte
// stream, as from a line: the growth of resident memory per row.
void BM_RowMemory(benchmark::State &state) {
  constexpr size_t kRows = 10'000'000;
  const QByteArray frame = QByteArray::fromHex("2A610008010223148107AA0D");
  constexpr size_t kFramesPerRead = 8192;
  const QByteArray read = frame.repeated(kFramesPerRead);
  for (auto _ : state) {
    VexlinDataObjects_Initialize();
    TBenchList list;
    TVexlinReceiver receiver;
    receiver.SetParser(&receiver.fVexlinParser_Pelmar);
    // Memory earlier benchmarks freed goes back first, or the rows would
    // reuse it unseen.
    ::malloc_trim(0);
    const double before = ProcStatusMiB("VmRSS:");
    for (size_t done = 0; done < kRows; done += kFramesPerRead) {
      receiver.Receive(read, QByteArrayLiteral("Rx"));
      TDataObjectChain chain;
      VexlinDataObject_POP(chain);
      list.view.AppendChain(std::move(chain));
    }
    const double after = ProcStatusMiB("VmRSS:");
    const size_t rows = list.tree.RowCount();
    if (rows < kRows)
      state.SkipWithError("rows were lost");
    state.counters["rows"] = double(rows);
    state.counters["bytes_per_row"] = (after - before) * 1048576.0 / double(rows);
    state.counters["counted_per_row"] = double(list.tree.RowsMemory()) / double(rows);
  }
}
BENCHMARK(BM_RowMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
