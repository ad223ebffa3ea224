#include "app/findbar.h"
#include "codecs/modbusrequest.h"
#include "pipeline/datamodbus.h"
#include "view/rowfinder.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// True when the list shows bytes marked as found (their yellow background).
bool FoundBytesMarked(TfMainPelmarTerm &window) {
  const QImage image = window.vstTerminal()->viewport()->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(255, 230, 0))
        return true;
  return false;
}

class FindTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const QByteArray &bytes :
         {QByteArray("\x01\x2A\x61\x02", 4), QByteArray("hello"), QByteArray("AT\r"),
          QByteArray("\x2A\x61"), QByteArray("Hello world")})
      (new TVexlinDataBinary(bytes, spRx))->Push();
    ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 5; }));
    bar = window->FindBar();
  }
  void Type(const QString &text, int mode, bool ignoreCase = false) {
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->edtFind->hasFocus());
    bar->cbFindMode->setCurrentIndex(mode);
    bar->chkFindIgnoreCase->setChecked(ignoreCase);
    bar->edtFind->clear();
    QTest::keyClicks(bar->edtFind, text);
  }
  // The index of the row found by a key, -1 for none.
  int Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    TRowFinder &finder = *window->RowFinder();
    bool done = false;
    QObject context;
    QObject::connect(&finder, &TRowFinder::found, &context, [&] { done = true; });
    QObject::connect(&finder, &TRowFinder::notFound, &context, [&] { done = true; });
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    EXPECT_TRUE(WaitFor([&] { return done; }));
    TVexlinNode *current = finder.Current();
    return current ? int(window->vstTerminal()->IndexOf(current)) : -1;
  }
  // The top-level rows the list shows.
  int Shown() const {
    TVexlinTree *list = window->vstTerminal();
    int n = 0;
    for (size_t i = 0; i < list->RowCount(); ++i)
      n += list->IsNodeVisible(list->NodeAt(i)) ? 1 : 0;
    return n;
  }
  bool FilterDone() const { return !window->RowFinder()->FilterBusy(); }
  // Pixels of `color` in the row's cells as drawn now.
  int Pixels(size_t row, const QColor &color) const {
    TVexlinTree *list = window->vstTerminal();
    const QImage image = list->viewport()->grab().toImage();
    const QRect cell = list->NodeCellRect(list->NodeAt(row), 3).intersected(image.rect());
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        n += image.pixelColor(x, y) == color ? 1 : 0;
    return n;
  }
  TFindBar *bar = nullptr;
};

TEST_F(FindTest, EnterAndF3WalkTheMatchingRowsInEachNotation) {
  Type(QStringLiteral("2a 61"), 0);
  EXPECT_EQ(Press(Qt::Key_Return), 0);
  EXPECT_EQ(Press(Qt::Key_F3), 3);
  EXPECT_EQ(bar->lblFindCount->text(), "2 z 2");
  EXPECT_EQ(Press(Qt::Key_F3), 0);
  EXPECT_FALSE(bar->lblFindHint->text().isEmpty()); // wrapped
  EXPECT_EQ(Press(Qt::Key_F3, Qt::ShiftModifier), 3);

  Type(QStringLiteral("HELLO"), 1, true);
  EXPECT_EQ(Press(Qt::Key_Return), 1);
  EXPECT_EQ(Press(Qt::Key_Return), 4);
  Type(QStringLiteral("HELLO"), 1, false);
  EXPECT_EQ(Press(Qt::Key_Return), -1);
  EXPECT_EQ(bar->lblFindHint->text(), "Nenalezeno.");

  Type(QStringLiteral("AT{0x0D}"), 2);
  EXPECT_EQ(Press(Qt::Key_Return), 2);

  Type(QStringLiteral("2A 6"), 0);
  QTest::keyClick(bar->edtFind, Qt::Key_Return);
  EXPECT_EQ(bar->lblFindHint->text(), "Lichý počet šestnáctkových číslic");
}

TEST_F(FindTest, PatternErrorsSpeakTheCurrentLanguage) {
  window->LoadLanguage(QStringLiteral(PT_DATA_FILES_DIR "/pt.lng.en.xml"));
  const struct {
    QString text;
    int mode;
    QString error;
  } cases[] = {
      {"2A 6", 0, "Odd number of hexadecimal digits"},
      {"2A 6G", 0, "Invalid hexadecimal digit"},
      {" ,", 0, "Nothing to find"},
      {"AT{0x0D", 2, "End character \"}\" not found in \"AT{0x0D\" !"},
  };
  for (const auto &c : cases) {
    Type(c.text, c.mode);
    QTest::keyClick(bar->edtFind, Qt::Key_Return);
    EXPECT_EQ(bar->lblFindHint->text(), c.error) << c.text.toStdString();
  }
}

TEST_F(FindTest, FoundBytesAreMarkedAndEscapeTakesTheMarksAway) {
  auto marked = [&] { return FoundBytesMarked(*window); };
  EXPECT_FALSE(marked());
  Type(QStringLiteral("2A61"), 0);
  Press(Qt::Key_Return);
  EXPECT_TRUE(marked());
  QTest::keyClick(bar->edtFind, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(marked());
}

TEST_F(FindTest, TheFilterKeepsMatchingRowsAndNewOnesAndReturnsToTheRow) {
  TVexlinTree *list = window->vstTerminal();
  Type(QStringLiteral("hello"), 1, true);
  EXPECT_EQ(Press(Qt::Key_Return), 1);
  TVexlinNode *current = window->RowFinder()->Current();
  bar->chkFindFilter->setChecked(true);
  ASSERT_TRUE(WaitFor([&] { return !window->RowFinder()->FilterBusy(); }));
  EXPECT_EQ(Shown(), 2);
  (new TVexlinDataBinary(QByteArray("no"), spRx))->Push();
  (new TVexlinDataBinary(QByteArray("say hello"), spRx))->Push();
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 7; }));
  EXPECT_EQ(Shown(), 3);
  bar->chkFindFilter->setChecked(false);
  ASSERT_TRUE(WaitFor([&] { return !window->RowFinder()->FilterBusy(); }));
  EXPECT_EQ(Shown(), 7);
  EXPECT_EQ(list->FocusedNode(), current);
  EXPECT_GE(list->NodeTop(current), list->ScrollY());
}

// Esc, wherever the focus is in the bar, closes it as the × does: the
// filter goes off, every row is shown again and the box is emptied.
TEST_F(FindTest, ClosingTheBarShowsEveryRowAgainAndEmptiesTheBox) {
  Type(QStringLiteral("hello"), 1, true);
  EXPECT_EQ(Press(Qt::Key_Return), 1);
  QTest::mouseClick(bar->chkFindFilter, Qt::LeftButton, {},
                    QPoint(5, bar->chkFindFilter->height() / 2));
  ASSERT_TRUE(bar->chkFindFilter->isChecked());
  ASSERT_TRUE(WaitFor([&] { return FilterDone(); }));
  ASSERT_EQ(Shown(), 2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(bar->chkFindFilter->isChecked());
  EXPECT_TRUE(bar->edtFind->text().isEmpty());
  ASSERT_TRUE(WaitFor([&] { return FilterDone(); }));
  EXPECT_EQ(Shown(), 5);
  EXPECT_EQ(window->RowFinder()->Pattern(), nullptr);
  // Opened again, nothing is looked for or counted.
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(bar->edtFind->text().isEmpty());
  EXPECT_TRUE(bar->lblFindCount->text().isEmpty());
}

// The row the count's "1 z 3" stands for has its found bytes in a colour
// of their own; the other matching rows keep the common one. A log line
// holding them is marked the same way.
TEST_F(FindTest, TheCurrentMatchHasAColourOfItsOwn) {
  window->LogInfoMsg(QStringLiteral("*a in a log line"), 0);
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 6; }));
  const QColor current = ToQColor(TVexlinDataBinary::kCurrentFoundColor);
  const QColor other = ToQColor(TVexlinDataBinary::kFoundColor);
  Type(QStringLiteral("2A61"), 0);
  EXPECT_EQ(Press(Qt::Key_Return), 0);
  ASSERT_TRUE(WaitFor([&] { return bar->lblFindCount->text() == "1 z 3"; }));
  EXPECT_GT(Pixels(0, current), 0);
  EXPECT_EQ(Pixels(0, other), 0);
  EXPECT_EQ(Pixels(3, current), 0);
  EXPECT_GT(Pixels(3, other), 0);
  EXPECT_GT(Pixels(5, other), 0);
  EXPECT_EQ(Press(Qt::Key_F3), 3);
  EXPECT_EQ(bar->lblFindCount->text(), "2 z 3");
  EXPECT_EQ(Pixels(0, current), 0);
  EXPECT_GT(Pixels(0, other), 0);
  EXPECT_GT(Pixels(3, current), 0);
  EXPECT_EQ(Press(Qt::Key_F3), 5);
  EXPECT_GT(Pixels(5, current), 0);
  EXPECT_EQ(Pixels(5, other), 0);
  // A new pattern has no current row yet.
  Type(QStringLiteral("2A"), 0);
  ASSERT_TRUE(WaitFor([&] { return window->RowFinder()->Current() == nullptr; }));
  EXPECT_EQ(Pixels(5, current), 0);
  EXPECT_GT(Pixels(5, other), 0);
}

} // namespace

// A pattern no row can hold is said so as soon as it is taken, without a
// count of the rows; a shorter one is looked for as usual.
TEST_F(FindTest, APatternLongerThanEveryRowIsReportedAtOnce) {
  // The field holds 9,999 characters already; the last one is typed.
  Type(QString(), 1);
  bar->edtFind->setText(QString(9999, QLatin1Char('x')));
  QTest::keyClick(bar->edtFind, 'x');
  ASSERT_TRUE(WaitFor([&] { return !bar->lblFindHint->text().isEmpty(); }));
  EXPECT_EQ(bar->lblFindHint->text(),
            "Hledaný vzorek (10000 B) je delší než nejdelší řádek (11 B)");
  Type(QStringLiteral("ello world"), 1);
  EXPECT_EQ(Press(Qt::Key_Return), 4);
  EXPECT_TRUE(bar->lblFindHint->text().isEmpty());
}

namespace {

// Modbus rows as the window gets them, paired in order: requests of unit 17
// and their answers, one an exception after 300 ms, a frame whose CRC is
// wrong, and the bytes of a request in a row no Modbus parser cut.
class ModbusFindTest : public FindTest {
protected:
  void SetUp() override {
    FindTest::SetUp();
    QByteArray damaged = ModbusRtuFrame(QByteArray::fromHex("010300000001"));
    damaged[2] = char(damaged[2] ^ 0x40);
    Frame(ModbusRtuFrame(QByteArray::fromHex("110300000002")), spTx, 0);                        // 5
    Frame(ModbusRtuFrame(QByteArray::fromHex("11030400010002")), spRx, 40);                     // 6
    Frame(ModbusRtuFrame(QByteArray::fromHex("110300100001")), spTx, 100);                      // 7
    Frame(ModbusRtuFrame(QByteArray::fromHex("118302")), spRx, 400);                            // 8
    (new TVexlinDataBinary(ModbusRtuFrame(QByteArray::fromHex("110300000002")), spTx))->Push(); // 9
    Frame(damaged, spRx, 500); // 10
    ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 11; }));
  }
  void Frame(const QByteArray &bytes, TspDirection direction, double ms) {
    auto *row = new TVexlinDataBinary_Modbus(bytes, direction, mbtRTU);
    row->Time = 46000.0 + ms / 86400000.0;
    row->Push();
  }
  static constexpr int kModbus = 3;
};

TEST_F(ModbusFindTest, TheModbusModeWalksCountsAndFiltersByMeaning) {
  Type(QStringLiteral("unit=17 fc=3 exception"), kModbus);
  EXPECT_EQ(Press(Qt::Key_Return), 8);
  ASSERT_TRUE(WaitFor([&] { return bar->lblFindCount->text() == "1 z 1"; }));

  Type(QStringLiteral("unit=0x11"), kModbus);
  EXPECT_EQ(Press(Qt::Key_Return), 5);
  EXPECT_EQ(Press(Qt::Key_F3), 6);
  EXPECT_EQ(Press(Qt::Key_F3), 7);
  EXPECT_EQ(Press(Qt::Key_F3), 8);
  EXPECT_EQ(bar->lblFindCount->text(), "4 z 4");
  EXPECT_EQ(Press(Qt::Key_F3), 5); // the binary row is not a Modbus frame
  EXPECT_EQ(Press(Qt::Key_F3, Qt::ShiftModifier), 8);

  // The window paired the answers with their requests as they came.
  Type(QStringLiteral("time>200"), kModbus);
  EXPECT_EQ(Press(Qt::Key_Return), 8);
  Type(QStringLiteral("crc"), kModbus);
  EXPECT_EQ(Press(Qt::Key_Return), 10);
  Type(QStringLiteral("unit=2"), kModbus);
  EXPECT_EQ(Press(Qt::Key_Return), -1);
  EXPECT_EQ(bar->lblFindHint->text(), "Nenalezeno.");

  Type(QStringLiteral("request unit=17"), kModbus);
  EXPECT_EQ(Press(Qt::Key_Return), 5);
  bar->chkFindFilter->setChecked(true);
  ASSERT_TRUE(WaitFor([&] { return FilterDone(); }));
  EXPECT_EQ(Shown(), 2);
  Frame(ModbusRtuFrame(QByteArray::fromHex("110300200001")), spTx, 600);
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 12; }));
  EXPECT_TRUE(WaitFor([&] { return Shown() == 3; }));
  bar->chkFindFilter->setChecked(false);
  ASSERT_TRUE(WaitFor([&] { return FilterDone(); }));
  EXPECT_EQ(Shown(), 12);
}

// A bad expression is said in the bar, naming the term and why, in the
// language of the window; nothing is looked for meanwhile.
TEST_F(ModbusFindTest, ABadExpressionNamesItsTermInTheCurrentLanguage) {
  const struct {
    QString text;
    QString czech;
    QString english;
  } cases[] = {
      {"unit=300 fc=3",
       "„unit=300“: unit musí být číslo od 0 do 255 (desítkově nebo 0x "
       "šestnáctkově)",
       "\"unit=300\": unit must be a number from 0 to 255 (decimal or 0x hexadecimal)"},
      {"fc=3 slave=1",
       "„slave=1“: neznámá podmínka; platí unit=N, fc=N, exception, exception=N, "
       "crc, unanswered, time>N, request, response",
       "\"slave=1\": unknown term; the terms are unit=N, fc=N, exception, exception=N, crc, "
       "unanswered, time>N, request, response"},
      {"time>soon", "„time>soon“: time> chce počet milisekund, 0 nebo více",
       "\"time>soon\": time> needs a number of milliseconds, 0 or more"},
  };
  for (const bool english : {false, true}) {
    if (english)
      window->LoadLanguage(QStringLiteral(PT_DATA_FILES_DIR "/pt.lng.en.xml"));
    for (const auto &c : cases) {
      Type(c.text, kModbus);
      QTest::keyClick(bar->edtFind, Qt::Key_Return);
      EXPECT_EQ(bar->lblFindHint->text(), english ? c.english : c.czech);
      EXPECT_FALSE(window->RowFinder()->Searching());
      EXPECT_TRUE(bar->lblFindCount->text().isEmpty());
    }
    bar->edtFind->clear();
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bar->edtFind->placeholderText(),
              english ? "e.g. unit=17 fc=3 exception" : "např. unit=17 fc=3 exception");
  }
}

// Found bytes are marked; a search by meaning has none to mark.
TEST_F(ModbusFindTest, SwitchingToMeaningTakesTheByteMarksAway) {
  auto marked = [&] { return FoundBytesMarked(*window); };
  Type(QStringLiteral("11 03"), 0);
  EXPECT_EQ(Press(Qt::Key_Return), 5);
  EXPECT_TRUE(marked());
  Type(QStringLiteral("unit=17"), kModbus);
  EXPECT_EQ(Press(Qt::Key_Return), 5);
  EXPECT_FALSE(marked());
  EXPECT_EQ(window->RowFinder()->Pattern(), nullptr);
}

} // namespace
