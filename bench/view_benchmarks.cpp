/*
 * Benchmarks the terminal list view: appending 10 million rows, painting at the top, middle and
 * bottom, a width change with its background re-measure, and appending 1 million rows, then
 * scrolling to the end and painting. The same 1 million rows also go through a QTreeView over a
 * flat model, as a comparison. BM_ViewAppend leaves its filled list in gBig, and the paint and
 * width benchmarks reuse it through BigList, which builds it if it is absent. The 1-million-row
 * runs drop gBig first. Each run also records MeasureMemcpyMBps beside its own figures.
 */
#include "bench_common.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/dataobjectregistry.h"
#include "view/terminalview.h"
#include "view_biglist.h"
#include "view_rows.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>
#include <chrono>
#include <memory>

namespace {

// DoNotOptimize on the pixels keeps the compiler from discarding the paint as unused.
void Render(QWidget &widget, QImage &image) {
  widget.render(&image);
  benchmark::DoNotOptimize(image.constBits());
}

void BM_ViewAppend(benchmark::State &state) {
  // Drops a list an earlier benchmark left, before any timing starts.
  gBig.reset();
  for (auto _ : state) {
    state.PauseTiming();
    // The old list's teardown and the new list's construction (show and processEvents) happen with
    // the timer paused, so only the fill is timed.
    gBig.reset();
    gBig = std::make_unique<TBenchList>();
    state.ResumeTiming();
    // Fill pauses the timer around building each chain, so the figure counts AppendChain alone.
    Fill(*gBig, kBigRows, &state);
  }
  // kIsRate divides by the elapsed time: 10 million rows in 2 s gives 5 million rows per second.
  state.counters["rows_per_s"] = benchmark::Counter(double(kBigRows) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  // Read from the list the last iteration built, which stays in gBig for the later benchmarks.
  state.counters["bytes_per_row"] = double(gBig->tree.MemoryUsage()) / double(kBigRows);
  state.counters["memcpy_MBps"] = MeasureMemcpyMBps(1 << 20);
}
BENCHMARK(BM_ViewAppend)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewPaint(benchmark::State &state) {
  TBenchList &list = BigList();
  TVexlinTree &tree = list.tree;
  // maxY is the offset at which the last row touches the viewport's bottom; the argument 0, 1 or 2
  // picks the top, the middle or the end.
  const int64_t maxY = tree.TotalHeight() - tree.viewport()->height();
  const int64_t y[] = {0, maxY / 2, maxY};
  tree.SetScrollY(y[state.range(0)]);
  // Lets the events the scroll posted run, so the timed renders only paint.
  QApplication::processEvents();
  QImage image(tree.size(), QImage::Format_RGB32);
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Render(tree, image);
    ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms"] = ms / double(state.iterations());
  state.counters["memcpy_MBps"] = MeasureMemcpyMBps(1 << 20);
}
BENCHMARK(BM_ViewPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A width change: every kind hears the new data width, every row becomes
// unmeasured, and the visible rows are measured and painted at once. The
// rows out of sight are re-measured by the list's background pass, whose
// duration is reported as background_ms.
void BM_ViewWidthChange(benchmark::State &state) {
  TBenchList &list = BigList();
  TVexlinTree &tree = list.tree;
  // The scroll to the last row the filling asked for comes first: the
  // list then rests in the middle, and the rows below are measured by the
  // background pass.
  while (tree.IsFramePending())
    QApplication::processEvents();
  tree.SetScrollY((tree.TotalHeight() - kHeight) / 2);
  // Wide enough for the larger of the two widths the loop switches between.
  QImage image(QSize(kWidth + 100, kHeight), QImage::Format_RGB32);
  double ms = 0;
  double background = 0;
  int width = kWidth;
  for (auto _ : state) {
    // Alternates the width, giving 1100 on the first iteration and 1000 on the second, so each
    // iteration is a real change.
    width = width == kWidth ? kWidth + 100 : kWidth;
    const auto start = std::chrono::steady_clock::now();
    tree.resize(width, kHeight);
    // A zero time limit handles the pending resize and layout events once, without user input.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 0);
    Render(tree, image);
    const auto painted = std::chrono::steady_clock::now();
    ms += std::chrono::duration<double, std::milli>(painted - start).count();
    // The wait for the background pass is kept out of the timer and summed into background
    // instead.
    state.PauseTiming();
    const auto bgStart = std::chrono::steady_clock::now();
    // The last row counts as measured only once the background pass has reached the end of the
    // list.
    while (!tree.IsMeasured(tree.LastNode()))
      QApplication::processEvents();
    background +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bgStart)
            .count();
    state.ResumeTiming();
  }
  state.counters["ms"] = ms / double(state.iterations());
  state.counters["background_ms"] = background / double(state.iterations());
  state.counters["memcpy_MBps"] = MeasureMemcpyMBps(1 << 20);
}
// Four iterations give two widenings and two narrowings.
BENCHMARK(BM_ViewWidthChange)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr size_t kScrollRows = 1'000'000;

void BM_AppendScroll1M(benchmark::State &state) {
  gBig.reset(); // keep the machine's memory for this run
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto list = std::make_unique<TBenchList>();
    // With no state passed, row creation is included in ms.
    Fill(*list, kScrollRows, nullptr);
    list->tree.ScrollToNode(list->tree.LastNode(), false);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 0);
    QImage image(list->tree.size(), QImage::Format_RGB32);
    Render(list->tree, image);
    ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming(); // not the teardown
    list.reset();
    state.ResumeTiming();
  }
  state.counters["ms"] = ms / double(state.iterations());
  state.counters["memcpy_MBps"] = MeasureMemcpyMBps(1 << 20);
}
BENCHMARK(BM_AppendScroll1M)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows through Qt's item views: a flat model whose rows give their
// height through the size-hint role.
class TRowModel : public QAbstractItemModel {
public:
  // The model holds only a reference, so the measuring view must outlive it.
  explicit TRowModel(TVexlinView &measuringView) : fView(measuringView) {}
  // The model owns every row it took from a chain.
  ~TRowModel() override {
    for (TVexlinDataObject *o : fRows)
      delete o;
  }
  void AppendChain(TDataObjectChain chain) {
    const int start = int(fRows.size());
    // Rows are announced before they are stored: 10000 rows appended to 20000 give rows 20000 to
    // 29999.
    beginInsertRows({}, start, start + int(chain.Size()) - 1);
    fRows.reserve(fRows.size() + chain.Size());
    // TakeFirst moves each object out of the chain, so the chain no longer holds it.
    while (!chain.IsEmpty())
      fRows.push_back(chain.TakeFirst());
    endInsertRows();
  }
  QModelIndex index(int row, int column, const QModelIndex &parent) const override {
    // Flat: only the invisible root has children.
    return parent.isValid() ? QModelIndex() : createIndex(row, column);
  }
  QModelIndex parent(const QModelIndex &) const override { return {}; }
  int rowCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : int(fRows.size());
  }
  int columnCount(const QModelIndex &) const override { return 4; }
  QVariant data(const QModelIndex &index, int role) const override {
    TVexlinDataObject *o = fRows[size_t(index.row())];
    // The height is measured again on every request, starting from 16; the width is a fixed 100.
    if (role == Qt::SizeHintRole) {
      int height = 16;
      o->MeasureHeight(fView, nullptr, nullptr, height);
      return QSize(100, height);
    }
    // Only column 0 shows anything: the row number.
    if (role == Qt::DisplayRole && index.column() == 0)
      return index.row();
    return {};
  }

private:
  TVexlinView &fView;
  std::vector<TVexlinDataObject *> fRows;
};

void BM_TreeViewAppendScroll1M(benchmark::State &state) {
  gBig.reset();
  TVexlinTree measuring; // what the objects measure against
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      // The teardown is not part of the figure: the timer pauses before the
      // view and model go out of scope and resumes after them.
      struct TResume {
        // The guard is declared before the model and the view, so its destructor runs after
        // theirs.
        benchmark::State &s;
        ~TResume() { s.ResumeTiming(); }
      } resume{state};
      TRowModel model(measuring);
      QTreeView view;
      // Non-uniform heights make the view ask each row's size hint.
      view.setUniformRowHeights(false);
      view.setRootIsDecorated(false);
      view.setModel(&model);
      view.resize(kWidth, kHeight);
      view.show();
      TBenchRowSource source;
      // 100 batches of kBatch rows, each followed by a scroll to the bottom, as a live list would
      // follow.
      for (size_t done = 0; done < kScrollRows; done += kBatch) {
        model.AppendChain(source.Chain(kBatch));
        view.scrollToBottom();
      }
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 0);
      QImage image(view.size(), QImage::Format_RGB32);
      Render(view, image);
      ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
      state.PauseTiming();
    }
  }
  state.counters["ms"] = ms / double(state.iterations());
  state.counters["memcpy_MBps"] = MeasureMemcpyMBps(1 << 20);
}
BENCHMARK(BM_TreeViewAppendScroll1M)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
