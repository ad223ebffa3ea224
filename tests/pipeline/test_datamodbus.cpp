/*
 * Tests that Modbus rows built from RTU, ASCII and TCP bytes report their frame check, decode
 * registers, coils and exceptions, and pair a response with its request to show register numbers
 * and response time. They also check which sent blocks become Modbus rows and that a given
 * direction overrides what the bytes suggest. Further checks cover marks and coarse time through
 * the spool and the saved log, and how a reader without the "mbs" kind keeps such lines as text.
 * The last test drives the receive path with arrival stamps and a silence pause.
 */
#include "codecs/modbus.h"
#include "codecs/modbusframing.h"
#include "codecs/modbuspairing.h"
#include "codecs/modbusrequest.h"
#include "pipeline/datalog.h"
#include "pipeline/datamodbus.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/dataobjectregistry.h"
#include "pipeline/logfile.h"
#include "pipeline/receivepath.h"
#include "queuedrows.h"

#include <gtest/gtest.h>

namespace {

// Builds an RTU frame from hex. As the checked hex in the direction test shows, the result is the
// input followed by two CRC bytes.
QByteArray Rtu(const char *hex) {
  return ModbusRtuFrame(QByteArray::fromHex(hex));
}

TEST(ModbusRow, TheFrameCheckNamesTheExpectedValue) {
  QByteArray damaged = Rtu("01030400010002");
  // Byte 4 is a data byte (0x01 becomes 0x11), so the CRC at bytes 7 and 8 no longer matches. The
  // expected value is the CRC recomputed over the first 7 damaged bytes.
  damaged[4] = static_cast<char>(damaged[4] ^ 0x10);
  const uint16_t expectedCrc = ModbusCRC16(QByteArrayView(damaged).first(7));
  QByteArray badLrc = ModbusAsciiFrame(QByteArray::fromHex("010300000002"));
  // With the first digit replaced, the frame carries LRC AA while FA is computed, which is what
  // the damaged ASCII summary expects.
  badLrc[13] = 'A'; // the LRC's first digit (F of FA)
  struct Case {
    const char *name;
    QByteArray bytes;
    TModbusType type;
    QString summary; // in the detail text, after the notations
  };
  // The damaged RTU text shows the stored CRC as little-endian (byte 7 low, byte 8 high) in four
  // upper-case hex digits. The second TCP case declares Length 9, but only 4 bytes (01 03 00 00)
  // follow it. A frame too short to check still yields a summary, without unit or function.
  const Case cases[] = {
      {"valid RTU", Rtu("010300000002"), mbtRTU,
       "Modbus RTU, jednotka 1, funkce 3 (0x03)\rCRC v pořádku"},
      {"damaged RTU", damaged, mbtRTU,
       QStringLiteral("Modbus RTU, jednotka 1, funkce 3 (0x03)\rChyba rámce: CRC %1, očekáváno %2")
           .arg(QString::number(uint8_t(damaged[7]) | uint8_t(damaged[8]) << 8, 16)
                    .toUpper()
                    .rightJustified(4, u'0'),
                QString::number(expectedCrc, 16).toUpper().rightJustified(4, u'0'))},
      {"exception", Rtu("018302"), mbtRTU,
       "Modbus RTU, jednotka 1, funkce 131 (0x83)\rCRC v pořádku"},
      {"valid ASCII", ModbusAsciiFrame(QByteArray::fromHex("110600010003")), mbtASCII,
       "Modbus ASCII, jednotka 17, funkce 6 (0x06)\rLRC v pořádku"},
      {"damaged ASCII", badLrc, mbtASCII,
       "Modbus ASCII, jednotka 1, funkce 3 (0x03)\rChyba rámce: LRC AA, očekáváno FA"},
      {"ASCII without CR LF", ":0103", mbtASCII,
       "Modbus ASCII, jednotka 1, funkce 3 (0x03)\rChyba rámce: Rámec není \":\", šestnáctkové "
       "páry a CR LF"},
      {"TCP", QByteArray::fromHex("000100000006010300000002"), mbtTCP,
       "Modbus TCP, jednotka 1, funkce 3 (0x03)\rMBAP v pořádku"},
      {"TCP length disagrees", QByteArray::fromHex("00010000000901030000"), mbtTCP,
       "Modbus TCP, jednotka 1, funkce 3 (0x03)\rChyba rámce: Length 0009, očekáváno 0004"},
      {"short RTU", QByteArray::fromHex("01"), mbtRTU,
       "Modbus RTU\rChyba rámce: Krátký rámec: 1 B, nejméně 4 B"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TVexlinDataBinary_Modbus row(c.bytes, spRx, c.type);
    EXPECT_EQ(row.FrameSummary(), c.summary);
    // In the detail text the summary follows a blank line, after the notations.
    EXPECT_TRUE(row.GetTextInfo().contains(QStringLiteral("\r\r") + c.summary));
  }
  // The fault covers the two CRC bytes at offset 7, which lets a view mark exactly the bytes that
  // disagree.
  const TModbusFrameFault fault = ModbusFrameFault(damaged, mbtRTU);
  EXPECT_EQ(fault.Position, 7);
  EXPECT_EQ(fault.Count, 2);
}

TEST(ModbusRow, AResponseShowsItsRequestsRegisterNumbersAndTheTimeToIt) {
  constexpr TDateTime kSent = 46000.5;
  // TDateTime counts days, so one millisecond is 1/86,400,000 of a day. The response is set 25 ms
  // after its request.
  constexpr TDateTime kMs = 1.0 / 86400000.0;
  struct Case {
    const char *name;
    TModbusType type;
    QByteArray request, otherRequest, response;
    const char *values; // lines of the response's detail
  };
  // In the first case, 110300010002 asks unit 17 for 2 holding registers from address 1. The
  // register numbers are 40001 plus the address, so 40002 and 40003 hold 0x0102 and 0x0304. The
  // other request uses unit 18 and cannot match. In the coil case, byte 05 gives bits 1 0 1,
  // numbered from 00009 (address 8). The other request there uses function 2. In the TCP case,
  // address 0x10 reads as 30017.
  const Case cases[] = {
      {"RTU holding registers from 40002", mbtRTU,
       ModbusRtuFrame(QByteArray::fromHex("110300010002")),
       ModbusRtuFrame(QByteArray::fromHex("120300000001")),
       ModbusRtuFrame(QByteArray::fromHex("11030401020304")),
       "Adresa v dotazu: 1 (0x0001), 40002\rPočet v dotazu: 2\rPočet bajtů: 4\rHodnoty:\r"
       "40002: 258 (0x0102)\r40003: 772 (0x0304)\rOdpověď za 25.0 ms"},
      {"ASCII coils from 9", mbtASCII, ModbusAsciiFrame(QByteArray::fromHex("010100080003")),
       ModbusAsciiFrame(QByteArray::fromHex("010200080003")),
       ModbusAsciiFrame(QByteArray::fromHex("01010105")),
       "Hodnoty:\r00009: 1 0 1\rOdpověď za 25.0 ms"},
      // The other request has the same unit and function: only the
      // transaction id tells which one is answered.
      {"TCP input registers by transaction", mbtTCP,
       ModbusTcpFrame(7, QByteArray::fromHex("010400100001")),
       ModbusTcpFrame(8, QByteArray::fromHex("010400200001")),
       ModbusTcpFrame(7, QByteArray::fromHex("01040200FF")),
       "Hodnoty:\r30017: 255 (0x00FF)\rOdpověď za 25.0 ms"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TModbusPairing pairing;
    TVexlinDataBinary_Modbus request(c.request, spTx, c.type);
    TVexlinDataBinary_Modbus other(c.otherRequest, spTx, c.type);
    TVexlinDataBinary_Modbus response(c.response, spRx, c.type);
    request.Time = kSent;
    other.Time = kSent + 10 * kMs;
    response.Time = kSent + 25 * kMs;
    // All three rows pair in time order, and the other request is fed between the real request and
    // the response.
    for (TVexlinDataBinary_Modbus *row : {&request, &other, &response})
      row->Pair(pairing);
    EXPECT_TRUE(response.Paired());
    // Only the response reports Paired(). The request shows its role through ", dotaz" in its
    // detail instead.
    EXPECT_FALSE(request.Paired());
    const QString info = response.GetTextInfo();
    EXPECT_TRUE(info.contains(QString::fromUtf8(c.values))) << info.toStdString();
    EXPECT_TRUE(request.GetTextInfo().contains(QStringLiteral(", dotaz\r")));
  }
}

// With no request to supply an address, registers are numbered by index: [0] is 0x0102 and [1] is
// 0x0304.
TEST(ModbusRow, WithoutItsRequestAResponseNumbersItsValuesByPlace) {
  TVexlinDataBinary_Modbus response(ModbusRtuFrame(QByteArray::fromHex("11030401020304")), spRx,
                                    mbtRTU);
  const TModbusMessage decoded = response.Decoded();
  EXPECT_EQ(decoded.Registers, (QList<uint16_t>{0x0102, 0x0304}));
  EXPECT_TRUE(response.GetTextInfo().contains(QStringLiteral("[1]: 772 (0x0304)")));
  // An exception names its code.
  TVexlinDataBinary_Modbus exception(ModbusRtuFrame(QByteArray::fromHex("118302")), spRx, mbtRTU);
  EXPECT_TRUE(exception.GetTextInfo().contains(QStringLiteral("02 (0x02) Illegal Data Address")))
      << exception.GetTextInfo().toStdString();
}

TEST(ModbusRow, ASentBlockIsAModbusRowWhenItIsAWholeFrame) {
  const QByteArray rtu = ModbusRtuFrame(QByteArray::fromHex("010300000002"));
  QByteArray damaged = rtu;
  // Changing the address byte breaks the CRC, so a damaged frame is not taken as Modbus.
  damaged[2] = 1;
  struct Case {
    QByteArray bytes;
    std::optional<TModbusType> type;
    bool modbus;
  };
  // A Modbus row is made only when a type is given and the bytes form a whole, valid frame of that
  // type. An ASCII frame given as RTU fails. Every other case still yields a sent row with the
  // same bytes.
  const Case cases[] = {
      {rtu, mbtRTU, true},
      {rtu, std::nullopt, false},
      {damaged, mbtRTU, false},
      {"AT\r", mbtRTU, false},
      {ModbusAsciiFrame(QByteArray::fromHex("010300000002")), mbtASCII, true},
      {ModbusTcpFrame(1, QByteArray::fromHex("010300000002")), mbtTCP, true},
      {ModbusAsciiFrame(QByteArray::fromHex("010300000002")), mbtRTU, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    std::unique_ptr<TVexlinDataBinary> row(NewSentRow(c.bytes, c.type));
    EXPECT_EQ(row->Direction, spTx);
    EXPECT_EQ(row->Data().toByteArray(), c.bytes);
    auto *modbus = dynamic_cast<TVexlinDataBinary_Modbus *>(row.get());
    ASSERT_EQ(modbus != nullptr, c.modbus);
    if (modbus) {
      EXPECT_EQ(modbus->ModbusType, *c.type);
    }
  }
}

// What the program sent it knows the direction of: the simulator's answer
// reads as a response, alone or after the request it answers.
TEST(ModbusRow, ASentRowReadsInTheDirectionItWasSentIn) {
  using enum TModbusDirection;
  // This is a function 3 answer with byte count 6 and registers 0000, 0005 and 0000. The assertion
  // pins its CRC so the bytes are known exactly.
  const QByteArray answer = ModbusRtuFrame(QByteArray::fromHex("010306000000050000"));
  ASSERT_EQ(answer.toHex(), "01030600000005000031"
                            "74");
  struct Case {
    const char *name;
    QByteArray bytes;
    TModbusType type;
    TModbusDirection sent, read;
    TModbusFault fault;
  };
  // The given direction decides how the bytes are read. Read as a request, these 11 bytes are
  // longer than a read request, hence the Long fault. The function 6 echo is byte-for-byte a
  // request, so only the direction marks it as a response.
  const Case cases[] = {
      {"the device's RTU answer", answer, mbtRTU, Response, Response, TModbusFault::None},
      {"the same bytes sent by hand", answer, mbtRTU, Request, Request, TModbusFault::Long},
      {"a TCP answer", ModbusTcpFrame(3, QByteArray::fromHex("0104020007")), mbtTCP, Response,
       Response, TModbusFault::None},
      {"an ASCII write's echo", ModbusAsciiFrame(QByteArray::fromHex("010600010003")), mbtASCII,
       Response, Response, TModbusFault::None},
      {"a request", Rtu("010300000003"), mbtRTU, Request, Request, TModbusFault::None},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TVexlinDataBinary> sent(NewSentRow(c.bytes, c.type, c.sent));
    auto *row = dynamic_cast<TVexlinDataBinary_Modbus *>(sent.get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Decoded().Direction, c.read);
    EXPECT_EQ(row->Decoded().Fault, c.fault);
    // Paired, it keeps its direction.
    TModbusPairing pairing;
    // Pairing with an empty pairing state must not change the decoded direction or fault.
    row->Pair(pairing);
    EXPECT_EQ(row->Decoded().Direction, c.read);
    EXPECT_EQ(row->Decoded().Fault, c.fault);
  }
  // The request received, the answer sent: a pair as any other.
  TModbusPairing pairing;
  // Here the request is received and the answer sent, the reverse of the earlier test. Request
  // address 0 with count 3 puts the second register, value 5, at 40002. The answer comes 3.5 ms
  // later.
  TVexlinDataBinary_Modbus request(Rtu("010300000003"), spRx, mbtRTU);
  request.Time = 46000.5;
  request.Pair(pairing);
  std::unique_ptr<TVexlinDataBinary> sent(NewSentRow(answer, mbtRTU, Response));
  auto &response = static_cast<TVexlinDataBinary_Modbus &>(*sent);
  response.Time = 46000.5 + 3.5 / 86400000.0;
  response.Pair(pairing);
  ASSERT_TRUE(response.Paired());
  const QString info = response.GetTextInfo();
  EXPECT_TRUE(info.contains(QStringLiteral("40002: 5 (0x0005)"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Odpověď za 3.5 ms"))) << info.toStdString();
}

// A row that went to the spool and came back is the row it was: its
// direction, its pairing, its mark and whether its time is whole seconds.
TEST(ModbusRow, TheMarksSurviveTheSpool) {
  TVexlinDataBinary_Modbus request(Rtu("010300000003"), spTx, mbtRTU);
  EXPECT_FALSE(request.GetTextInfo().contains(TVexlinDataBinary_Modbus::TimedOutText()));
  // The timed-out mark is set only on the live request. The copy loaded from its saved text starts
  // without it.
  request.SetTimedOut();
  TVexlinDataBinary_Modbus loaded;
  ASSERT_TRUE(loaded.LoadFromSavedFile(QString::fromLatin1(request.GetText4Save())));
  // The spool record round-trips the timed-out mark, the coarse-time flag and the bytes, for both
  // a live row and a row loaded from saved text.
  for (const TVexlinDataBinary_Modbus *row : {&request, &loaded}) {
    QByteArray record;
    row->AppendSpoolRecord(record);
    TVexlinDataBinary_Modbus back;
    ASSERT_TRUE(back.LoadSpoolRecord(record));
    EXPECT_EQ(back.TimedOut(), row->TimedOut());
    EXPECT_EQ(back.CoarseTime(), row->CoarseTime());
    EXPECT_EQ(back.Data().toByteArray(), row->Data().toByteArray());
  }
  EXPECT_TRUE(request.GetTextInfo().endsWith(QStringLiteral("\rBez odpovědi")))
      << request.GetTextInfo().toStdString();
  // Only the row loaded from saved text has coarse time, since the saved line keeps whole seconds.
  EXPECT_FALSE(request.CoarseTime());
  EXPECT_TRUE(loaded.CoarseTime());
  EXPECT_FALSE(loaded.TimedOut()) << "the saved log keeps no marks";
}

class ModbusLog : public ::testing::Test {
protected:
  // Each test registers the data object classes so the log reader can build Modbus rows, and
  // clears them afterwards.
  void SetUp() override { RegisterVexlinDataObjectClasses(); }
  void TearDown() override { ClearDataObjectClasses(); }
};

TEST_F(ModbusLog, SavedRowsLoadBackAsModbusRowsOfTheirType) {
  const TVexlinDataBinary_Modbus rows[] = {
      {Rtu("010300000002"), spTx, mbtRTU},
      {ModbusAsciiFrame(QByteArray::fromHex("01030400010002")), spRx, mbtASCII},
      {QByteArray::fromHex("000100000006010300000002"), spRx, mbtTCP},
  };
  QByteArray saved;
  for (const auto &row : rows) {
    // The array is const, so the time is set through const_cast before each line is written.
    // 41415.5 is written as 2013-05-21 12:00:00.
    const_cast<TVexlinDataBinary_Modbus &>(row).Time = 41415.5;
    ASSERT_TRUE(AppendLogLine(saved, &row));
  }
  // A line holds the time, a tab, the "mbs" token, then the direction, the type and the hex bytes
  // with their CRC.
  EXPECT_TRUE(saved.startsWith("2013-05-21 12:00:00\tmbs\ttx rtu hex:01 03 00 00 00 02 C4 0B\t"))
      << saved.toStdString();

  std::vector<std::unique_ptr<TVexlinDataObject>> loaded;
  TLogFileReader reader(
      [&](std::unique_ptr<TVexlinDataObject> o) { loaded.push_back(std::move(o)); });
  reader.Feed(saved.constData(), saved.size());
  reader.Finish();
  ASSERT_GE(loaded.size(), 3u);
  // Only the first three loaded objects are compared, one per saved row.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto *row = dynamic_cast<TVexlinDataBinary_Modbus *>(loaded[i].get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Data().toByteArray(), rows[i].Data().toByteArray());
    EXPECT_EQ(row->Direction, rows[i].Direction);
    EXPECT_EQ(row->ModbusType, rows[i].ModbusType);
  }
}

// A saved log keeps whole seconds: a pair read back from one says its time
// is unknown, rather than 0 or 1000 ms, and never times out. Its sent rows
// may be the simulator's answers, so the bytes tell what they are.
TEST_F(ModbusLog, APairReadBackFromALogHasNoTime) {
  constexpr TDateTime kMs = 1.0 / 86400000.0;
  constexpr TDateTime kAt = 46000.5;
  TVexlinDataBinary_Modbus request(Rtu("010300000003"), spRx, mbtRTU);
  std::unique_ptr<TVexlinDataBinary> answer(
      NewSentRow(ModbusRtuFrame(QByteArray::fromHex("010306000000050000")), mbtRTU,
                 TModbusDirection::Response));
  TVexlinDataBinary_Modbus unanswered(Rtu("020300000001"), spTx, mbtRTU);
  struct Case {
    const char *name;
    double requestMs, answerMs;
  };
  // The answer is 500 ms after the request in the first case and 200 ms across a second boundary
  // in the second. In both, the whole-second log times cannot give a real delay.
  for (const Case c : {Case{"the same second", 400, 900}, Case{"the next second", 900, 1100}}) {
    SCOPED_TRACE(c.name);
    request.Time = kAt + c.requestMs * kMs;
    answer->Time = kAt + c.answerMs * kMs;
    // The unanswered request to unit 2 is written 5 s later, so it stays pending in the pairing
    // state.
    unanswered.Time = kAt + 5000 * kMs;
    QByteArray saved;
    for (const TVexlinDataObject *row : {static_cast<TVexlinDataObject *>(&request),
                                         static_cast<TVexlinDataObject *>(answer.get()),
                                         static_cast<TVexlinDataObject *>(&unanswered)})
      ASSERT_TRUE(AppendLogLine(saved, row));
    std::vector<std::unique_ptr<TVexlinDataObject>> loaded;
    TLogFileReader reader(
        [&](std::unique_ptr<TVexlinDataObject> o) { loaded.push_back(std::move(o)); });
    reader.Feed(saved.constData(), saved.size());
    reader.Finish();
    ASSERT_EQ(loaded.size(), 3u);
    TModbusPairing pairing;
    // Pairing runs over the loaded objects as the log reader yields them.
    for (auto &row : loaded)
      PairModbusRow(*row, pairing, 1);
    auto &response = dynamic_cast<TVexlinDataBinary_Modbus &>(*loaded[1]);
    ASSERT_TRUE(response.Paired());
    EXPECT_TRUE(response.CoarseTime());
    const QString info = response.GetTextInfo();
    EXPECT_TRUE(info.contains(QStringLiteral("40002: 5 (0x0005)"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Čas odpovědi neznámý"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Odpověď za"))) << info.toStdString();
    // The expiry time is 1000 s later, yet no request times out, because the rows read back from
    // the log carry coarse time.
    pairing.Expire(kAt + 1e6 * kMs);
    EXPECT_TRUE(pairing.TakeTimedOut().empty());
  }
}

TEST_F(ModbusLog, AReaderWithoutTheKindKeepsTheLineAsText) {
  // As a reader from before the kind: the token names nothing it knows.
  ClearDataObjectClasses();
  AddDataObjectClass(ClassOf<TVexlinDataLog>(), "log");
  std::vector<std::unique_ptr<TVexlinDataObject>> loaded;
  TLogFileReader reader(
      [&](std::unique_ptr<TVexlinDataObject> o) { loaded.push_back(std::move(o)); });
  const QByteArray line = "2013-05-21 12:00:00\tmbs\trx rtu hex:01 83 02 C0 F1\tascii:{$01}\n\r";
  reader.Feed(line.constData(), line.size());
  reader.Finish();
  ASSERT_FALSE(loaded.empty());
  auto *log = dynamic_cast<TVexlinDataLog *>(loaded[0].get());
  ASSERT_NE(log, nullptr);
  // The unknown line becomes a log row whose text starts after the token, with the direction, type
  // and bytes kept.
  EXPECT_TRUE(log->Text.startsWith("rx rtu hex:01 83 02"));
}

// The receive path carries each block's arrival stamp to the parser, and a
// timer's Expire closes what silence ended.
TEST(ReceiveStamps, SilenceClosesAPacketOnlyOnceItHasPassed) {
  VexlinDataObjects_Initialize();
  // MaxLength is shared parser state, so it is saved here and restored at the end to keep other
  // tests unaffected.
  const int32_t savedMax = TVexlinParser::MaxLength.load();
  TVexlinParser::MaxLength = 1024;
  TVexlinReceiver receiver;
  // The stamps are in nanoseconds, going by the 6 ms gap below, so the pause is 5 ms.
  receiver.fVexlinParser_Gap.SetPause(5'000'000);
  receiver.SetParser(&receiver.fVexlinParser_Gap);
  // Two reads delivered together keep their own stamps: 6 ms apart, a pause.
  const TArrivalMark marks[] = {{2, 1'000'000}, {4, 7'000'000}};
  receiver.Receive("abcd", {}, marks);
  EXPECT_EQ(TakeQueuedRowBytes(), std::vector<QByteArray>({"ab"}));
  // "ef" continues the open packet, because it comes 2 ms after "cd".
  receiver.Receive("ef", {}, 9'000'000);
  // At 13 ms only 4 ms of silence have passed since 9 ms, so nothing closes yet.
  EXPECT_FALSE(receiver.Expire(13'000'000));
  EXPECT_TRUE(TakeQueuedRowBytes().empty());
  // At 14 ms the full 5 ms pause has passed, so "cdef" is emitted and the buffer is left empty.
  EXPECT_TRUE(receiver.Expire(14'000'000));
  EXPECT_EQ(TakeQueuedRowBytes(), std::vector<QByteArray>({"cdef"}));
  EXPECT_EQ(receiver.Buffer(0).UsedSize(), 0);
  TVexlinParser::MaxLength = savedMax;
  VexlinDataObjects_Finalize();
}

} // namespace
