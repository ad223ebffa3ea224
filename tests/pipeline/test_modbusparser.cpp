/*
 * Checks how TVexlinParser_Modbus cuts a TVexlinBuffer into rows for RTU, ASCII and TCP framing,
 * and ends with a check of the fast CRC. Each fixture sets the framing type and a maximum row
 * length. A test pushes bytes with their arrival times, moves the parse clock with SetParseNow,
 * and collects rows with CutAll; each row is its bytes plus a flag telling a Modbus row from a
 * plain binary one. The RTU tests vary baud rate, strict mode and role, which together decide how
 * long a partial frame may wait for late bytes before it is closed.
 */
#include "codecs/modbus.h"
#include "codecs/modbusframing.h"
#include "codecs/modbusrequest.h"
#include "parsertestsupport.h"
#include "pipeline/modbusparser.h"

namespace {

// One millisecond in the buffer's arrival time units, so 10 * kMs stands for 10 ms.
constexpr int64_t kMs = 1'000'000;

// An RTU frame: the hexadecimal bytes and their CRC.
QByteArray Rtu(const char *hex) {
  return ModbusRtuFrame(QByteArray::fromHex(hex));
}

// Requests and responses of every function with a length the bytes tell.
const char *const kRtuFrames[] = {
    "010300000002",                       // read holding registers, request
    "01030400010002",                     // ... response
    "010100130013",                       // read coils
    "010103CD6B05",                       //
    "010200000008",                       // read discrete inputs
    "010201AA",                           //
    "01040008000A",                       // read input registers
    "0104020005",                         //
    "1105 00AC FF00",                     // write single coil (echoed)
    "110600010003",                       // write single register
    "1107",                               // read exception status
    "11076D",                             //
    "01080000A537",                       // diagnostics
    "010B",                               // comm event counter
    "010BFFFF0108",                       //
    "010C",                               // comm event log
    "010C080000010801210000",             //
    "110F0013000A02CD01",                 // write multiple coils
    "110F0013000A",                       //
    "111000010002 04000A0102",            // write multiple registers
    "111000010002",                       //
    "1111",                               // report server id
    "11110511FF010203",                   //
    "01140E0600040001000206000300090002", // read file record
    "01140C05060DFE0020050633CD0040",     //
    "01150D0600040007000306AF04BE100D",   // write file record (echoed)
    "0116000400F20025",                   // mask write register
    "011700030006000E00030600FF00FF00FF", // read/write multiple registers
    "01170C00FE0ACD00010003000D00FF",     //
    "011804DE",                           // read FIFO queue
    "0118000600020 1B81284",              //
    "018302",                             // exception response
    "019001",                             //
};

// Spaces only group fields for reading. They are stripped before the CRC is appended.
QByteArray RtuFrame(const char *hex) {
  QByteArray spaced(hex);
  spaced.replace(' ', "");
  return Rtu(spaced.constData());
}

class ModbusRtu : public ::testing::Test {
protected:
  ModbusRtu() { parser.SetModbusType(mbtRTU); }
  // Sets the maximum row length for these tests. Tests that need a tighter bound create a second
  // guard with a smaller size.
  MaxLengthGuard maxLength{1024};
  TVexlinParser_Modbus parser;
  TVexlinBuffer buffer{"Rx"};
};

TEST_F(ModbusRtu, CutsEveryFunctionInBothDirectionsWithoutPauses) {
  QByteArray stream;
  std::vector<TCutPacket> expected;
  for (const char *hex : kRtuFrames) {
    stream += RtuFrame(hex);
    expected.push_back({RtuFrame(hex), true});
  }
  // All at once, and byte by byte with 100 µs between the bytes (far below
  // the pause): the function codes alone frame them.
  buffer.Push(stream.constData(), stream.size(), 1);
  EXPECT_EQ(CutAll(parser, buffer), expected);
  EXPECT_EQ(buffer.UsedSize(), 0);

  std::vector<TCutPacket> got;
  for (qsizetype i = 0; i < stream.size(); ++i) {
    // Byte i arrives at i tenths of a millisecond, so no gap between bytes ever reaches the
    // closing pause.
    buffer.Push(stream.constData() + i, 1, i * kMs / 10);
    buffer.SetParseNow(i * kMs / 10);
    for (auto &p : CutAll(parser, buffer))
      got.push_back(p);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(buffer.UsedSize(), 0);
}

TEST_F(ModbusRtu, GarbageBeforeASilenceBecomesARowOfItsOwn) {
  const QByteArray a = Rtu("010300000002");
  const QByteArray b = Rtu("01030400010002");
  parser.SetBaudrate(9600);
  // Noise, a silence, a frame; more noise right behind it, a silence, a frame.
  buffer.Push("\xFF\xFF", 2, 1 * kMs);
  buffer.Push(a.constData(), a.size(), 10 * kMs);
  buffer.Push("\x00", 1, 10 * kMs);
  buffer.Push(b.constData(), b.size(), 20 * kMs);
  buffer.SetParseNow(20 * kMs);
  const std::vector<TCutPacket> expected = {{QByteArray::fromHex("FFFF"), false},
                                            {a, true},
                                            {QByteArray::fromHex("00"), false},
                                            {b, true}};
  EXPECT_EQ(CutAll(parser, buffer), expected);
}

TEST_F(ModbusRtu, ASilenceEndsWhatTheBytesCannotTellAndTheToleranceWhatIsShort) {
  struct Case {
    const char *name;
    QByteArray bytes;
    int64_t closesAfter; // silence, in ArrivalNow units
    bool modbus;         // cut as a Modbus row (else binary)
    TModbusFrameFault::TKind fault;
  };
  const QByteArray damaged = [] {
    QByteArray f = Rtu("01030400010002");
    f[4] = static_cast<char>(f[4] ^ 0x10);
    return f;
  }();
  // At 9600 Bd, 3.5 characters take 4.01 ms; the tolerance is 50 ms.
  constexpr int64_t kPause = 4'010'416;
  constexpr int64_t kTolerance = 50 * kMs;
  // An unknown function or a failed CRC closes after the short pause, because the bytes cannot
  // promise more. A frame that is short of its known length waits for the full tolerance. A lone
  // byte becomes a binary row with the Short fault.
  const Case cases[] = {
      {"unknown function", Rtu("01410203"), kPause, true, TModbusFrameFault::None},
      {"damaged response", damaged, kPause, true, TModbusFrameFault::Crc},
      {"truncated request", QByteArray::fromHex("0103000000"), kTolerance, true,
       TModbusFrameFault::Truncated},
      {"truncated write", QByteArray::fromHex("0106000102"), kTolerance, true,
       TModbusFrameFault::Truncated},
      {"lone byte", QByteArray::fromHex("01"), kTolerance, false, TModbusFrameFault::Short},
  };
  parser.SetBaudrate(9600);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    buffer.Clear();
    buffer.Push(c.bytes.constData(), c.bytes.size(), 10 * kMs);
    // One unit before the closing time nothing may be cut. At the closing time the whole block
    // becomes exactly one row.
    buffer.SetParseNow(10 * kMs + c.closesAfter - 1);
    EXPECT_TRUE(CutAll(parser, buffer).empty()) << "closed before its time";
    buffer.SetParseNow(10 * kMs + c.closesAfter);
    const std::vector<TCutPacket> expected = {{c.bytes, c.modbus}};
    EXPECT_EQ(CutAll(parser, buffer), expected);
    EXPECT_EQ(ModbusFrameFault(c.bytes, mbtRTU).Kind, c.fault);
    EXPECT_EQ(buffer.UsedSize(), 0);
  }
  const TModbusFrameFault truncated = ModbusFrameFault(QByteArray::fromHex("0103000000"), mbtRTU);
  // A read request is 6 bytes plus a 2-byte CRC, so the 5 bytes given fall short of 8.
  EXPECT_EQ(truncated.Expected, 8u) << "the mark names the length expected";
}

// A frame delivered in two reads with a pause between them: a USB adapter's
// latency timer on a serial line, a module's segments on a network.
struct TSplitCase {
  const char *name;
  int32_t baudrate; // 0: a network transport
  bool strict;
  int64_t pauseMs;
  // heldBack bytes from the frame's end arrive pauseMs later than the rest.
  int heldBack; // bytes of the frame's end in the second read
  bool whole;   // one frame; else a truncated row and the rest
};

class ModbusRtuSplit : public ModbusRtu, public ::testing::WithParamInterface<TSplitCase> {};

TEST_P(ModbusRtuSplit, AFrameWaitsForItsLateBytes) {
  const TSplitCase &c = GetParam();
  parser.SetBaudrate(c.baudrate);
  parser.SetStrict(c.strict);
  const QByteArray frames[] = {Rtu("110300000003"), Rtu("110306000100020003"),
                               Rtu("110F0013000A02CD01"), Rtu("118302")};
  for (const QByteArray &frame : frames) {
    SCOPED_TRACE(frame.toHex(' ').toStdString());
    buffer.Clear();
    // The first read carries all but heldBack bytes, and the parse clock is moved to the late time
    // before those bytes arrive. This gives the parser the chance to close the frame early.
    const qsizetype first = frame.size() - c.heldBack;
    buffer.Push(frame.constData(), first, 100 * kMs);
    buffer.SetParseNow(100 * kMs + c.pauseMs * kMs);
    std::vector<TCutPacket> got = CutAll(parser, buffer);
    const int64_t late = 100 * kMs + c.pauseMs * kMs;
    buffer.Push(frame.constData() + first, c.heldBack, late);
    buffer.SetParseNow(late);
    for (auto &p : CutAll(parser, buffer))
      got.push_back(p);
    // 200 ms later every pause and the tolerance have passed, so anything still held is flushed
    // and the buffer must end up empty.
    buffer.SetParseNow(late + 200 * kMs);
    for (auto &p : CutAll(parser, buffer))
      got.push_back(p);
    if (c.whole) {
      const std::vector<TCutPacket> expected = {{frame, true}};
      EXPECT_EQ(got, expected);
    } else {
      ASSERT_FALSE(got.empty());
      // When the wait ran out, the first row is exactly the early bytes, marked truncated. The
      // late bytes follow in later rows.
      EXPECT_EQ(got[0].bytes, frame.first(first));
      EXPECT_EQ(ModbusFrameFault(got[0].bytes, mbtRTU).Kind, TModbusFrameFault::Truncated);
    }
    EXPECT_EQ(buffer.UsedSize(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ModbusRtuSplit,
    ::testing::Values(TSplitCase{"usb_9600_16ms_last_byte", 9600, false, 16, 1, true},
                      TSplitCase{"usb_115200_16ms_last_3", 115200, false, 16, 3, true},
                      TSplitCase{"usb_9600_40ms_half", 9600, false, 40, 4, true},
                      TSplitCase{"tolerance_passed", 9600, false, 50, 2, false},
                      TSplitCase{"strict_9600_16ms", 9600, true, 16, 1, false},
                      TSplitCase{"strict_115200_2ms", 115200, true, 2, 2, false},
                      TSplitCase{"tcp_20ms", 0, false, 20, 2, true},
                      TSplitCase{"tcp_200ms", 0, false, 200, 4, true},
                      TSplitCase{"tcp_strict_is_not_a_line", 0, true, 20, 1, true}),
    [](const ::testing::TestParamInfo<TSplitCase> &info) { return info.param.name; });

// Read requests whose first 7 bytes also check as a response with a byte
// count of 2: the address high byte is 2 and the count's low byte equals
// the low byte of the 5-byte prefix's CRC.
std::vector<QByteArray> AmbiguousRequests() {
  std::vector<QByteArray> requests;
  // Four functions times three units times three address low bytes give 36 candidates. Those whose
  // CRC low byte is 0 are skipped, which is why at least 30 remain.
  for (int function = 1; function <= 4; ++function)
    for (int unit : {1, 0x11, 247})
      for (int low : {0x00, 0xD3, 0xFF}) {
        // Five bytes: unit, function, address high byte 2, address low byte, and a count high byte
        // of 0. The CRC's low byte becomes the count's low byte, and ModbusRtuFrame then appends
        // the full frame's CRC, giving 8 bytes.
        const char prefix[] = {char(unit), char(function), 2, char(low), 0};
        const uint16_t crc = ModbusCRC16(QByteArrayView(prefix, 5));
        const char message[] = {char(unit), char(function), 2, char(low), 0, char(crc & 0xFF)};
        if ((crc & 0xFF) == 0)
          continue; // a count of 0 is no request
        requests.push_back(ModbusRtuFrame(QByteArrayView(message, 6)));
      }
  return requests;
}

TEST_F(ModbusRtu, AmbiguousReadRequestsAreCutWhole) {
  const std::vector<QByteArray> requests = AmbiguousRequests();
  ASSERT_GE(requests.size(), 30u);
  ASSERT_TRUE(ModbusRtuCrcValid(reinterpret_cast<const uint8_t *>(requests[0].constData()), 7));
  struct Mode {
    const char *name;
    TModbusRole role;
    int32_t baudrate;
    bool split; // the last byte 16 ms late
  };
  // Any is a monitor that may see requests and responses. Requests is a device that expects only
  // requests. Both must keep all 8 bytes together, even when the first 7 bytes already check as a
  // response.
  const Mode modes[] = {{"monitor, one read", TModbusRole::Any, 9600, false},
                        {"monitor, last byte late", TModbusRole::Any, 9600, true},
                        {"device, last byte late", TModbusRole::Requests, 9600, true},
                        {"device over tcp", TModbusRole::Requests, 0, true}};
  for (const Mode &mode : modes) {
    SCOPED_TRACE(mode.name);
    parser.SetRole(mode.role);
    parser.SetBaudrate(mode.baudrate);
    for (const QByteArray &request : requests) {
      SCOPED_TRACE(request.toHex(' ').toStdString());
      buffer.Clear();
      int64_t t = 10 * kMs;
      if (mode.split) {
        buffer.Push(request.constData(), 7, t);
        buffer.SetParseNow(t);
        // Seven bytes that would pass as a response must not be cut while the eighth byte may
        // still come.
        EXPECT_TRUE(CutAll(parser, buffer).empty());
        t += 16 * kMs;
        buffer.Push(request.constData() + 7, 1, t);
      } else {
        buffer.Push(request.constData(), 8, t);
      }
      buffer.SetParseNow(t);
      std::vector<TCutPacket> got = CutAll(parser, buffer);
      buffer.SetParseNow(t + 100 * kMs);
      for (auto &p : CutAll(parser, buffer))
        got.push_back(p);
      const std::vector<TCutPacket> expected = {{request, true}};
      EXPECT_EQ(got, expected);
    }
  }
  // A request and its answer in one read: the answer after 8 bytes checks.
  parser.SetRole(TModbusRole::Any);
  const QByteArray request = requests[1];
  // An answer with the same unit and function, a byte count of 5 and five data bytes. Pushed in
  // one read after the request, it must come out as a second row.
  const QByteArray answer = Rtu((request.left(2).toHex() + "050102030405").constData());
  buffer.Clear();
  buffer.Push(request + answer);
  const std::vector<TCutPacket> expected = {{request, true}, {answer, true}};
  EXPECT_EQ(CutAll(parser, buffer), expected);
}

TEST_F(ModbusRtu, JoinedFramesOfUnknownLengthSplitWhereEveryPartChecks) {
  struct Case {
    const char *name;
    QByteArray first;
    QByteArray second;
  };
  const Case cases[] = {
      {"device identification", Rtu("112B0E0100"),
       Rtu("112B0E01010000030006"
           "56656E646F72"
           "0106"
           "50726F64756374"
           "0203"
           "312E30")},
      {"user function", Rtu("1141AABBCC"), Rtu("114100112233445566")},
      {"user request, known answer", Rtu("0148"), Rtu("0103020001")},
  };
  // Baud rate 9600 and 0 (network) are both run. The clock is moved to 60 ms past the push, so
  // every pause has passed and only CRC checks can place the border between the two frames.
  for (int32_t baudrate : {9600, 0}) {
    parser.SetBaudrate(baudrate);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      buffer.Clear();
      const QByteArray block = c.first + c.second;
      buffer.Push(block.constData(), block.size(), 10 * kMs);
      buffer.SetParseNow(70 * kMs);
      const std::vector<TCutPacket> expected = {{c.first, true}, {c.second, true}};
      EXPECT_EQ(CutAll(parser, buffer), expected);
    }
  }
}

TEST_F(ModbusRtu, NoPhantomFramesInsideADamagedOne) {
  parser.SetBaudrate(9600);
  // "FF FF 00" with its CRC (0x0000... or whatever it is) inside a damaged frame.
  const QByteArray phantom = Rtu("FFFF00");
  // A damaged frame that contains a complete, CRC-valid frame inside it must still come out as one
  // row, followed by the good request.
  const QByteArray damaged = QByteArray::fromHex("010304") + phantom + QByteArray::fromHex("77");
  const QByteArray good = Rtu("010300000002");
  buffer.Push(damaged.constData(), damaged.size(), 10 * kMs);
  buffer.Push(good.constData(), good.size(), 20 * kMs);
  buffer.SetParseNow(30 * kMs);
  const std::vector<TCutPacket> expected = {{damaged, true}, {good, true}};
  EXPECT_EQ(CutAll(parser, buffer), expected);

  // Nor is an exception with code 0, or an answer from unit 0, a frame.
  for (const QByteArray &bad : {Rtu("018300"), Rtu("0003020001")}) {
    SCOPED_TRACE(bad.toHex(' ').toStdString());
    buffer.Clear();
    buffer.Push(bad.constData(), bad.size(), 10 * kMs);
    buffer.SetParseNow(100 * kMs);
    const std::vector<TCutPacket> expected = {{bad, false}};
    EXPECT_EQ(CutAll(parser, buffer), expected);
  }
}

// Seventy damaged bytes with a 64-byte maximum: the first row stops at 64, and the remaining 6
// bytes end at the 20 ms silence before the requests. The 20 requests follow 0.1 ms apart, each
// cut by its known length, for 22 rows in all.
TEST_F(ModbusRtu, ADamagedBlockBeyondTheMaximumLengthEndsAtItsSilence) {
  MaxLengthGuard small(64);
  parser.SetBaudrate(9600);
  QByteArray damaged;
  for (int i = 0; i < 70; ++i)
    damaged.append(char(0x11 + i * 7));
  damaged[1] = 0x03; // a function whose lengths it never matches
  buffer.Push(damaged.constData(), damaged.size(), 10 * kMs);
  std::vector<QByteArray> requests;
  int64_t t = 30 * kMs;
  for (int i = 0; i < 20; ++i) {
    requests.push_back(
        Rtu((QByteArray("0103000") + QByteArray::number(i % 10) + "0001").constData()));
    buffer.Push(requests.back().constData(), requests.back().size(), t);
    t += kMs / 10; // back to back, no silence between them
  }
  buffer.SetParseNow(t);
  const auto got = CutAll(parser, buffer);
  ASSERT_EQ(got.size(), 22u);
  EXPECT_EQ(got[0].bytes, damaged.first(64));
  EXPECT_EQ(got[1].bytes, damaged.sliced(64));
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(got[2 + i], (TCutPacket{requests[i], true}));
}

TEST_F(ModbusRtu, APauseBetweenBlocksEndsAFrameOfUnknownLength) {
  const QByteArray first = Rtu("0141AABB");
  const QByteArray second = Rtu("010300000002");
  buffer.Push(first.constData(), first.size(), 0);
  // The second block arrives 3 ms later, and that gap alone ends the first frame, which has no
  // known length. No later parse time is needed.
  buffer.Push(second.constData(), second.size(), 3 * kMs); // a new segment that starts with a frame
  buffer.SetParseNow(3 * kMs);
  const std::vector<TCutPacket> expected = {{first, true}, {second, true}};
  EXPECT_EQ(CutAll(parser, buffer), expected);
}

TEST_F(ModbusRtu, PauseFollowsTheLineSpeed) {
  // Baud rate 0 and 115200 both get the 2 ms floor. At 1200 Bd, 38.5 bits take 32.083 ms.
  EXPECT_EQ(TVexlinParser_Modbus::RtuPause(0), 2 * kMs);
  EXPECT_EQ(TVexlinParser_Modbus::RtuPause(115200), 2 * kMs);
  EXPECT_EQ(TVexlinParser_Modbus::RtuPause(1200), 32'083'333);
  parser.SetBaudrate(1200);
  EXPECT_EQ(parser.ClosingPause(), 32'083'333);
  // In normal mode a frame closes after the 3.5-character pause and a short known-length frame
  // waits up to 50 ms. Strict mode closes at 1.5 characters (16.5 bits / 1200 = 13.75 ms) and
  // waits only the 3.5-character pause. TCP framing has no pause at all, which is reported as -1.
  EXPECT_EQ(parser.LastPause(), 50 * kMs) << "frames of a known length wait for the tolerance";
  parser.SetStrict(true);
  EXPECT_EQ(parser.ClosingPause(), 13'750'000) << "1.5 characters";
  EXPECT_EQ(parser.LastPause(), 32'083'333);
  parser.SetModbusType(mbtTCP);
  EXPECT_EQ(parser.ClosingPause(), -1);
}

TEST_F(ModbusRtu, GarbageWithoutPausesIsBoundedByTheMaximumLength) {
  MaxLengthGuard small(300);
  QByteArray garbage(1000, '\x41'); // unit 0x41, function 0x41: no length, no pause
  buffer.Push(garbage.constData(), garbage.size(), 1);
  const auto packets = CutAll(parser, buffer);
  // 1000 bytes with a 300-byte maximum give three full rows. The clock never advances past the
  // push, so the last 100 bytes stay in the buffer.
  ASSERT_EQ(packets.size(), 3u);
  for (const auto &p : packets)
    EXPECT_EQ(p.bytes.size(), 300);
  EXPECT_EQ(buffer.UsedSize(), 100);
}

// Streams made to work the rules hard end, keep every byte, and cut the
// frames they hold (a hang here is a fault the test's time limit shows).
TEST_F(ModbusRtu, HardStreamsEndAndKeepEveryByte) {
  struct Case {
    const char *name;
    QByteArray stream;
    int32_t baudrate;
    qsizetype frames; // rows of whole frames expected, -1: not counted
  };
  QByteArray prefixes = Rtu("110302D300");
  // Zeros repeated after a CRC-valid start keep every longer prefix valid too, which puts the
  // search for a border under stress.
  prefixes += QByteArray(4000, '\0'); // every prefix ends in a good CRC
  QByteArray unknown;
  for (int i = 0; i < 3000; ++i)
    unknown += Rtu("0141AABBCC");
  QByteArray splits;
  for (int i = 0; i < 3000; ++i)
    splits += Rtu("4141");
  const Case cases[] = {
      {"crc-valid prefixes", prefixes, 9600, -1},
      {"unknown functions back to back, network", unknown, 0, 3000},
      {"unknown functions back to back, serial", unknown, 115200, 3000},
      {"every split checks", splits, 9600, 3000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    parser.SetBaudrate(c.baudrate);
    buffer.Clear();
    QByteArray delivered;
    qsizetype whole = 0;
    auto take = [&] {
      for (const TCutPacket &p : CutAll(parser, buffer)) {
        delivered += p.bytes;
        whole += p.modbus && ModbusFrameFault(p.bytes, mbtRTU).Kind == TModbusFrameFault::None;
      }
    };
    for (qsizetype at = 0; at < c.stream.size(); at += 1000) {
      // Each 1000-byte piece is stamped with its offset times 1000 units, so one piece arrives
      // every millisecond.
      buffer.Push(c.stream.constData() + at, std::min<qsizetype>(1000, c.stream.size() - at),
                  at * 1000);
      buffer.SetParseNow(at * 1000);
      take();
    }
    // A clock far beyond any pause flushes whatever is still held.
    buffer.SetParseNow(int64_t{1} << 40);
    take();
    EXPECT_EQ(buffer.UsedSize(), 0);
    // The rows, joined, must equal the stream byte for byte: nothing is lost, duplicated or
    // reordered.
    EXPECT_EQ(delivered, c.stream);
    if (c.frames >= 0) {
      EXPECT_EQ(whole, c.frames);
    }
  }
}

class ModbusAscii : public ::testing::Test {
protected:
  ModbusAscii() { parser.SetModbusType(mbtASCII); }
  MaxLengthGuard maxLength{1024};
  TVexlinParser_Modbus parser;
  TVexlinBuffer buffer{"Rx"};
};

TEST_F(ModbusAscii, FramesEndAtCrLf) {
  const QByteArray request = ModbusAsciiFrame(QByteArray::fromHex("010300000002"));
  const QByteArray response = ModbusAsciiFrame(QByteArray::fromHex("01030400010002"));
  // Leading junk, two frames, a frame start cut off by the next colon, a frame, and an unfinished
  // start. Pushing 5 bytes at a time makes the frames cross piece borders.
  const QByteArray stream = "xy" + request + response + ":0103" + response + ":01";
  // Split into pieces of 5 bytes: frames straddle the pieces.
  std::vector<TCutPacket> got;
  for (qsizetype at = 0; at < stream.size(); at += 5) {
    buffer.Push(stream.mid(at, 5));
    for (auto &p : CutAll(parser, buffer))
      got.push_back(p);
  }
  const std::vector<TCutPacket> expected = {
      {"xy", false}, {request, true}, {response, true}, {":0103", false}, {response, true}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(buffer.UsedSize(), 3) << "a frame without CR LF waits";
}

TEST_F(ModbusAscii, AFrameEndingInLfAloneIsOne) {
  QByteArray frame = ModbusAsciiFrame(QByteArray::fromHex("010300000002"));
  // Removing the CR leaves the LF alone as the frame's end. The ":01" after it stays unframed.
  frame.remove(frame.size() - 2, 1); // the CR
  buffer.Push(frame + ":01");
  const std::vector<TCutPacket> expected = {{frame, true}};
  EXPECT_EQ(CutAll(parser, buffer), expected);
}

TEST_F(ModbusAscii, AFrameWithoutEndWaitsOnlyAsLongAsTheLongestFrame) {
  const QByteArray endless = ":" + QByteArray(600, 'A');
  buffer.Push(endless);
  const auto packets = CutAll(parser, buffer);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_FALSE(packets[0].modbus);
  // The cut length is the longest frame: a colon, 255 bytes written as two characters each, and
  // the two-character end.
  EXPECT_EQ(packets[0].bytes.size(), 1 + 2 * 255 + 2);
}

class ModbusTcp : public ::testing::Test {
protected:
  ModbusTcp() { parser.SetModbusType(mbtTCP); }
  MaxLengthGuard maxLength{1024};
  TVexlinParser_Modbus parser;
  TVexlinBuffer buffer{"Rx"};
};

TEST_F(ModbusTcp, TheMbapHeaderFramesEachPacket) {
  const QByteArray request = QByteArray::fromHex("000100000006010300000002");
  const QByteArray response = QByteArray::fromHex("00010000000701030400010002");
  const QByteArray zero = QByteArray::fromHex("000200000000");         // length 0
  const QByteArray huge = QByteArray::fromHex("00030000FFFF01030000"); // length 65535
  // Pushed 3 bytes at a time. A zero length and a 65535 length are both refused and cut as binary
  // rows. The final 2 bytes are only part of a header and wait.
  const QByteArray stream =
      request + zero + response + huge + request + QByteArray::fromHex("0001");
  std::vector<TCutPacket> got;
  for (qsizetype at = 0; at < stream.size(); at += 3) {
    buffer.Push(stream.mid(at, 3));
    for (auto &p : CutAll(parser, buffer))
      got.push_back(p);
  }
  const std::vector<TCutPacket> expected = {
      {request, true}, {zero, false}, {response, true}, {huge, false}, {request, true}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(buffer.UsedSize(), 2) << "the start of a header waits";
}

} // namespace

namespace {

TEST(ModbusCrc, FourBytesAStepEqualsTheByteWiseCrc) {
  uint32_t state = 7;
  QByteArray data;
  // Every length from 0 to 299 is compared, covering each remainder of the 4-byte stepping. The
  // bytes come from a simple linear congruential sequence, taking its top 8 bits.
  for (int size = 0; size < 300; ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ModbusCrcFast(reinterpret_cast<const uint8_t *>(data.constData()),
                            static_cast<int32_t>(data.size())),
              ModbusCRC16(data));
    state = state * 1103515245u + 12345u;
    data.append(static_cast<char>(state >> 24));
  }
}

} // namespace
