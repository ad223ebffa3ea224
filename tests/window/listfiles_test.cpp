// Saving and loading a large packet list in slices, with the status bar's
// progress and cancel.
#include "app/listfiles.h"
#include "app/statusprogress.h"
#include "connections/connectiontexts.h"
#include "layoutcheck.h"
#include "pipeline/logfile.h"
#include "tools/commandlinepanel.h"
#include "windowfixture.h"

#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <set>

namespace {

// Gives each test the window's packet list and its slicing saver and loader; with the zero slice
// budget set in SetUp a save or load of a few megabytes spreads over many event-loop turns, where
// progress, cancel and blocking can be observed.
class ListFilesTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    list = window->vstTerminal();
    files = window->ListFiles();
    // Every slice does only its least piece, so a few megabytes take many.
    files->SetSliceBudget(std::chrono::milliseconds(0));
  }

  // Fills the list through the window's queue: `count` packets of `size`
  // bytes with a log line now and then, all stamped `time`.
  void Fill(int count, int size, TDateTime time) {
    for (int i = 0; i < count; ++i)
      MakeRow(i, size, time)->Push();
    // Converted once so the comparison in the wait is between unsigned sizes, as RowCount returns.
    const size_t expected = static_cast<size_t>(count);
    // Pushed rows reach the list later through the window's queue, so the fill waits for the full
    // count.
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == expected; }));
  }

  // Row `i` of Fill.
  static TVexlinDataObject *MakeRow(int i, int size, TDateTime time) {
    // Every fiftieth row, starting with row 0, is a log line; the rest are binary rows filled with
    // the byte i, received for odd i and transmitted for even i. For 2000 rows that makes 40 log
    // lines and 1960 binary rows.
    TVexlinDataObject *row =
        i % 50 == 0 ? static_cast<TVexlinDataObject *>(
                          new TVexlinDataLog(QStringLiteral("line %1").arg(i), 0))
                    : new TVexlinDataBinary(QByteArray(size, char(i)), i % 2 ? spRx : spTx);
    row->Time = time;
    return row;
  }

  QByteArray Read(const QString &name) {
    QFile f(name);
    // A file that cannot be opened gives a marker instead of empty bytes, so comparing it with an
    // expected empty content cannot pass by accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  void Write(const QString &name, const QByteArray &bytes) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The list's rows as they would be saved.
  QByteArray Saved() {
    // Saved writes the current rows with the same SaveLogFile to a side file and reads them back,
    // giving exactly the bytes a finished save of the list must produce.
    std::vector<const TVexlinDataObject *> rows;
    for (size_t i = 0; i < list->RowCount(); ++i)
      rows.push_back(list->NodeAt(i)->Data());
    const QString reference = dir.filePath(QStringLiteral("reference.tmp"));
    EXPECT_TRUE(SaveLogFile(reference, rows));
    const QByteArray bytes = Read(reference);
    // Removed at once so it never counts among the directory's files.
    QFile::remove(reference);
    return bytes;
  }
  QStringList Files() const {
    // Hidden files are listed too, and *.txt* also matches names that go on after .txt, so a
    // leftover temporary file beside the target would show up here.
    return QDir(dir.path()).entryList({QStringLiteral("*.txt*")}, QDir::Files | QDir::Hidden);
  }
  bool Enabled(const char *action) const {
    return window->findChild<QAction *>(QLatin1String(action))->isEnabled();
  }
  // True only when all three file actions and the command line's clear button are disabled at
  // once.
  bool Blocked() const {
    return !Enabled("aSaveData") && !Enabled("aSaveSelected") && !Enabled("aOpenData") &&
           !window->CommandLine()->ClearButton()->isEnabled();
  }
  static TDateTime Stamp() {
    TDateTime t = 0;
    // Matches the proposed name below: 2021-03-04 05:06:07 gives "2021-03-04_05-06_log.txt".
    EXPECT_TRUE(TryEncodeDateTime({2021, 3, 4, 5, 6, 7, 0}, t));
    return t;
  }

  TVexlinTree *list = nullptr;
  TListFiles *files = nullptr;
  const QString proposed = QStringLiteral("2021-03-04_05-06_log.txt");
};

TEST_F(ListFilesTest, ALargeSaveRunsInSlicesWhileTheWindowGoesOn) {
  // 1960 binary rows of 1000 bytes, close to 2 MB, so at the zero slice budget the save needs many
  // slices.
  Fill(2000, 1000, Stamp());
  // Captured before the save starts, so rows pushed while it runs must not appear in the saved
  // file.
  const QByteArray expected = Saved();
  // A file of the proposed name already exists, so the save asks once, and the Yes answer lets it
  // overwrite.
  Write(dir.filePath(proposed), "old");
  dialogs.answer = TPtDialogs::Yes; // overwrite

  // A timer of the window's event loop notes which slice it came after.
  std::set<int> slicesSeen;
  QTimer ticker;
  ticker.setInterval(0);
  // Each tick stores the slice count at that moment; many distinct values later prove the event
  // loop turned between slices.
  QObject::connect(&ticker, &QTimer::timeout, [&] { slicesSeen.insert(files->SliceCount()); });
  ticker.start();
  window->aSaveDataExecute();
  // Busy right after the call: the action returned with the save still running.
  ASSERT_TRUE(files->Busy());
  TStatusProgress *progress = window->StatusProgress();
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->Caption(), QStringLiteral("Ukládání do \"%1\"").arg(proposed));
  EXPECT_TRUE(Blocked());
  EXPECT_EQ(Read(dir.filePath(proposed)), "old") << "replaced only at the end";

  // Meanwhile a clear, a second save and a load wait; arriving rows are not
  // part of this save.
  int lastValue = -1;
  // While waiting for three slices, lastValue keeps the highest progress value seen, checked once
  // the save ends.
  ASSERT_TRUE(WaitFor([&] {
    lastValue = std::max(lastValue, progress->Bar()->value());
    return files->SliceCount() >= 3;
  }));
  EXPECT_EQ(layoutcheck::Faults(window.get()), QStringList()) << "the bar fits the status bar";
  // A clear, a second save and a load are all started while the first save is busy.
  window->bClearClick();
  window->aSaveDataExecute();
  dialogs.openName = dir.filePath(proposed);
  window->aOpenDataExecute();
  (new TVexlinDataBinary(QByteArray("later"), spRx))->Push();
  // Only the first save's overwrite question was asked; the second save never reached its own.
  EXPECT_EQ(dialogs.questions.size(), 1) << "no second save asked for its file";

  // Up to 60000 ms for the whole save to finish.
  ASSERT_TRUE(WaitFor(
      [&] {
        lastValue = std::max(lastValue, progress->Bar()->value());
        return !files->Busy();
      },
      60000));
  EXPECT_GT(files->SliceCount(), 10);
  EXPECT_GT(slicesSeen.size(), 5u) << "the event loop turned between slices";
  EXPECT_GT(lastValue, 0);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_FALSE(Blocked());
  EXPECT_TRUE(dialogs.messages.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 2001u; }));
  // The file holds exactly the bytes captured before the save, so neither the row pushed meanwhile
  // nor the actions started meanwhile reached it.
  EXPECT_EQ(Read(dir.filePath(proposed)), expected);
  // Only the proposed file remains: no temporary file was left beside it.
  EXPECT_EQ(Files(), QStringList{proposed});
}

// A list past its memory budget saves every row, those in the spool too.
TEST_F(ListFilesTest, ASaveTakesTheRowsInTheSpoolToo) {
  // XDG_CACHE_HOME is pointed at a temporary directory so anything written under the cache
  // location goes into a directory removed with the test; the old value is put back at the end.
  QTemporaryDir cache;
  const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  constexpr int kRows = 150'000;
  // The expected bytes come from separately made rows built by the same MakeRow, since many of the
  // list's own rows will sit in the spool.
  std::vector<std::unique_ptr<TVexlinDataObject>> reference;
  for (int i = 0; i < kRows; ++i)
    reference.emplace_back(MakeRow(i, 12, Stamp()));
  const QString referenceName = dir.filePath(QStringLiteral("reference.tmp"));
  std::vector<const TVexlinDataObject *> rows;
  for (const auto &row : reference)
    rows.push_back(row.get());
  ASSERT_TRUE(SaveLogFile(referenceName, rows));
  const QByteArray expected = Read(referenceName);
  QFile::remove(referenceName);

  // A 1 MiB budget against 150,000 rows, so more than half of them must be spooled, as the next
  // check requires.
  list->SetMemoryBudget(1 << 20);
  Fill(kRows, 12, Stamp());
  ASSERT_GT(list->SpooledRows(), size_t(kRows) / 2);
  window->aSaveDataExecute();
  ASSERT_TRUE(WaitFor([&] { return !files->Busy(); }, 60000));
  EXPECT_EQ(Read(dir.filePath(proposed)), expected);
  window->bClearClick();
  // Clearing the list also empties the spool.
  EXPECT_EQ(list->SpoolSize(), 0u);
  qputenv("XDG_CACHE_HOME", oldCache);
}

TEST_F(ListFilesTest, CancellingASaveKeepsTheOldFileAndNoTemporaryOne) {
  Fill(2000, 1000, Stamp());
  // A one-line log file whose content must survive the cancelled save byte for byte.
  const QByteArray old = "2020-01-01 00:00:00\tLOG\tthe old file\n\r";
  Write(dir.filePath(proposed), old);
  dialogs.answer = TPtDialogs::Yes;
  window->aSaveDataExecute();
  ASSERT_TRUE(WaitFor([&] { return files->SliceCount() >= 4; }));
  ASSERT_TRUE(files->Busy());
  // The cancel click acts at once: the checks right after it see the save already stopped.
  window->StatusProgress()->CancelButton()->click();
  EXPECT_FALSE(files->Busy());
  EXPECT_FALSE(window->StatusProgress()->isVisible());
  EXPECT_FALSE(Blocked());
  EXPECT_EQ(Read(dir.filePath(proposed)), old);
  EXPECT_EQ(Files(), QStringList{proposed});
  // The cancel message reaches the list later as a log row, so it is waited for before its text is
  // compared.
  ASSERT_TRUE(WaitFor([&] { return !LogLines(list, kColorMaroon).isEmpty(); }));
  EXPECT_EQ(LogLines(list, kColorMaroon),
            QStringList{QStringLiteral("Ukládání do \"%1\" bylo zrušeno, soubor zůstal beze změny.")
                            .arg(proposed)});

  // Closing the window in the middle of a save cancels it the same way.
  window->aSaveDataExecute();
  ASSERT_TRUE(WaitFor([&] { return files->SliceCount() >= 2; }));
  ASSERT_TRUE(files->Busy());
  // Closing the window during the second save, with the same expectations as the cancel button.
  Close();
  EXPECT_EQ(Read(dir.filePath(proposed)), old);
  EXPECT_EQ(Files(), QStringList{proposed});
}

TEST_F(ListFilesTest, ALoadInSlicesGivesTheRowsOfAWholeLoad) {
  Fill(1500, 700, Stamp());
  const QByteArray saved = Saved();
  const QString name = dir.filePath(QStringLiteral("big.vexlin.txt"));
  Write(name, saved);
  // Snapshot of the rows before the clear, to compare with what the load gives back.
  const std::vector<Row> before = Rows(list);
  window->bClearClick();

  dialogs.openName = name;
  window->aOpenDataExecute();
  ASSERT_TRUE(files->Busy());
  EXPECT_TRUE(window->StatusProgress()->isVisible());
  EXPECT_EQ(window->StatusProgress()->Caption(), "Načítání \"big.vexlin.txt\"");
  EXPECT_TRUE(Blocked());
  // When the call returns, some rows already show but not all, so the load is still running in
  // slices.
  EXPECT_GT(list->RowCount(), 0u) << "rows show as they are read";
  EXPECT_LT(list->RowCount(), before.size());
  ASSERT_TRUE(WaitFor([&] { return !files->Busy(); }, 60000));
  EXPECT_GT(files->SliceCount(), 10);
  EXPECT_FALSE(window->StatusProgress()->isVisible());
  EXPECT_FALSE(Blocked());
  EXPECT_TRUE(dialogs.messages.isEmpty());
  const std::vector<Row> after = Rows(list);
  ASSERT_EQ(after.size(), before.size());
  // Kind, direction and bytes of each row must match the rows before the save.
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i].kind, before[i].kind) << i;
    ASSERT_EQ(after[i].direction, before[i].direction) << i;
    ASSERT_EQ(after[i].bytes, before[i].bytes) << i;
  }

  // A load cancelled half-way keeps the rows it has shown and says so.
  window->bClearClick();
  window->aOpenDataExecute();
  ASSERT_TRUE(WaitFor([&] { return files->SliceCount() >= 3; }));
  ASSERT_TRUE(files->Busy());
  window->StatusProgress()->CancelButton()->click();
  // Counted right after the synchronous cancel, before the cancel message row arrives.
  const size_t kept = list->RowCount();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, before.size());
  // The one extra row is the cancel message, whose text then names the kept count.
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == kept + 1; }));
  EXPECT_EQ(LogLines(list, kColorMaroon),
            QStringList{QStringLiteral("Načítání \"%1\" bylo zrušeno, načtené řádky (%2) "
                                       "zůstávají v seznamu.")
                            .arg(name)
                            .arg(kept)});
}

// Files named on the command line come one after another: the second waits
// for the first instead of being refused as a second load.
TEST_F(ListFilesTest, FilesNamedTogetherLoadOneAfterAnother) {
  Fill(600, 700, Stamp());
  const QByteArray saved = Saved();
  const std::vector<Row> one = Rows(list);
  window->bClearClick();
  const QString first = dir.filePath(QStringLiteral("first.vexlin.txt"));
  const QString second = dir.filePath(QStringLiteral("second.vexlin.txt"));
  Write(first, saved);
  Write(second, saved);

  // Called back to back: the second file is started while the first is still loading, so it must
  // wait instead of being refused.
  window->OpenDataFile(first);
  window->OpenDataFile(second);
  ASSERT_TRUE(files->Busy());
  // Done only when both files are in, twice the rows of one, and nothing is busy.
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 2 * one.size() && !files->Busy(); }, 60000));
  EXPECT_TRUE(dialogs.messages.isEmpty());
  const std::vector<Row> both = Rows(list);
  for (size_t i = 0; i < both.size(); ++i)
    ASSERT_EQ(both[i].bytes, one[i % one.size()].bytes) << i;
}

} // namespace
