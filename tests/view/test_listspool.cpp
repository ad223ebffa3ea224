#include "codecs/modbuspairing.h"
#include "codecs/modbusrequest.h"
#include "pipeline/databinary.h"
#include "pipeline/datalog.h"
#include "pipeline/datamodbus.h"
#include "view/listspool.h"
#include "view/rowcopy.h"
#include "view/rowfinder.h"
#include "view/vexlinnode.h"
#include "view/vexlintree.h"
#include "waitfor.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A list that keeps far more rows than its budget holds: the oldest go to a
// spool in a private cache folder made for the test.
class ListSpoolTest : public ::testing::Test {
protected:
  static constexpr size_t kRows = 3 * TListSpool::kKeepNewest;

  void SetUp() override {
    ASSERT_TRUE(cache.isValid());
    oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    tree.resize(600, 400);
  }
  void TearDown() override {
    tree.Clear();
    qputenv("XDG_CACHE_HOME", oldCache);
  }
  // The bytes of row `n`: its number, so every row differs; the two rows in
  // `marked` hold "MARK" too.
  static QByteArray Bytes(size_t n) {
    QByteArray bytes = QByteArray::number(qulonglong(n)).rightJustified(8, '0');
    if (n == 5 || n == kRows - 3)
      bytes += "MARK";
    return bytes;
  }
  void Fill(size_t rows) {
    for (size_t n = 0; n < rows; ++n)
      tree.AddRow(new TVexlinDataBinary(Bytes(n), spRx));
  }
  QByteArray RowBytes(size_t row) {
    const TVexlinDataObject *data = tree.RowData(tree.NodeAt(row));
    QByteArray scratch;
    return data ? data->SearchBytes(scratch).toByteArray() : QByteArray("?");
  }
  QString SpoolFolder() const { return cache.filePath(QStringLiteral("pelmarterm")); }

  QTemporaryDir cache;
  QByteArray oldCache;
  TVexlinTree tree;
};

TEST_F(ListSpoolTest, RowsPastTheBudgetGoToAPrivateSpoolAndComeBackWhole) {
  tree.SetMemoryBudget(kRows * 20); // well below what the rows hold
  Fill(kRows);
  ASSERT_EQ(tree.RowCount(), kRows);
  EXPECT_GT(tree.SpooledRows(), kRows / 2);
  EXPECT_GT(tree.SpoolSize(), 0u);
  // Memory stays near the budget: the newest rows are all that is left.
  EXPECT_LT(tree.RowsMemory(), kRows * 20 + TListSpool::kKeepNewest * 100);
  for (size_t row = 0; row < kRows; row += 997)
    ASSERT_EQ(RowBytes(row), Bytes(row)) << row;
  EXPECT_EQ(RowBytes(0), Bytes(0));
  EXPECT_EQ(RowBytes(kRows - 1), Bytes(kRows - 1));

  struct stat folder {};
  ASSERT_EQ(::stat(QFile::encodeName(SpoolFolder()).constData(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const QFileInfoList files = QDir(SpoolFolder()).entryInfoList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  struct stat file {};
  ASSERT_EQ(::stat(QFile::encodeName(files[0].filePath()).constData(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);

  tree.Clear();
  EXPECT_EQ(tree.SpoolSize(), 0u);
  EXPECT_EQ(tree.SpooledRows(), 0u);
}

TEST_F(ListSpoolTest, FindFilterAndCopyReachRowsOnBothSidesOfTheLine) {
  tree.SetMemoryBudget(kRows * 20);
  Fill(kRows);
  ASSERT_TRUE(tree.NodeAt(5)->IsSpooled());
  ASSERT_FALSE(tree.NodeAt(kRows - 3)->IsSpooled());

  TRowFinder finder(tree);
  finder.SetPattern(TByteFinder(QByteArray("MARK"), false));
  ASSERT_TRUE(WaitFor([&] { return finder.Counted(); }, 20000));
  EXPECT_EQ(finder.MatchingRows(), 2u);

  finder.SetFilter(true);
  ASSERT_TRUE(WaitFor([&] { return !finder.FilterBusy(); }, 20000));
  EXPECT_TRUE(tree.IsRowShown(5));
  EXPECT_FALSE(tree.IsRowShown(6));
  EXPECT_TRUE(tree.IsRowShown(kRows - 3));
  finder.SetFilter(false);
  ASSERT_TRUE(WaitFor([&] { return !finder.FilterBusy(); }, 20000));

  tree.Selection().SelectAll(tree.RowCount());
  TRowCopier copier(tree);
  QString text;
  size_t copied = 0;
  QObject::connect(&copier, &TRowCopier::done, [&](const QString &t, size_t rows) {
    text = t;
    copied = rows;
  });
  copier.Start(TCopyFormat::Hex);
  ASSERT_TRUE(WaitFor([&] { return copied > 0; }, 20000));
  EXPECT_EQ(copied, kRows);
  EXPECT_TRUE(text.startsWith(QString::fromLatin1(Bytes(0).toHex(' ').toUpper())));
  EXPECT_TRUE(text.contains(QString::fromLatin1(Bytes(kRows - 3).toHex(' ').toUpper())));
}

// Without anywhere to spool, the list says so once and then drops its
// oldest rows a chunk at a time to stay within the budget.
TEST_F(ListSpoolTest, WithoutASpoolTheOldestRowsAreDroppedAndSaidOnce) {
  qputenv("XDG_CACHE_HOME", "/dev/null/cache");
  int failed = 0;
  std::vector<qint64> dropped;
  QObject::connect(&tree, &TVexlinTree::spoolFailed, [&] { ++failed; });
  QObject::connect(&tree, &TVexlinTree::rowsDropped, [&](qint64 n) { dropped.push_back(n); });
  tree.SetMemoryBudget(kRows * 20);
  Fill(kRows);
  EXPECT_EQ(failed, 1);
  ASSERT_FALSE(dropped.empty());
  qint64 gone = 0;
  for (const qint64 n : dropped)
    gone += n;
  EXPECT_EQ(tree.RowCount() + size_t(gone), kRows);
  EXPECT_LT(tree.RowsMemory(), kRows * 20 + TListSpool::kKeepNewest * 100);
  // The rows left are the newest, in order.
  EXPECT_EQ(RowBytes(tree.RowCount() - 1), Bytes(kRows - 1));
  EXPECT_EQ(RowBytes(0), Bytes(size_t(gone)));
}

// Finding by Modbus meaning reads spooled rows as the byte search does,
// with what the pairing noted about them (the timeout mark, the time an
// answer took) coming back from the spool too.
TEST_F(ListSpoolTest, TheModbusFilterReachesSpooledRowsWithTheirPairingNotes) {
  tree.SetMemoryBudget(kRows * 20);
  TModbusPairing pairing;
  auto add = [&](const char *hex, TspDirection direction, double ms) {
    auto *row =
        new TVexlinDataBinary_Modbus(ModbusRtuFrame(QByteArray::fromHex(hex)), direction, mbtRTU);
    row->Time = 46000.0 + ms / 86400000.0;
    row->Pair(pairing);
    tree.AddRow(row);
    return row;
  };
  // Every request is answered in 30 ms, but one in 5000 never and one in
  // 5000 only after 250 ms.
  size_t unanswered = 0;
  size_t slow = 0;
  for (size_t n = 0; tree.RowCount() < kRows; ++n) {
    const double at = double(n) * 1000;
    TVexlinDataBinary_Modbus *request = add("110300000001", spTx, at);
    if (n % 5000 == 7) {
      request->SetTimedOut();
      ++unanswered;
      continue;
    }
    slow += n % 5000 == 11 ? 1 : 0;
    add("1103020001", spRx, at + (n % 5000 == 11 ? 250 : 30));
  }
  ASSERT_TRUE(tree.NodeAt(14)->IsSpooled());
  ASSERT_GE(unanswered, 2u);

  TRowFinder finder(tree);
  const std::pair<const char *, size_t> counts[] = {
      {"unanswered", unanswered}, {"time>200 response", slow}, {"exception", 0}};
  for (const auto &[text, count] : counts) {
    finder.SetModbusFilter(TModbusFilter::Parse(QString::fromLatin1(text)));
    ASSERT_TRUE(WaitFor([&] { return finder.Counted(); }, 20000)) << text;
    EXPECT_EQ(finder.MatchingRows(), count) << text;
  }

  finder.SetModbusFilter(TModbusFilter::Parse(u"unanswered"));
  TVexlinNode *found = nullptr;
  QObject::connect(&finder, &TRowFinder::found, [&](TVexlinNode *node) { found = node; });
  finder.FindNext(true);
  ASSERT_TRUE(WaitFor([&] { return found != nullptr; }, 20000));
  EXPECT_EQ(tree.IndexOf(found), 14); // the eighth request, in the spool
  finder.SetFilter(true);
  ASSERT_TRUE(WaitFor([&] { return !finder.FilterBusy(); }, 20000));
  EXPECT_TRUE(tree.IsRowShown(14));
  EXPECT_FALSE(tree.IsRowShown(13));
  EXPECT_FALSE(tree.IsRowShown(15));
}

} // namespace
