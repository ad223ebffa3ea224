/*
 * Drives the main window's parser page, Modbus panel and responder, and checks what reaches the
 * terminal list: which parser the receiver uses for each framing choice, how incoming bytes are
 * cut into rows, and which rows come out as Modbus rows. Each test clicks controls, feeds bytes
 * through Receive or Send, then waits for the list's row count before reading rows, because rows
 * arrive asynchronously. Some tests call Close and Open and expect the settings, and the parser
 * objects built from them, to come back the same after the restart.
 */
#include "app/parserpage.h"
#include "codecs/modbus.h"
#include "codecs/modbusrequest.h"
#include "pipeline/datamodbus.h"
#include "redpixels.h"
#include "tools/modbuspanel.h"
#include "tools/responderpage.h"
#include "widgets/numedit.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Builds an RTU frame from hex-written address and PDU bytes with two CRC bytes added, so the
// seven bytes of "01030400010002" become nine, with the CRC at positions 8 and 9 as the red-frame
// test counts them.
QByteArray Rtu(const char *hex) {
  return ModbusRtuFrame(QByteArray::fromHex(hex));
}

// Choosing Modbus must select the receiver's Modbus parser. Then each of the three Modbus types is
// picked in turn, and a frame of that type, fed in two pieces, must give exactly one new row of
// the Modbus row class that carries the whole frame and the matching type.
TEST_F(WindowTest, ModbusTypesCutTheirFramesIntoModbusRows) {
  TParserPage *page = window->ParserPage();
  ASSERT_FALSE(page->rbProtocolModbus->isHidden());
  page->rbProtocolModbus->click();
  EXPECT_TRUE(page->rbProtocolModbusTCP->isEnabled());
  EXPECT_FALSE(page->rbProtocolPelmar97->isChecked());
  EXPECT_EQ(window->Receiver().Parser(), &window->Receiver().fVexlinParser_Modbus);

  const QByteArray rtu = Rtu("010300000002");
  const QByteArray ascii = ModbusAsciiFrame(QByteArray::fromHex("010300000002"));
  // A Modbus TCP header: transaction 0001, protocol 0000 and length 0006, which counts the unit
  // byte and the five PDU bytes after it. It is the same read request as the RTU and ASCII frames,
  // with no CRC.
  const QByteArray tcp = QByteArray::fromHex("000100000006010300000002");
  struct Case {
    QRadioButton *type;
    QByteArray frame;
    TModbusType expected;
  };
  const Case cases[] = {{page->rbProtocolModbusRTU, rtu, mbtRTU},
                        {page->rbProtocolModbusASCII, ascii, mbtASCII},
                        {page->rbProtocolModbusTCP, tcp, mbtTCP}};
  // Counts the rows received so far; each case expects one more row, found at index rows.
  size_t rows = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    c.type->click();
    // Split: the first piece waits, the second completes the frame.
    window->Receive(c.frame.left(3), {});
    window->Receive(c.frame.mid(3), {});
    ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == rows + 1; }));
    auto *row =
        dynamic_cast<TVexlinDataBinary_Modbus *>(window->vstTerminal()->NodeAt(rows)->Data());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Data().toByteArray(), c.frame);
    EXPECT_EQ(row->ModbusType, c.expected);
    ++rows;
  }
  // The rows keep their kind through a saved log, and load back as such.
  window->aSaveDataExecute();
  // Saving writes one file matching *_log.txt into the test directory, and each of the three
  // Modbus rows is tagged with mbs between tabs.
  const QStringList saved = QDir(dir.path()).entryList({"*_log.txt"});
  ASSERT_EQ(saved.size(), 1);
  QFile file(dir.filePath(saved[0]));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().count("\tmbs\t"), 3);
  dialogs.openName = dir.filePath(saved[0]);
  // Opening the log adds its rows after the three received ones, so the loaded copy of case i sits
  // at index rows + i and must keep both its bytes and its Modbus type.
  window->aOpenDataExecute();
  ASSERT_GE(window->vstTerminal()->RowCount(), 2 * rows);
  for (size_t i = 0; i < rows; ++i) {
    auto *back =
        dynamic_cast<TVexlinDataBinary_Modbus *>(window->vstTerminal()->NodeAt(rows + i)->Data());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Data().toByteArray(), cases[i].frame);
    EXPECT_EQ(back->ModbusType, cases[i].expected);
  }
}

// The gap parser closes a packet only when the line stays quiet for the set pause. The two Receive
// calls come back to back, well inside 20 ms, so they make one packet of five bytes.
TEST_F(WindowTest, APausedPacketIsClosedByTheTimerWithoutFurtherBytes) {
  TParserPage *page = window->ParserPage();
  page->rbProtocolGap->click();
  EXPECT_EQ(window->Receiver().Parser(), &window->Receiver().fVexlinParser_Gap);
  page->ieProtocolGap->SetValue(20);
  window->Receive("abc", {});
  window->Receive("de", {});
  // No byte follows: only the timer can close the packet.
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 1; }));
  EXPECT_EQ(Rows(window->vstTerminal())[0].bytes, "abcde");
  // Once the packet is closed, its bytes also leave the receive-buffer list.
  EXPECT_TRUE(WaitFor([&] { return window->vstRxBuffer()->RowCount() == 0; }));
}

// The length-field settings are typed into the page and must reach the parser's format as one
// value, start bytes included, before any data is cut.
TEST_F(WindowTest, LengthFieldSettingsShapeTheParser) {
  TParserPage *page = window->ParserPage();
  page->rbProtocolLengthField->click();
  EXPECT_EQ(window->Receiver().Parser(), &window->Receiver().fVexlinParser_LengthField);
  page->edtProtocolLengthFieldStart->setText("{0xAA,0x55}");
  page->ieProtocolLengthFieldOffset->SetValue(2);
  page->cbProtocolLengthFieldSize->setCurrentText("2");
  page->rbProtocolLengthFieldLittleEndian->click();
  page->ieProtocolLengthFieldAdd->SetValue(4);
  EXPECT_EQ(window->Receiver().fVexlinParser_LengthField.Format(),
            (TLengthFieldFormat{QByteArray("\xAA\x55"), 2, 2, false, 4}));
  // Worked through: 01 comes before the start bytes AA 55 and becomes a row of its own. From the
  // start, offset 2 reaches the two-byte length 02 00, read little-endian as 2; adding 4 gives 6
  // bytes, AA 55 02 00 01 02, which is the second row.
  window->Receive(QByteArray::fromHex("01AA5502000102"), {});
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 2; }));
  EXPECT_EQ(Rows(window->vstTerminal())[0].bytes, QByteArray::fromHex("01"));
  EXPECT_EQ(Rows(window->vstTerminal())[1].bytes, QByteArray::fromHex("AA5502000102"));

  // Start bytes that do not convert mark the field, as the suffix field does.
  page->edtProtocolLengthFieldStart->setText("{0xAA");
  // The complaint reaches the fixture's dialogs as a balloon text.
  EXPECT_FALSE(dialogs.balloon.isEmpty());
}

// Sets gap, length-field and Modbus-type choices, restarts the window, and expects every control
// to show them again and the receiver to use the gap parser.
TEST_F(WindowTest, FramingChoicesSurviveARestart) {
  TParserPage *page = window->ParserPage();
  page->rbProtocolGap->click();
  page->ieProtocolGap->SetValue(12);
  page->chkProtocolGapChars->click();
  EXPECT_FALSE(page->ieProtocolGap->isEnabled()) << "the speed gives the pause";
  page->edtProtocolLengthFieldStart->setText("{0x7E}");
  page->cbProtocolLengthFieldSize->setCurrentText("4");
  page->ieProtocolLengthFieldAdd->SetValue(-3);
  // The ASCII type is checked while Gap stays the framing in use; both choices must come back
  // after the restart.
  page->rbProtocolModbusASCII->setChecked(true);
  Close();
  Open();
  page = window->ParserPage();
  EXPECT_TRUE(page->rbProtocolGap->isChecked());
  EXPECT_TRUE(page->chkProtocolGapChars->isChecked());
  EXPECT_EQ(window->Receiver().Parser(), &window->Receiver().fVexlinParser_Gap);
  // No serial line: 3.5 characters give the 2 ms floor.
  EXPECT_EQ(window->Receiver().fVexlinParser_Gap.Pause(), 2'000'000);
  EXPECT_EQ(page->edtProtocolLengthFieldStart->text(), "{0x7E}");
  EXPECT_EQ(page->cbProtocolLengthFieldSize->currentText(), "4");
  EXPECT_EQ(page->ieProtocolLengthFieldAdd->GetValue(), -3);
  EXPECT_TRUE(page->rbProtocolModbusASCII->isChecked());
  page->SetLineSpeed(1200);
  // At 1200 baud, 3.5 characters take 32.083 ms, which fits 11 bits per character. Pause gives
  // that in nanoseconds as 32'083'333, and the disabled field shows it rounded up to 33 ms.
  EXPECT_EQ(window->Receiver().fVexlinParser_Gap.Pause(), 32'083'333);
  EXPECT_EQ(page->ieProtocolGap->GetValue(), 33);
}

// The tolerance and strict controls are enabled only for RTU, where the plain Modbus choice counts
// as RTU; the timeout is enabled for any Modbus type. The values set here must reach the parser
// and the window, and survive a restart.
TEST_F(WindowTest, ModbusFramingControlsFollowTheTypeAndReachTheParserAndThePairing) {
  TParserPage *page = window->ParserPage();
  const QList<QWidget *> rtuOnly = {page->ieProtocolModbusTolerance, page->chkProtocolModbusStrict};
  const struct {
    QAbstractButton *choice;
    bool rtu;
    bool modbus;
  } cases[] = {{page->rbProtocolPelmar97, false, false},   {page->rbProtocolModbus, true, true},
               {page->rbProtocolModbusASCII, false, true}, {page->rbProtocolModbusTCP, false, true},
               {page->rbProtocolModbusRTU, true, true},    {page->rbProtocolGap, false, false},
               {page->rbProtocolModbus, true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.choice->objectName().toStdString());
    c.choice->click();
    for (QWidget *w : rtuOnly)
      EXPECT_EQ(w->isEnabled(), c.rtu) << w->objectName().toStdString();
    EXPECT_EQ(page->ieProtocolModbusTimeout->isEnabled(), c.modbus);
  }

  const TVexlinParser_Modbus &parser = window->Receiver().fVexlinParser_Modbus;
  // Defaults: a tolerance of 50 ms in arrival units, not strict, and a reply timeout of 1000 ms.
  EXPECT_EQ(parser.Tolerance(), 50 * kArrivalPerMs);
  EXPECT_FALSE(parser.Strict());
  EXPECT_EQ(window->ModbusTimeout(), 1000);
  page->ieProtocolModbusTolerance->SetValue(16);
  page->chkProtocolModbusStrict->click();
  page->ieProtocolModbusTimeout->SetValue(250);
  EXPECT_EQ(parser.Tolerance(), 16 * kArrivalPerMs);
  EXPECT_TRUE(parser.Strict());
  EXPECT_EQ(window->ModbusTimeout(), 250);
  // 20000 lies beyond the field's range, so the parser gets the upper end, 10000 ms.
  page->ieProtocolModbusTolerance->SetValue(20000);
  EXPECT_EQ(parser.Tolerance(), 10000 * kArrivalPerMs) << "beyond the range is its end";
  page->ieProtocolModbusTolerance->SetValue(16);

  // After the restart, both the widgets and a freshly built parser must hold the saved values.
  Close();
  Open();
  page = window->ParserPage();
  const TVexlinParser_Modbus &again = window->Receiver().fVexlinParser_Modbus;
  EXPECT_EQ(page->ieProtocolModbusTolerance->GetValue(), 16);
  EXPECT_TRUE(page->chkProtocolModbusStrict->isChecked());
  EXPECT_EQ(page->ieProtocolModbusTimeout->GetValue(), 250);
  EXPECT_EQ(again.Tolerance(), 16 * kArrivalPerMs);
  EXPECT_TRUE(again.Strict());
  EXPECT_EQ(window->ModbusTimeout(), 250);
}

// While the responder is active, the Modbus parser reads every frame as a request; switching it
// off returns the parser to accepting either kind.
TEST_F(WindowTest, TheSimulatorMakesTheModbusParserReadRequests) {
  const TVexlinParser_Modbus &parser = window->Receiver().fVexlinParser_Modbus;
  EXPECT_EQ(parser.Role(), TModbusRole::Any) << "a monitor by default";
  QCheckBox *simulator = window->ResponderPage()->chkActive;
  simulator->click();
  ASSERT_TRUE(simulator->isChecked());
  EXPECT_EQ(parser.Role(), TModbusRole::Requests);
  simulator->click();
  EXPECT_EQ(parser.Role(), TModbusRole::Any);
}

TEST_F(WindowTest, AModbusFrameWithAWrongCrcHasItsCrcFramedInRed) {
  window->ParserPage()->rbProtocolModbus->click();
  const QByteArray good = Rtu("01030400010002");
  QByteArray damaged = good;
  // Flips a bit in the fifth byte, a data byte, so the stored CRC no longer matches. Only the two
  // CRC bytes may be framed in red, not the byte that was changed.
  damaged[4] = static_cast<char>(damaged[4] ^ 0x10);
  // Each closed by the pause after it, as on a line.
  window->Receive(good, {});
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 1; }));
  window->Receive(damaged, {});
  ASSERT_TRUE(WaitFor([&] { return window->vstTerminal()->RowCount() == 2; }));
  TVexlinTree *list = window->vstTerminal();
  list->viewport()->grab(); // rows are measured as they are painted
  const QImage image = list->viewport()->grab().toImage();
  auto red = [&](const QRect &r) { return RedPixels(image, r); };
  EXPECT_EQ(red(list->NodeCellRect(list->NodeAt(0), DataColumn)), 0);
  // The CRC, bytes 8 and 9, framed on the hexadecimal side of the damaged
  // row; a narrow list wraps the frame.
  const QRect row = list->NodeCellRect(list->NodeAt(1), DataColumn);
  // Each byte takes three character widths on the hexadecimal side. Byte p, counted from 1, sits
  // in column (p - 1) mod CharsPerLine and on line (p - 1) / CharsPerLine, and each line is
  // HexCharHeight + 3 high. For example, with 8 per line, byte 9 is the first cell of the second
  // line.
  auto hexCell = [&](int position) {
    const int w = TVexlinDataBinary::HexCharWidth;
    const int perLine = TVexlinDataBinary::CharsPerLine;
    const int pitch = TVexlinDataBinary::HexCharHeight + 3;
    return QRect(row.left() + TVexlinDataObject::LeftDataOffset + (position - 1) % perLine * 3 * w,
                 row.top() + (position - 1) / perLine * pitch, 3 * w, pitch);
  };
  // At least a cell's width of red pixels, as one edge of a frame gives.
  for (int position : {8, 9})
    EXPECT_GE(red(hexCell(position)), hexCell(position).width()) << "byte " << position;
  for (int position = 1; position <= 6; ++position)
    EXPECT_EQ(red(hexCell(position)), 0) << "byte " << position;
  auto *frame = dynamic_cast<TVexlinDataBinary_Modbus *>(list->NodeAt(1)->Data());
  ASSERT_NE(frame, nullptr);
  // The damaged frame's info text names the expected CRC, using the Czech word for "expected".
  EXPECT_TRUE(frame->GetTextInfo().contains(QStringLiteral("očekáváno")));
}

// The panel's request and the device's answer must both become Modbus rows, and the answer must be
// paired with the request. Hand-sent bytes are Modbus rows only while the Modbus parser is chosen.
TEST_F(WindowTest, ThePanelsRequestAndItsAnswerAreModbusRowsPairedInTheList) {
  TParserPage *page = window->ParserPage();
  TfModBusPanel *panel = window->ModBusPanel();
  page->rbProtocolModbus->click();
  // The panel frames its requests as the page reads the answers.
  page->rbProtocolModbusTCP->click();
  EXPECT_EQ(panel->ModbusType(), mbtTCP);
  page->rbProtocolModbusRTU->click();
  EXPECT_EQ(panel->ModbusType(), mbtRTU);

  panel->ieDeviceAddress->SetValue(1);
  panel->cbbInstruction->setCurrentIndex(2); // Read Holding Registers
  // Register 40011 is sent as address 10 (0x000A), that is 40011 - 40001, with a count of 2.
  panel->ieFrom->SetValue(40011);
  panel->ieCount->SetValue(2);
  panel->btn1->click();
  TVexlinTree *list = window->vstTerminal();
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 1; }));
  auto *request = dynamic_cast<TVexlinDataBinary_Modbus *>(list->NodeAt(0)->Data());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->Direction, spTx);
  EXPECT_EQ(request->Data().toByteArray(), Rtu("0103000A0002"));

  // The answer carries 4 data bytes, 0x0102 = 258 and 0xFFFF = 65535. The register numbers 40011
  // and 40012 in the info text come from the paired request, because the answer itself holds no
  // address.
  window->Receive(Rtu("0103040102FFFF"), {});
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 2; }));
  auto *answer = dynamic_cast<TVexlinDataBinary_Modbus *>(list->NodeAt(1)->Data());
  ASSERT_NE(answer, nullptr);
  EXPECT_TRUE(answer->Paired());
  const QString info = answer->GetTextInfo();
  EXPECT_TRUE(info.contains(QStringLiteral("40011: 258 (0x0102)\r40012: 65535 (0xFFFF)")))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Odpověď za ")));

  // A Modbus frame typed by hand is a Modbus row too; other bytes are not.
  window->Send(Rtu("010600050007"));
  window->Send("AT\r");
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 4; }));
  EXPECT_NE(dynamic_cast<TVexlinDataBinary_Modbus *>(list->NodeAt(2)->Data()), nullptr);
  EXPECT_EQ(dynamic_cast<TVexlinDataBinary_Modbus *>(list->NodeAt(3)->Data()), nullptr);

  // Without the Modbus parser, the panel's request still reads as one.
  page->rbProtocolPelmar97->click();
  // With Pelmar97 framing, the panel's own request is still a Modbus row, while the same frame
  // sent by hand below is not.
  panel->btn1->click();
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 5; }));
  EXPECT_NE(dynamic_cast<TVexlinDataBinary_Modbus *>(list->NodeAt(4)->Data()), nullptr);
  window->Send(Rtu("010600050007"));
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 6; }));
  EXPECT_EQ(dynamic_cast<TVexlinDataBinary_Modbus *>(list->NodeAt(5)->Data()), nullptr);
}

} // namespace
