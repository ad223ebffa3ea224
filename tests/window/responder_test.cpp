// The "Odpovídač" tab answering a plain peer on a real pseudo-terminal: its
// rules, placeholders and delay, the hit counter, and "pt.responder.xml"
// across a restart.
#include "app/parserpage.h"
#include "app/serialgroup.h"
#include "codecs/modbus.h"
#include "codecs/modbusrequest.h"
#include "codecs/pelmar97.h"
#include "connections/connectiontexts.h"
#include "pipeline/datamodbus.h"
#include "serial/comport.h"
#include "serial/ptypair.h"
#include "tools/responderpage.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// One rule as the user types it into the dialog: request and response in the placeholder syntax,
// `prefix` picking the second entry of the match combo (index 1) instead of the whole-packet first
// one, and the delay in ms put into the spin box.
struct Typed {
  const char *request;
  const char *response;
  bool prefix = false;
  int delayMs = 0;
};

// Adds a pseudo-terminal pair to the window fixture; the test plays the peer on one end while the
// window's serial port opens the other end by its path.
class ResponderTest : public WindowTest {
protected:
  void SetUp() override {
    // The pair is checked before the window is built; a fatal failure in SetUp keeps the test body
    // from running.
    ASSERT_TRUE(pty.Valid());
    WindowTest::SetUp();
    page = window->ResponderPage();
  }
  // Close destroys the window and its responder page with it, so the page pointer must be fetched
  // again from the new window.
  void Restart() {
    Close();
    Open();
    page = window->ResponderPage();
  }
  // The user fills the dialog and presses Ok; false when it stays open.
  bool Add(const Typed &t) {
    // The hook runs synchronously inside `actAdd->trigger()` below, so the captured `t` is still
    // alive while the dialog is filled.
    page->RunDialog = [&](TRequestResponseDialog &dialog) {
      dialog.edtRequest->setText(QString::fromLatin1(t.request));
      dialog.cbbMatch->setCurrentIndex(t.prefix ? 1 : 0);
      dialog.edtResponse->setText(QString::fromLatin1(t.response));
      dialog.seDelay->setValue(t.delayMs);
      // Ok only closes the dialog when the typed texts convert; otherwise the dialog stays open
      // and `result()` is not accepted.
      dialog.findChild<QPushButton *>("btnOk")->click();
      return dialog.result();
    };
    // Success is judged by the list growing by exactly one row, not by the dialog's result, so a
    // refused entry reads as false.
    const int before = page->lvResponder->topLevelItemCount();
    page->actAdd->trigger();
    return page->lvResponder->topLevelItemCount() == before + 1;
  }
  void OpenPty() {
    // The custom parser cuts packets at CR, and whole-packet rules compare against exactly those
    // packets.
    window->ParserPage()->rbProtocolCustomParser->click(); // packets end with CR
    window->SerialGroup()->cbbComPort->setEditText(pty.Path());
    window->SerialGroup()->btnOpenClose->click();
    ASSERT_TRUE(window->SerialPort().Active());
  }
  // What the peer gets back for a request.
  QByteArray Ask(const QByteArray &request, qsizetype answer, int ms = 5000) {
    // The peer writes the request and then waits up to `ms` for `answer` bytes. The silence checks
    // ask for 1 byte with a 300 ms wait, so they get an empty array once nothing arrives.
    EXPECT_TRUE(pty.Write(request));
    return pty.Read(answer, ms);
  }
  // Log rows carry direction 0 in Rows, so they are filtered out by kind first; only data rows the
  // window sent are kept.
  std::vector<Row> TxRows() {
    std::vector<Row> tx;
    for (const Row &r : Rows(window->vstTerminal()))
      if (r.kind != "TVexlinDataLog" && r.direction == spTx)
        tx.push_back(r);
    return tx;
  }

  TPtyPair pty;
  TResponderPage *page = nullptr;
};

TEST_F(ResponderTest, RulesAnswerAPeerWithTheirPlaceholders) {
  ASSERT_TRUE(Add({"AT{0x0D}", "OK{0x0D}"}));
  ASSERT_TRUE(Add({"{0x2A,0x61,??,??}{0x0D}", "{REQ[3]}{REQ[2]}#{SEQ}{0x0D}"}));
  ASSERT_TRUE(Add({"GET", "V{REQ[3]}{CRC16}", true}));
  // The peer reads 11 bytes: the 8 listed bytes and CR make 9, so the S97 placeholder adds 2.
  // sCheck_S97 returning 0 shows the frame checks out.
  ASSERT_TRUE(Add({"S97{0x0D}", "{0x2A,0x61,0,0,0xFE,1,2,0x41}{S97}{0x0D}"}));
  OpenPty();
  // Off at start: nothing answers.
  EXPECT_FALSE(page->chkActive->isChecked());
  EXPECT_EQ(Ask("AT\r", 1, 300), "");
  page->chkActive->setChecked(true);

  EXPECT_EQ(Ask("AT\r", 3), "OK\r");
  // ATX followed by CR is a different whole packet from AT followed by CR, so the first rule does
  // not fire.
  EXPECT_EQ(Ask("ATX\r", 1, 300), "") << "a whole-packet rule wants the whole packet";
  EXPECT_EQ(Ask("*a12\r", 5), "21#\x01\r");
  EXPECT_EQ(Ask("*a34\r", 5), "43#\x02\r");
  QByteArray crc("V1");
  const uint16_t value = ModbusCRC16(crc);
  crc += char(value & 0xFF);
  crc += char(value >> 8);
  EXPECT_EQ(Ask("GET1 and more\r", 4), crc);
  const QByteArray frame = Ask("S97\r", 11);
  EXPECT_EQ(sCheck_S97(frame), 0) << frame.toHex().constData();

  // Every answer went out as the window's own send: a transmitted row.
  ASSERT_TRUE(WaitFor([&] { return TxRows().size() == 5; }));
  EXPECT_EQ(TxRows()[0].bytes, "OK\r");
  EXPECT_EQ(page->Hits(0), 1); // the request sent while off is no hit
  EXPECT_EQ(page->Hits(1), 2);
  EXPECT_EQ(page->Hits(2), 1);
  // Column 5 of a rule's row shows the same count as Hits, as text.
  EXPECT_EQ(page->lvResponder->topLevelItem(1)->text(5), "2");

  // A rule switched off in its row no longer answers.
  page->lvResponder->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  // Unchecking column 0 disables the rule without removing it.
  EXPECT_EQ(Ask("AT\r", 1, 300), "");
}

// The device's answers are transmitted Modbus rows that read as responses
// to the requests before them; a request nobody answers is marked once the
// timeout has passed, by the timer, as the line stays quiet after it.
TEST_F(ResponderTest, TheDevicesAnswersPairWithTheirRequestsAndTheUnansweredAreMarked) {
  // Emulated device: a holding-register point is given the value 258 (0x0102) for unit 1. The
  // expected answer 01 03 02 01 02 carries it back for the request 01 03 0000 0001 (unit 1,
  // function 3, address 0, one register), shown as "40001".
  page->cbbDeviceTable->setCurrentIndex(mtHoldingRegisters);
  page->actPointAdd->trigger();
  ASSERT_GE(page->sgDevice->currentRow(), 0);
  page->sgDevice->item(page->sgDevice->currentRow(), 1)->setText(QStringLiteral("258"));
  page->seDeviceUnit->setValue(1);
  page->chkDeviceActive->setChecked(true);
  page->chkActive->setChecked(true);
  window->ParserPage()->rbProtocolModbus->click();
  window->ParserPage()->rbProtocolModbusRTU->click();
  EXPECT_EQ(window->ModbusTimeout(), 1000);
  // The default of 1000 ms is lowered so that the unanswered request is marked within the wait
  // below.
  window->SetModbusTimeout(300);
  window->SerialGroup()->cbbComPort->setEditText(pty.Path());
  window->SerialGroup()->btnOpenClose->click();
  ASSERT_TRUE(window->SerialPort().Active());
  const QByteArray request = ModbusRtuFrame(QByteArray::fromHex("010300000001"));
  const QByteArray answer = ModbusRtuFrame(QByteArray::fromHex("0103020102"));
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(Ask(request, answer.size()).toHex(), answer.toHex());
  // The request is addressed to unit 2 while the device answers as unit 1, so it stays unanswered.
  const QByteArray unanswered = ModbusRtuFrame(QByteArray::fromHex("020300000001"));
  ASSERT_TRUE(pty.Write(unanswered));

  std::vector<TVexlinDataBinary_Modbus *> rows;
  auto modbusRows = [&] {
    rows.clear();
    TVexlinTree *list = window->vstTerminal();
    for (size_t i = 0; i < list->RowCount(); ++i)
      if (auto *m = dynamic_cast<TVexlinDataBinary_Modbus *>(list->RowData(list->NodeAt(i))))
        rows.push_back(m);
    return rows;
  };
  ASSERT_TRUE(WaitFor([&] {
    modbusRows();
    // 11 rows: five requests, five answers, and the unanswered request, which must also be marked
    // as timed out.
    return rows.size() == 11 && rows.back()->TimedOut();
  })) << rows.size();
  // Rows are checked as request/answer pairs; `i + 1 < size` stops before the lone unanswered row
  // at the end.
  for (size_t i = 0; i + 1 < rows.size(); i += 2) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->Direction, spRx);
    EXPECT_EQ(rows[i]->Data().toByteArray(), request);
    EXPECT_FALSE(rows[i]->TimedOut());
    EXPECT_EQ(rows[i + 1]->Direction, spTx);
    EXPECT_TRUE(rows[i + 1]->Paired());
    EXPECT_EQ(rows[i + 1]->Decoded().Direction, TModbusDirection::Response);
    EXPECT_EQ(rows[i + 1]->Decoded().Fault, TModbusFault::None);
    EXPECT_TRUE(rows[i + 1]->GetTextInfo().contains(QStringLiteral("40001: 258 (0x0102)")));
  }
  EXPECT_EQ(rows.back()->Data().toByteArray(), unanswered);
  EXPECT_TRUE(rows.back()->GetTextInfo().endsWith(QStringLiteral("Bez odpovědi")));
}

TEST_F(ResponderTest, TheDelayShowsBetweenTheRowsStamps) {
  ASSERT_TRUE(Add({"D{0x0D}", "d{0x0D}", false, 400}));
  OpenPty();
  page->chkActive->setChecked(true);
  EXPECT_EQ(Ask("D\r", 2), "d\r");
  ASSERT_TRUE(WaitFor([&] { return TxRows().size() == 1; }));
  TVexlinTree *list = window->vstTerminal();
  double rx = 0, tx = 0;
  for (size_t i = 0; i < list->RowCount(); ++i) {
    auto *o = dynamic_cast<TVexlinDataBinary *>(list->NodeAt(i)->Data());
    if (o && o->Data() == "D\r")
      rx = o->Time;
    if (o && o->Data() == "d\r")
      tx = o->Time;
  }
  ASSERT_GT(rx, 0);
  // Row times count in days, so the difference times 86,400,000 gives ms. With the 400 ms delay,
  // 399 leaves 1 ms for rounding.
  const double ms = (tx - rx) * 86'400'000.0;
  EXPECT_GE(ms, 399) << ms;
}

TEST_F(ResponderTest, APendingAnswerIsDroppedWhenThePortCloses) {
  ASSERT_TRUE(Add({"late{0x0D}", "never", false, 300}));
  OpenPty();
  page->chkActive->setChecked(true);
  // The request is written without Ask because no answer should ever arrive. The hit is counted
  // when the request matches, before the delayed answer is due.
  ASSERT_TRUE(pty.Write("late\r"));
  ASSERT_TRUE(WaitFor([&] { return page->Hits(0) == 1; }));
  window->SerialGroup()->btnOpenClose->click();
  ASSERT_FALSE(window->SerialPort().Active());
  // The wait outlasts the 300 ms delay, so a pending answer would have shown as a transmitted row
  // by then.
  Settle(500);
  EXPECT_TRUE(TxRows().empty());
}

TEST_F(ResponderTest, AResponseThatDoesNotConvertKeepsTheDialogOpen) {
  // The response's last placeholder lacks its closing brace; the dialog refuses it and shows a
  // balloon.
  EXPECT_FALSE(Add({"AT{0x0D}", "OK{0x0D"}));
  EXPECT_TRUE(dialogs.balloon.startsWith("Chyba zadání:")) << dialogs.balloon.toStdString();
  // An unterminated request placeholder is refused as well.
  EXPECT_FALSE(Add({"{??", "OK"}));
  EXPECT_TRUE(page->Settings().rules.empty());
  // After two refusals no rule exists, and no settings file is written.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("pt.files/pt.responder.xml")));
}

TEST_F(ResponderTest, RulesAndTheirOrderSurviveARestart) {
  ASSERT_TRUE(Add({"A", "1"}));
  ASSERT_TRUE(Add({"B", "2", true, 15}));
  ASSERT_TRUE(Add({"C", "3"}));
  // A double-click edits the row, the dialog showing the rule as it is.
  QString shown;
  // Editing reuses the same dialog hook; the dialog is shown filled with the rule as it is stored.
  page->RunDialog = [&](TRequestResponseDialog &dialog) {
    shown = dialog.edtRequest->text();
    dialog.edtResponse->setText("1b");
    dialog.findChild<QPushButton *>("btnOk")->click();
    return dialog.result();
  };
  page->lvResponder->setCurrentItem(page->lvResponder->topLevelItem(0));
  emit page->lvResponder->itemDoubleClicked(page->lvResponder->topLevelItem(0), 1);
  EXPECT_EQ(shown, "A");
  EXPECT_EQ(page->Settings().rules[0].response, "1b");
  // Moving row 2 (C) up gives A, C, B. Unchecking row 0 disables A, and removing row 1 drops C,
  // leaving A and B.
  page->lvResponder->setCurrentItem(page->lvResponder->topLevelItem(2));
  page->actUp->trigger();
  page->lvResponder->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  page->lvResponder->setCurrentItem(page->lvResponder->topLevelItem(1));
  page->actRemove->trigger(); // "C" was there
  // The device's table and unit id are kept beside the rules.
  page->cbbDeviceTable->setCurrentIndex(mtInputRegisters);
  page->actPointAdd->trigger();
  // "0x10" is accepted and shown back as decimal "16", as checked below.
  page->sgDevice->item(0, 1)->setText("0x10");
  page->sgDevice->item(0, 2)->setText("Teplota");
  page->seDeviceUnit->setValue(5);
  // 65536 does not fit in 16 bits. The edit is refused with a balloon, and the cell goes back to
  // 16.
  page->sgDevice->item(0, 1)->setText("65536"); // too big: refused, the value stays
  EXPECT_FALSE(dialogs.balloon.isEmpty());
  EXPECT_EQ(page->sgDevice->item(0, 1)->text(), "16");
  // The whole settings value, rules and device alike, is compared after the restart.
  const TResponderSettings before = page->Settings();
  ASSERT_EQ(before.rules.size(), 2u);
  EXPECT_EQ(before.rules[1].request, "B");
  Restart();
  EXPECT_EQ(page->Settings(), before);
  EXPECT_EQ(page->lvResponder->topLevelItem(1)->text(1), "B");
  EXPECT_EQ(page->lvResponder->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(page->Settings().device.unit, 5);
  EXPECT_EQ(page->Settings().device.tables[mtInputRegisters].at(0).name, "Teplota");
}

TEST_F(ResponderTest, AFileThatCannotBeReadIsReportedAndNeverOverwritten) {
  const QString file = dir.filePath("pt.files/pt.responder.xml");
  // The stored file holds a DOCTYPE declaration and an entity reference, which the page refuses to
  // read.
  const QByteArray hostile = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(hostile);
  }
  Restart();
  // The refusal shows up as a maroon log line naming the file.
  ASSERT_TRUE(WaitFor([&] {
    return !LogLines(window->vstTerminal(), kColorMaroon).filter("pt.responder.xml").isEmpty();
  }));
  ASSERT_TRUE(Add({"A", "1"}));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Adding a rule after the failed load leaves the unreadable file byte for byte as it was.
  EXPECT_EQ(f.readAll(), hostile);
}

} // namespace
