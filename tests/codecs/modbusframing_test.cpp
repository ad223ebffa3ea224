#include "codecs/modbusframing.h"

#include <gtest/gtest.h>

namespace {

// ASCII frames of one message (unit 0x11, read holding registers, LRC 0x7E)
// with each ending, and what the frame check and the message make of them.
TEST(ModbusAsciiFraming, AFrameEndingInLfAloneIsReadAndMarked) {
  struct Case {
    const char *frame;
    TModbusFrameFault::TKind kind;
    int32_t position;
    int32_t count;
    bool message;
  };
  const Case cases[] = {
      {":1103006B00037E\r\n", TModbusFrameFault::None, 0, 0, true},
      {":1103006B00037E\n", TModbusFrameFault::NoCr, 15, 1, true},
      {":1103006b00037e\n", TModbusFrameFault::NoCr, 15, 1, true},
      // A wrong LRC is the fault, whatever the ending.
      {":1103006B00037F\r\n", TModbusFrameFault::Lrc, 13, 2, true},
      {":1103006B00037F\n", TModbusFrameFault::Lrc, 13, 2, true},
      {":1103006B00037E\r", TModbusFrameFault::NotHex, 0, 16, false},
      {":1103006B00037E", TModbusFrameFault::NotHex, 0, 15, false},
      {":1103006B0003E\n", TModbusFrameFault::NotHex, 0, 15, false},
  };
  for (const Case &c : cases) {
    const QByteArrayView frame(c.frame);
    const TModbusFrameFault fault = ModbusFrameFault(frame, mbtASCII);
    EXPECT_EQ(fault.Kind, c.kind) << c.frame;
    EXPECT_EQ(fault.Position, c.position) << c.frame;
    EXPECT_EQ(fault.Count, c.count) << c.frame;
    QByteArray message;
    std::optional<uint16_t> transaction;
    EXPECT_EQ(ModbusFrameMessage(frame, mbtASCII, message, transaction), c.message) << c.frame;
    EXPECT_EQ(message, c.message ? QByteArray::fromHex("1103006b0003") : QByteArray()) << c.frame;
    uint8_t unit = 0;
    uint8_t function = 0;
    if (c.message) {
      EXPECT_TRUE(ModbusUnitAndFunction(frame, mbtASCII, unit, function)) << c.frame;
      EXPECT_EQ(unit, 0x11);
      EXPECT_EQ(function, 0x03);
    }
  }
}

} // namespace
