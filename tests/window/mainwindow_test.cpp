/*
 * Drives the fixture's main window through what a user does: typing a command, receiving bytes
 * through the chosen parser, blocks from another thread over the local socket, saving and loading
 * a log, the config file across restarts, and the mouse over the packet list with its information
 * and detail windows. Rows pass through a queue before they reach the list, so most steps act and
 * then wait with WaitFor for a row count rather than checking at once. Dialogs are answered by the
 * fixture's dialogs object, whose answer, openName and saveName are set before the action that
 * asks, and whose messages, questions and balloon record what the window showed.
 */
#include "app/ipc.h"
#include "app/parserpage.h"
#include "pipeline/databinary.h"
#include "pipeline/datalog.h"
#include "pipeline/datapelmar97.h"
#include "tools/cmdline.h"
#include "view/terminalview.h"
#include "view/vexlinnode.h"
#include "view/vexlintree.h"
#include "widgets/numedit.h"
#include "windowfixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <thread>

namespace {

TEST_F(WindowTest, TypedCommandIsSentAsATransmittedRow) {
  auto *edit = window->findChild<QLineEdit *>("edtCommandLine");
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->clear();
  // "{0x0D}" is typed as text; the command line turns it into a carriage return, so the sent row
  // starts "AT\r".
  QTest::keyClicks(edit, "AT{0x0D}");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 1; }));
  const Row row = Rows(window->vstTerminal())[0];
  EXPECT_EQ(row.direction, spTx);
  EXPECT_TRUE(row.bytes.startsWith("AT\r"));
  // A transmitted row carries the time it was sent, not zero.
  EXPECT_NE(window->vstTerminal()->NodeAt(0)->Data()->Time, 0.0);
}

TEST_F(WindowTest, ReceivedBytesAreCutByTheChosenParser) {
  TParserPage *page = window->ParserPage();
  page->rbProtocolCustomParser->click();
  // Picking the custom parser selects its suffix mode.
  ASSERT_TRUE(page->rbProtocolCustomParserSufix->isChecked());
  window->Receive("AB", {});
  // Without the suffix the bytes stay in the unparsed buffer view and no row is made.
  ASSERT_TRUE(WaitFor([&] { return Remainder(window->vstRxBuffer()) == "AB"; }));
  EXPECT_EQ(window->vstTerminal()->RowCount(), 0u);
  // The "\r" completes the suffix: one row "ABC\r", and the buffer view empties.
  window->Receive("C\r", {});
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 1; }));
  EXPECT_EQ(Rows(window->vstTerminal())[0].bytes, "ABC\r");
  EXPECT_TRUE(WaitFor([&] { return window->vstRxBuffer()->RowCount() == 0; }));

  page->rbProtocolPelmar97->click();
  window->Receive(QByteArray::fromHex("2A610008010223148107AA0D"), {});
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 2; }));
  EXPECT_EQ(Rows(window->vstTerminal())[1].kind, "TVexlinDataBinary_Pelmar97");
}

TEST_F(WindowTest, SuffixFieldShowsConversionErrors) {
  TParserPage *page = window->ParserPage();
  page->rbProtocolCustomParser->click();
  // A conversion error shows a balloon and leaves the previous suffix in use; a valid text clears
  // the balloon and takes effect.
  page->edtProtocolCustomParsertSufix->setText("{0x0D");
  EXPECT_TRUE(dialogs.balloon.startsWith("Chyba zadání:"));
  EXPECT_EQ(window->Receiver().fVexlinParser_Sufix.Sufix(), "\r") << "the old suffix stays";
  page->edtProtocolCustomParsertSufix->setText("{0x0A}");
  EXPECT_TRUE(dialogs.balloon.isEmpty());
  EXPECT_EQ(window->Receiver().fVexlinParser_Sufix.Sufix(), "\n");
}

TEST_F(WindowTest, ClearAndMoveUp) {
  window->ParserPage()->rbProtocolCustomParser->click();
  window->Receive("xy", {});
  ASSERT_TRUE(WaitFor([&] { return window->vstRxBuffer()->RowCount() == 1; }));
  // Moving up turns the unparsed bytes into a list row with zero time and empties both the buffer
  // view and the receiver's buffer.
  window->pmiMoveUpClick();
  ASSERT_EQ(window->vstTerminal()->RowCount(), 1u);
  EXPECT_EQ(Rows(window->vstTerminal())[0].bytes, "xy");
  EXPECT_EQ(window->vstTerminal()->NodeAt(0)->Data()->Time, 0.0);
  EXPECT_EQ(window->vstRxBuffer()->RowCount(), 0u);
  EXPECT_EQ(window->Receiver().Buffer(0).UsedSize(), 0);

  window->Receive("z", {});
  ASSERT_TRUE(WaitFor([&] { return window->vstRxBuffer()->RowCount() == 1; }));
  // Clear empties the list, the buffer view and the receiver's buffer together.
  window->bClearClick();
  EXPECT_EQ(window->vstTerminal()->RowCount(), 0u);
  EXPECT_EQ(window->vstRxBuffer()->RowCount(), 0u);
  EXPECT_EQ(window->Receiver().Buffer(0).UsedSize(), 0);
}

TEST_F(WindowTest, OtherProcessesInjectThroughTheLocalSocket) {
  QString error;
  // Listening must start before the client thread connects.
  ASSERT_TRUE(window->ListenForOtherProcesses(&error)) << error.toStdString();
  // From another thread, as another process would: the window answers
  // each block with a receipt. Both blocks start with 0x01, which is a byte
  // like any other: the operation travels beside the bytes.
  const QByteArray sent = QByteArray::fromHex("014142");
  const QByteArray frame = QByteArray::fromHex("2A610008010223148107AA0D");
  std::atomic<int> delivered{0};
  // Each SendBlock returns whether it was delivered, so delivered reaches 2 only when both blocks
  // got their receipt.
  std::thread client([&] {
    delivered += TPtIpcServer::SendBlock(TIpcOperation::Send, sent);
    delivered += TPtIpcServer::SendBlock(TIpcOperation::Receive, QByteArray(1, '\x01') + frame);
  });
  // Waiting runs the window's event loop, which must turn for the window to answer; the thread is
  // joined only afterwards.
  const bool finished = WaitFor([&] { return delivered == 2; });
  client.join();
  ASSERT_TRUE(finished);
  // A Send with no bytes, handed straight to the handler, adds no row: the count below stays at
  // the three rows the two blocks make.
  window->WMCopyData(TIpcOperation::Send, {});
  // The sent block becomes a transmitted row; the received one goes through
  // the frame parser, which cuts the byte in front of the frame off as a
  // row of its own and the frame whole.
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 3; }));
  const auto rows = Rows(window->vstTerminal());
  EXPECT_EQ(rows[0].direction, spTx);
  EXPECT_EQ(rows[0].bytes, sent);
  EXPECT_EQ(rows[1].direction, spRx);
  EXPECT_EQ(rows[1].bytes, "\x01");
  EXPECT_EQ(rows[2].direction, spRx);
  EXPECT_EQ(rows[2].bytes, frame);
  EXPECT_EQ(rows[2].kind, "TVexlinDataBinary_Pelmar97");

  // A frame handed over alone is shown alone.
  std::thread again([&] { delivered += TPtIpcServer::SendBlock(TIpcOperation::Receive, frame); });
  const bool shown = WaitFor([&] { return window->vstTerminal()->RowCount() == 4; });
  again.join();
  ASSERT_TRUE(shown);
  EXPECT_EQ(Rows(window->vstTerminal())[3].bytes, frame);
  // After a pause the count is still 4: nothing more arrives late.
  Settle(100);
  EXPECT_EQ(window->vstTerminal()->RowCount(), 4u);
}

TEST_F(WindowTest, SaveAndLoadALog) {
  window->Send("hello");
  window->LogInfoMsg("a line", 0xFF);
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 2; }));
  window->aSaveDataExecute();
  // With no file of that name yet, the save writes the proposed *_log.txt without asking.
  const QStringList saved = QDir(dir.path()).entryList({"*_log.txt"});
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(dialogs.messages.isEmpty());

  // Saving again asks before overwriting; Cancel saves nothing.
  dialogs.answer = TPtDialogs::Cancel;
  window->aSaveDataExecute();
  // The second save finds its file and asks once; Cancel leaves the file as it was.
  EXPECT_EQ(dialogs.questions.size(), 1);

  window->bClearClick();
  dialogs.openName = dir.filePath(saved[0]);
  window->aOpenDataExecute();
  // A small file is read within the call, so the rows are checked at once.
  const auto rows = Rows(window->vstTerminal());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].bytes, "hello");
  EXPECT_EQ(rows[0].direction, spTx);
  EXPECT_EQ(rows[1].bytes, "a line");

  dialogs.openName = dir.filePath("missing.txt");
  window->aOpenDataExecute();
  ASSERT_EQ(dialogs.messages.size(), 1);
  // Opening a missing file gives exactly one error message.
  EXPECT_TRUE(dialogs.messages[0].contains("se npodařilo otevřít!"));
}

TEST_F(WindowTest, SaveAsAddsTheFilterExtensionToABareName) {
  window->Send("hello");
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 1; }));
  window->aSaveDataExecute();
  ASSERT_EQ(QDir(dir.path()).entryList({"*_log.txt"}).size(), 1);
  // The proposed name exists: "No" asks for another one.
  dialogs.answer = TPtDialogs::No;
  const struct {
    const char *typed;
    const char *saved;
  } cases[] = {{"bare", "bare.vexlin.txt"}, {"kept.log", "kept.log"}};
  for (const auto &c : cases) {
    dialogs.saveName = dir.filePath(c.typed);
    window->aSaveDataExecute();
    EXPECT_TRUE(QFile::exists(dir.filePath(c.saved))) << c.typed;
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("bare")));
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(WindowTest, SettingsSurviveARestart) {
  TParserPage *page = window->ParserPage();
  page->rbProtocolCustomParser->click();
  page->rbProtocolCustomParserLength->click();
  page->ieProtocolCustomParserLength->SetValue(7);
  // Column 2 made visible, to be found again after the restart.
  window->TerminalView()->SetColumnVisibility(2, true);
  Close();
  QFile first(dir.filePath("config.xml"));
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  const QByteArray once = first.readAll();
  first.close();
  EXPECT_TRUE(once.contains("CustomType=\"Length\""));

  Open();
  page = window->ParserPage();
  EXPECT_TRUE(page->rbProtocolCustomParser->isChecked());
  EXPECT_TRUE(page->rbProtocolCustomParserLength->isChecked());
  EXPECT_EQ(page->ieProtocolCustomParserLength->GetValue(), 7);
  EXPECT_EQ(window->Receiver().Parser(), &window->Receiver().fVexlinParser_Length);
  EXPECT_TRUE(window->vstTerminal()->IsColumnVisible(2));
  Close();
  auto read = [&] {
    QFile f(dir.filePath("config.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  };
  const std::string twice = read();
  // The first read of the config adds an empty presets element, so only the second close gives the
  // stable file.
  EXPECT_NE(twice.find("<presets/>"), std::string::npos) << "reading adds the presets element";
  Open();
  Close();
  // A start and close with no changes writes back the same bytes.
  EXPECT_EQ(read(), twice) << "a start and close without changes keeps the file";
}

TEST_F(WindowTest, BrokenConfigIsReportedAndKept) {
  Close();
  QFile f(dir.filePath("config.xml"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Truncated XML that cannot be parsed.
  f.write("<pelmar_terminal");
  f.close();
  Open();
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() >= 1; }));
  // The window starts anyway and reports the broken config as a log row first in the list.
  EXPECT_EQ(Rows(window->vstTerminal())[0].kind, "TVexlinDataLog");
  Close();
  // The broken file is kept as config.xml.bak.
  EXPECT_TRUE(QFile::exists(dir.filePath("config.xml.bak")));
}

} // namespace

namespace {

// Mouse events straight to a widget, as the platform would deliver them.
void MouseTo(QWidget *target, QEvent::Type type, QPoint pos,
             Qt::MouseButton button = Qt::NoButton) {
  // For a move no button is held; for a press or double click the given button is both the cause
  // and held. The global position comes from the widget's own mapping.
  QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button,
                    type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
  // sendEvent delivers at once, so the checks after each call see its effect.
  QCoreApplication::sendEvent(target, &event);
}

// The information window: a top-level window of its own.
QWidget *InformationWindow() {
  // The information window is found by object name among top-level widgets; null if it was never
  // created.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "formDuradiDarozavi_InstInfoBox")
      return w;
  return nullptr;
}

// A double click that opens a packet's detail window, and a column change
// that moves every byte, leave the row: the information window must not stay
// on top of them showing a byte that is no longer under the mouse.
TEST_F(WindowTest, InformationWindowHidesWhenTheBytesAreCoveredOrMoved) {
  window->Receive(QByteArray::fromHex("2A610008010223148107AA0D"), {});
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 1; }));
  TVexlinTree *list = window->vstTerminal();
  QWidget *info = InformationWindow();
  ASSERT_NE(info, nullptr);
  auto hoverThirdByte = [&] {
    const QRect cell = list->NodeCellRect(list->NodeAt(0), DataColumn);
    // Two bytes at three character widths each, plus two pixels into the third byte: with
    // HexCharWidth w, x is left + 6w + 2.
    const QPoint at(cell.left() + 2 * 3 * TVexlinDataBinary::HexCharWidth + 2, cell.top() + 4);
    MouseTo(list->viewport(), QEvent::MouseMove, at);
    return at;
  };
  QAction *timeColumn = window->findChild<QAction *>("actShowColumnTimestamp");
  ASSERT_NE(timeColumn, nullptr);

  const QPoint at = hoverThirdByte();
  ASSERT_TRUE(info->isVisible());
  // The double click on the hovered byte opens the detail window pf_0, which must hide the
  // information window and clear the focus frame.
  MouseTo(list->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton);
  QWidget *detail = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "pf_0" && w->isVisible())
      detail = w;
  ASSERT_NE(detail, nullptr);
  EXPECT_FALSE(info->isVisible());
  EXPECT_TRUE(list->FocusFrameHex().isEmpty());
  detail->close();

  // The first trigger hides the time column and the second shows it again; both move every byte of
  // the row.
  for (int change = 0; change < 2; ++change) { // hidden, then shown again
    hoverThirdByte();
    ASSERT_TRUE(info->isVisible()) << change;
    timeColumn->trigger();
    EXPECT_FALSE(info->isVisible()) << change;
    EXPECT_TRUE(list->FocusFrameHex().isEmpty()) << change;
  }

  hoverThirdByte();
  ASSERT_TRUE(info->isVisible());
  // A Leave event, as when the mouse exits the list, must hide the window as well.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(list->viewport(), &leave);
  EXPECT_FALSE(info->isVisible()) << "the mouse left the list";
}

// The auto-scroll switch and the buffer label sit on the bar between the
// packet list and the unparsed-data view, whatever changed the layout.
TEST_F(WindowTest, BarLabelsFollowTheSplitterBar) {
  auto *splitter = window->findChild<QSplitter *>("Splitter2");
  auto *label = window->findChild<QWidget *>("lblBuffer");
  auto *scroll = window->findChild<QWidget *>("chkScroll");
  ASSERT_TRUE(splitter && label && scroll);
  QAction *presets = window->findChild<QAction *>("mimViewPresets");
  QAction *left = window->findChild<QAction *>("mimViewLeftPanel");
  QAction *log = window->findChild<QAction *>("mimViewCommunication");
  ASSERT_TRUE(presets && left && log);

  // Checks that label and switch are centred on the splitter handle within 1 px, with the label 2
  // px in from its left edge and the switch 5 px in from its right.
  auto expectOnTheBar = [&](const char *after) {
    Process();
    ASSERT_TRUE(label->isVisible()) << after;
    QWidget *handle = splitter->handle(1);
    // All three rectangles are mapped to window coordinates so they can be compared directly.
    const QRect bar(handle->mapTo(window.get(), QPoint(0, 0)), handle->size());
    const QRect l(label->mapTo(window.get(), QPoint(0, 0)), label->size());
    const QRect s(scroll->mapTo(window.get(), QPoint(0, 0)), scroll->size());
    EXPECT_LE(std::abs(l.center().y() - bar.center().y()), 1) << after;
    EXPECT_LE(std::abs(s.center().y() - bar.center().y()), 1) << after;
    EXPECT_EQ(l.left(), bar.left() + 2) << after;
    EXPECT_EQ(s.right(), bar.right() - 5) << after;
  };
  expectOnTheBar("start");
  window->resize(window->width() + 150, window->height() + 120);
  expectOnTheBar("a larger window");
  window->resize(window->width() - 250, window->height() - 200);
  expectOnTheBar("a smaller window");
  presets->trigger();
  expectOnTheBar("hiding the presets");
  left->trigger();
  expectOnTheBar("hiding the left panel");
  log->trigger();
  log->trigger();
  expectOnTheBar("hiding and showing the communication");
  left->trigger();
  presets->trigger();
  expectOnTheBar("showing the panels");
  const QList<int> sizes = splitter->sizes();
  // Moves the bar 60 px by code, without a resize or panel change.
  splitter->setSizes({sizes[0] - 60, sizes[1] + 60});
  expectOnTheBar("sizes set by code");
}

TEST_F(WindowTest, HoveringAByteFillsTheInformationWindow) {
  window->Receive(QByteArray::fromHex("2A610008010223148107AA0D"), {});
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 1; }));
  TVexlinTree *list = window->vstTerminal();
  QWidget *viewport = list->viewport();
  TVexlinNode *node = list->NodeAt(0);
  const QRect cell = list->NodeCellRect(node, DataColumn);
  ASSERT_TRUE(cell.isValid());
  // The third byte's hexadecimal cell: three character widths per byte.
  const int x = cell.left() + 2 * 3 * TVexlinDataBinary::HexCharWidth + 2;
  MouseTo(viewport, QEvent::MouseMove, QPoint(x, cell.top() + 4));
  // Searched first among the window's children, then in every top-level window.
  auto *box = window->findChild<QWidget *>("wb1", Qt::FindChildrenRecursively);
  if (!box) // the information window is a top-level window of its own
    for (QWidget *w : QApplication::topLevelWidgets())
      if ((box = w->findChild<QWidget *>("wb1")))
        break;
  ASSERT_NE(box, nullptr);
  auto *browser = qobject_cast<QTextEdit *>(box);
  ASSERT_NE(browser, nullptr);
  // The third byte of a frame is the high byte of its length field.
  EXPECT_TRUE(browser->toPlainText().contains("LEN <hi>")) << browser->toPlainText().toStdString();
  EXPECT_TRUE(browser->window()->isVisible());

  // Leaving the row hides it again.
  MouseTo(viewport, QEvent::MouseMove, QPoint(x, list->viewport()->height() - 2));
  EXPECT_FALSE(browser->window()->isVisible());

  // A double click opens the packet's detail text, once per row.
  MouseTo(viewport, QEvent::MouseButtonDblClick, QPoint(x, cell.top() + 4), Qt::LeftButton);
  // A second double click on the same row must not open a second detail window.
  MouseTo(viewport, QEvent::MouseButtonDblClick, QPoint(x, cell.top() + 4), Qt::LeftButton);
  int details = 0;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "pf_0" && w->isVisible()) {
      ++details;
      // The detail window names its row, here row 0.
      EXPECT_EQ(w->windowTitle(), "Line 0.");
      w->close();
    }
  EXPECT_EQ(details, 1);
}

TEST_F(WindowTest, HidingBothPanelsMakesTheWindowCompact) {
  auto *middle = window->findChild<QWidget *>("pMiddle");
  ASSERT_NE(middle, nullptr);
  const int fullHeight = window->height();
  QAction *left = nullptr, *log = nullptr;
  // The actions are found by their Czech menu texts.
  for (QAction *a : window->findChildren<QAction *>()) {
    if (a->text() == QString::fromUtf8("Levý multifunkční panel"))
      left = a;
    if (a->text() == "Komunikace")
      log = a;
  }
  ASSERT_TRUE(left && log);
  left->trigger();
  EXPECT_TRUE(middle->isVisibleTo(window.get())) << "the log still shows";
  log->trigger();
  EXPECT_FALSE(middle->isVisibleTo(window.get()));
  // With both panels hidden the window shrinks; showing the log brings back exactly the full
  // height.
  EXPECT_LT(window->height(), fullHeight);
  log->trigger();
  EXPECT_TRUE(middle->isVisibleTo(window.get()));
  EXPECT_EQ(window->height(), fullHeight);
}

} // namespace
