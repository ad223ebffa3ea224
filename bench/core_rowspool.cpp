// The packet list's oldest rows going to the spool file and coming back.
#include "bench_common.h"
#include "pipeline/datapelmar97.h"
#include "pipeline/rowspool.h"

#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace {

constexpr int kRows = 1000000;
// Rows per WriteBlock call: 1,000,000 rows make 61 full blocks (999,424 rows) and a last block of
// 576.
constexpr int kBlock = 16384;

// A million 12-byte Pelmar 97 rows written in blocks, as the list moves its
// oldest rows out, then read back in order, as a find or a save walks them.
void BM_SpoolWriteRead(benchmark::State &state) {
  // Each iteration's spool file is created in this folder, which is removed when the benchmark
  // returns.
  QTemporaryDir dir;
  std::vector<std::unique_ptr<TVexlinDataObject>> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    QByteArray frame(12, Qt::Uninitialized);
    // Byte k of row i is i * 13 + k truncated to a char, so neighbouring rows differ.
    for (int k = 0; k < 12; ++k)
      frame[k] = static_cast<char>(i * 13 + k);
    auto *row = new TVexlinDataBinary_Pelmar97(std::move(frame), i % 2 ? spTx : spRx);
    row->Time = 46000.0 + i / 86400.0;
    rows.emplace_back(row);
  }
  // WriteBlock takes a span of raw pointers, so they are gathered once, outside the timed part.
  std::vector<const TVexlinDataObject *> pointers;
  pointers.reserve(kRows);
  for (const auto &row : rows)
    pointers.push_back(row.get());

  using Clock = std::chrono::steady_clock;
  double writeSeconds = 0, readSeconds = 0;
  int64_t done = 0;
  std::vector<int64_t> offsets(kRows), blockOffsets;
  for (auto _ : state) {
    // A fresh spool each iteration, so the file holds only this iteration's million rows.
    TRowSpool spool(dir.path());
    if (!spool.Open()) {
      state.SkipWithError(spool.ErrorText().toUtf8().constData());
      break;
    }
    const auto writeStart = Clock::now();
    for (int at = 0; at < kRows; at += kBlock) {
      const int n = std::min(kBlock, kRows - at);
      if (!spool.WriteBlock(std::span(pointers).subspan(at, n), blockOffsets)) {
        state.SkipWithError(spool.ErrorText().toUtf8().constData());
        // Return rather than break, so no rate counters are computed from a failed run.
        return;
      }
      // Stores this block's offsets at the rows' own indices, so row i is read back from
      // offsets[i].
      std::copy(blockOffsets.begin(), blockOffsets.end(), offsets.begin() + at);
    }
    const auto readStart = Clock::now();
    int64_t bytes = 0;
    for (int i = 0; i < kRows; ++i) {
      const auto row = spool.Read(offsets[i]);
      if (!row) {
        state.SkipWithError(spool.ErrorText().toUtf8().constData());
        return;
      }
      bytes += static_cast<const TVexlinDataBinary &>(*row).Data().size();
    }
    const auto end = Clock::now();
    benchmark::DoNotOptimize(bytes);
    writeSeconds += std::chrono::duration<double>(readStart - writeStart).count();
    readSeconds += std::chrono::duration<double>(end - readStart).count();
    state.counters["file_bytes_per_row"] = static_cast<double>(spool.Size()) / kRows;
    done += kRows;
  }
  // Zero when the first iteration failed, which would divide by zero seconds.
  if (done > 0) {
    state.counters["write_rows_per_s"] = static_cast<double>(done) / writeSeconds;
    state.counters["read_rows_per_s"] = static_cast<double>(done) / readSeconds;
  }
}
BENCHMARK(BM_SpoolWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
