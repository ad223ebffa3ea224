/*
 * Tests the Modbus and DevovAVO encoders. It covers CRC-16 over bytes and as a two-character
 * string, read-discrete-inputs requests for RTU and TCP, ASCII frames with their LRC, and the
 * DevovAVO checksum suffix. Chars and Bytes map each byte to the Latin-1 character of the same
 * value, because the string functions carry bytes as characters.
 */
#include "base/pterror.h"
#include "codecs/devovavo.h"
#include "codecs/modbus.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

QString Chars(const QByteArray &bytes) {
  return QString::fromLatin1(bytes);
}
QByteArray Bytes(const QString &chars) {
  return chars.toLatin1();
}

TEST(Modbus, Crc16) {
  EXPECT_EQ(ModbusCRC16("123456789"), 0x4B37); // the CRC-16/MODBUS check value
  // Empty input returns the CRC's initial value, 0xFFFF.
  EXPECT_EQ(ModbusCRC16({}), 0xFFFF);
  // crc16string puts the low byte first: 0x4B37 becomes the bytes 37 4b.
  EXPECT_EQ(Bytes(crc16string(QStringLiteral("123456789"))).toHex(), "374b");
  EXPECT_EQ(Bytes(crc16string(Chars(QByteArray::fromHex("010200000008")))).toHex(), "79cc");
  // Characters above 0x7F are byte values, not signed chars.
  const QByteArray high = QByteArray::fromHex("FF80C8E9");
  EXPECT_EQ(ModbusCRC16(high), 0x96A7);
  EXPECT_EQ(Bytes(crc16string(Chars(high))).toHex(), "a796");
  // U+010D does not fit in a byte, so the call throws EPtError.
  EXPECT_THROW(crc16string(QStringLiteral("ab\u010Dd")), EPtError);
}

TEST(Modbus, ReadDiscreteInputsRequest) {
  struct Case {
    int32_t address;
    int32_t count;
    TModbusType type;
    uint8_t device;
    const char *hex;
  };
  // Input 10001 encodes as address 0, so 10000 gives ffff. The TCP form has no unit byte and no
  // CRC. The extreme address and a count of -1 come out in 16 bits as d8ef and ffff.
  const Case cases[] = {
      {10001, 8, mbtRTU, 1, "01020000000879cc"},
      {10001, 8, mbtTCP, 1, "0200000008"},
      {10000, 8, mbtTCP, 7, "02ffff0008"},
      {10001 + 0x1234, 0x0102, mbtTCP, 0, "0212340102"},
      {std::numeric_limits<int32_t>::min(), -1, mbtTCP, 0, "02d8efffff"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Bytes(MODBUS_EncodeReadDigitalInput(c.address, c.count, c.type, c.device)).toHex(),
              c.hex)
        << c.address;
  }
  // The RTU request ends with the CRC of everything before it.
  const QString rtu = MODBUS_EncodeReadDigitalInput(10101, 2000, mbtRTU, 0xF7);
  ASSERT_EQ(rtu.size(), 8);
  EXPECT_EQ(rtu.right(2), crc16string(rtu.left(6)));
  // The RTU request is the unit byte followed by the TCP form, then the CRC.
  EXPECT_EQ(rtu.left(6), QChar(0xF7) + MODBUS_EncodeReadDigitalInput(10101, 2000, mbtTCP, 0));

  // A type value that is neither RTU nor TCP throws.
  EXPECT_THROW(MODBUS_EncodeReadDigitalInput(10001, 1, static_cast<TModbusType>(9), 1), EPtError);
}

TEST(Modbus, AsciiFrames) {
  // Read holding registers 0x006B..0x006D of unit 0x11: LRC 0x7E.
  const QByteArray message = QByteArray::fromHex("1103006B0003");
  // The LRC is the negated byte sum: 0x11+0x03+0x6B+0x03 = 0x82, and -0x82 in 8 bits is 0x7E.
  EXPECT_EQ(ModbusLRC(message), 0x7E);
  EXPECT_EQ(ModbusLRC({}), 0);
  EXPECT_EQ(ModbusAsciiFrame(message), ":1103006B00037E\r\n");

  QByteArray bytes;
  // Hex digits of either case are read, and the LRC byte is kept at the end of the output.
  ASSERT_TRUE(ModbusAsciiBytes(":1103006b00037E\r\n", bytes));
  EXPECT_EQ(bytes.toHex(), "1103006b00037e");
  // The sum of the message and its LRC is zero.
  EXPECT_EQ(ModbusLRC(bytes), 0);
  // A frame that ends in LF alone reads the same.
  ASSERT_TRUE(ModbusAsciiBytes(":1103006b00037E\n", bytes));
  EXPECT_EQ(bytes.toHex(), "1103006b00037e");
  // Each bad frame returns false and also empties bytes, clearing the previous good result.
  for (const char *bad : {"", ":", ":\r\n", ":\n", ":\r\n\r\n", "1103\r\n", ":110\r\n", ":110\n",
                          ":11G3\r\n", ":1103\r", ":1103\n\r", ":1103\r\r\n", "\n"}) {
    EXPECT_FALSE(ModbusAsciiBytes(bad, bytes)) << bad;
    EXPECT_TRUE(bytes.isEmpty()) << bad;
  }
}

TEST(DevovAVO, AppendsChecksumAndCarriageReturn) {
  // The suffix is "#", two hex digits and a CR. No characters give 00, and the single character
  // 0x0F gives 0F.
  EXPECT_EQ(DevovAVO_EncodePacket(QStringLiteral("@20*160120")), QStringLiteral("@20*160120#F6\r"));
  EXPECT_EQ(DevovAVO_EncodePacket(QString()), QStringLiteral("#00\r"));
  EXPECT_EQ(DevovAVO_EncodePacket(QString(QChar(0x0F))), QString(QChar(0x0F)) + "#0F\r");
}

} // namespace
