/*
 * Tells where a Modbus frame may end and whether its check holds, then splits a frame into unit
 * id, function code and message. ModbusRtuShape reads the function code, and a byte count where
 * the length is counted, to give at most two candidate lengths for an RTU frame. ModbusRtuCrcValid
 * tests one such length with the table-driven CRC. ModbusFrameFault uses both to say which bytes
 * fail and why. ModbusTcpFrameLength and the MBAP checks do the same for TCP, working from the
 * header's length field.
 */
#include "codecs/modbusframing.h"

#include <algorithm>
#include <array>

namespace {

// The CRC-16 four bytes per step (slicing): the frame check runs on every
// candidate length of every frame received, so the byte-wise table's
// chain of dependent lookups would bound the parser's speed.
using TCrcTables = std::array<std::array<uint16_t, 256>, 4>;

// Row 0 is the usual byte-wise table, built bit by bit with right shifts because the CRC takes
// each byte low bit first. Row k gives the effect of a byte followed by k zero bytes: each row
// runs one more zero byte through row 0. This lets ModbusCrcFast fold four bytes with four
// independent lookups.
constexpr TCrcTables MakeCrcTables() {
  TCrcTables t{};
  for (unsigned b = 0; b < 256; ++b) {
    auto crc = static_cast<uint16_t>(b);
    for (int bit = 0; bit < 8; ++bit)
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    t[0][b] = crc;
  }
  for (size_t k = 1; k < 4; ++k)
    for (unsigned b = 0; b < 256; ++b)
      t[k][b] = static_cast<uint16_t>((t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF]);
  return t;
}

// Built at compile time, so no table is filled at startup.
constexpr TCrcTables kCrc = MakeCrcTables();

// Modbus fields and the MBAP header are big-endian; only the RTU CRC is sent low byte first.
uint16_t Be16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Bits stored in TModbusRtuShape::Kinds; kBoth marks a length that request and response share.
constexpr uint8_t kReq = kModbusRequest;
constexpr uint8_t kResp = kModbusResponse;
constexpr uint8_t kBoth = kModbusRequest | kModbusResponse;

// Records a candidate length. A repeat only ORs its kinds into the existing entry, and the two
// entries are kept ascending. For example, Read Coils with a byte count of 2 adds 8 (request) then
// 7 (response), and the swap leaves Lengths {7, 8}.
void Add(TModbusRtuShape &shape, int32_t length, uint8_t kinds) {
  if (length > kModbusRtuMaxFrame)
    return; // no frame of this function can be that long
  for (int i = 0; i < shape.Count; ++i)
    if (shape.Lengths[i] == length) {
      shape.Kinds[i] |= kinds;
      return;
    }
  if (shape.Count == 2)
    return; // no function has more than a request and a response length
  shape.Lengths[shape.Count] = length;
  shape.Kinds[shape.Count++] = kinds;
  if (shape.Count == 2 && shape.Lengths[0] > shape.Lengths[1]) {
    std::swap(shape.Lengths[0], shape.Lengths[1]);
    std::swap(shape.Kinds[0], shape.Kinds[1]);
  }
}

// A length given by the byte count at offset `at` plus `fixed` bytes.
void AddCounted(TModbusRtuShape &shape, const uint8_t *b, int32_t available, int32_t at,
                int32_t fixed, uint8_t kinds) {
  // The byte count must already be in the buffer. Otherwise no candidate is added, and Pending
  // tells the caller that more bytes may add one.
  if (available > at)
    Add(shape, fixed + b[at], kinds);
  else
    shape.Pending = true;
}

} // namespace

// Lengths per function code, request and response (unit id and CRC included).
TModbusRtuShape ModbusRtuShape(const uint8_t *b, int32_t available) {
  TModbusRtuShape shape;
  // The caller supplies at least two bytes, so b[1] is always readable.
  const uint8_t function = b[1];
  // Any function code with the high bit set is an exception response, whatever its low bits.
  if (function & 0x80) {
    Add(shape, 5, kResp); // exception: unit, function | 0x80, code, CRC
    return shape;
  }
  switch (function) {
  case MODBUS_INST_Read_Coils:
  case MODBUS_INST_Read_Discrete_Inputs:
  case MODBUS_INST_Read_Holding_Registers:
  case MODBUS_INST_Read_Input_Registers:
    // The request is unit, function, address, count and CRC, which is 8 bytes. The response is 3
    // bytes before the values plus 2 of CRC, so 5 + b[2]. A byte count of 0 drops the response
    // candidate, so a request whose address high byte is 0 reads only as the 8-byte request.
    Add(shape, 8, kReq); // address, count
    // Byte count, values; a read answers at least one value.
    if (available <= 2 || b[2] != 0)
      AddCounted(shape, b, available, 2, 5, kResp);
    break;
  case MODBUS_INST_Write_Single_Coil:
  case MODBUS_INST_Write_Single_Register:
  case MODBUS_INST_Diagnostics:
    Add(shape, 8, kBoth); // the response echoes the request
    break;
  case MODBUS_INST_Read_Exception_Status:
    Add(shape, 4, kReq);
    Add(shape, 5, kResp);
    break;
  case MOSBUS_INST_Get_Com_Event_Counter:
    Add(shape, 4, kReq);
    Add(shape, 8, kResp);
    break;
  case MODBUS_INST_Get_Com_Event_Log:
  case MODBUS_INST_Report_Slave_ID:
    Add(shape, 4, kReq);
    AddCounted(shape, b, available, 2, 5, kResp);
    break;
  case MODBUS_INST_Write_Multiple_Coils:
  case MODBUS_INST_Write_Multiple_Registers:
    Add(shape, 8, kResp);                        // address, count
    // The request has 7 bytes before and including the byte count at offset 6, then the values and
    // the CRC, giving 9 + b[6]; a count of 3 gives 12.
    AddCounted(shape, b, available, 6, 9, kReq); // address, count, byte count, values
    break;
  case MODBUS_INST_Read_File_Record:
  case MODBUS_INST_Write_File_Record:
    AddCounted(shape, b, available, 2, 5, kBoth);
    break;
  case MODBUS_INST_Mask_Write_Register:
    Add(shape, 10, kBoth);
    break;
  case MODBUS_INST_Read_Write_Multiple_Registers:
    AddCounted(shape, b, available, 2, 5, kResp);  // response
    // Both lengths are counted. The response's byte count sits at offset 2, and the request's at
    // offset 10 after two address/count pairs, so the request is 13 + b[10]. One candidate may
    // already be added while the other is still Pending.
    AddCounted(shape, b, available, 10, 13, kReq); // request
    break;
  case MODBUS_INST_Read_FIFO_Queue:
    Add(shape, 6, kReq);
    // The FIFO response counts its bytes in a 16-bit field at offsets 2 and 3, so 4 bytes must be
    // in. The length is 6 + that count; a count above 250 passes kModbusRtuMaxFrame, and Add drops
    // it.
    if (available >= 4)
      Add(shape, 6 + Be16(b + 2), kResp);
    else
      shape.Pending = true;
    break;
  default:
    // Count stays 0, so an empty shape means nothing unless Known is checked.
    shape.Known = false;
  }
  return shape;
}

// Starts from 0xFFFF. Each step XORs the first two bytes into the state and looks up all four
// bytes at once; the 0 to 3 bytes left go through the byte-wise loop. Any size therefore gives the
// same result as ModbusCrcContinue(0xFFFF, p, size).
uint16_t ModbusCrcFast(const uint8_t *p, int32_t size) {
  uint32_t crc = 0xFFFF;
  for (; size >= 4; p += 4, size -= 4) {
    crc ^= static_cast<uint32_t>(p[0] | p[1] << 8);
    crc = kCrc[3][crc & 0xFF] ^ kCrc[2][crc >> 8] ^ kCrc[1][p[2]] ^ kCrc[0][p[3]];
  }
  for (; size > 0; ++p, --size)
    crc = (crc >> 8) ^ kCrc[0][(crc ^ *p) & 0xFF];
  return static_cast<uint16_t>(crc);
}

// Only the 16-bit state carries between calls, so a buffer fed in pieces gives the same CRC as one
// fed at once.
uint16_t ModbusCrcContinue(uint16_t crc, const uint8_t *p, int32_t size) {
  uint32_t value = crc;
  for (; size > 0; ++p, --size)
    value = (value >> 8) ^ kCrc[0][(value ^ *p) & 0xFF];
  return static_cast<uint16_t>(value);
}

bool ModbusRtuCrcValid(const uint8_t *frame, int32_t length) {
  // Four bytes is the least that holds unit id, function code and CRC.
  if (length < 4)
    return false;
  const uint16_t crc = ModbusCrcFast(frame, length - 2);
  // The CRC is stored low byte first.
  return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

// The length field counts from the unit id on, so it is added to the 6 header bytes before it: a
// field of 6 gives a 12-byte frame. A field below 2 could not hold a unit id and a function code.
int32_t ModbusTcpFrameLength(const uint8_t *header) {
  const uint16_t length = Be16(header + 4);
  if (Be16(header + 2) != 0 || length < 2 || length > kModbusTcpMaxLengthField)
    return -1;
  return 6 + length;
}

TModbusFrameFault ModbusFrameFault(QByteArrayView frame, TModbusType type) {
  TModbusFrameFault fault;
  const auto *b = reinterpret_cast<const uint8_t *>(frame.data());
  const auto size = static_cast<int32_t>(frame.size());
  switch (type) {
  case mbtRTU: {
    // A frame whose CRC holds has no fault and keeps Kind None.
    if (size >= 4 && ModbusRtuCrcValid(b, size))
      break;
    // Short of a length its function code allows, and no other length: the
    // rest never came.
    if (size >= 2) {
      const TModbusRtuShape shape = ModbusRtuShape(b, size);
      const auto *lengths = shape.Lengths;
      const bool isLength =
          std::find(lengths, lengths + shape.Count, size) != lengths + shape.Count;
      const auto *longer = std::find_if(lengths, lengths + shape.Count,
                                        [size](int32_t length) { return length > size; });
      // Truncated needs all three conditions: a known function, a size that is no candidate
      // length, and a longer candidate. Expected is the smallest longer length, since Lengths is
      // ascending. A 6-byte Read Holding Registers frame with a zero third byte has only the
      // candidate 8, so it reads as truncated short of 8.
      if (shape.Known && !isLength && longer != lengths + shape.Count) {
        fault = {TModbusFrameFault::Truncated, 0, size, static_cast<uint32_t>(size),
                 static_cast<uint32_t>(*longer)};
        break;
      }
    }
    if (size < 4) {
      fault = {TModbusFrameFault::Short, 0, size, static_cast<uint32_t>(size), 4};
      break;
    }
    // Otherwise the frame is taken as complete and its last two bytes as a wrong CRC. Actual is
    // read low byte first so it compares directly with the computed Expected.
    const uint16_t crc = ModbusCrcFast(b, size - 2);
    const auto actual = static_cast<uint16_t>(b[size - 2] | b[size - 1] << 8);
    fault = {TModbusFrameFault::Crc, size - 2, 2, actual, crc};
    break;
  }
  case mbtASCII: {
    QByteArray bytes;
    // Fewer than 2 decoded bytes would leave nothing before the LRC.
    if (!ModbusAsciiBytes(frame, bytes) || bytes.size() < 2) {
      fault = {TModbusFrameFault::NotHex, 0, size, 0, 0};
      break;
    }
    // The LRC covers every decoded byte but the last, which is the LRC itself.
    const uint8_t lrc = ModbusLRC(QByteArrayView(bytes).first(bytes.size() - 1));
    const auto actual = static_cast<uint8_t>(bytes.back());
    // Pair i starts at 1 + 2i after the colon, so the last of N bytes sits at 2N - 1: with 4
    // bytes, the LRC is at 7.
    const auto lrcAt = static_cast<int32_t>(2 * bytes.size() - 1); // after ":" and the pairs
    // A wrong LRC is reported before a missing line end; when both are right the fault stays None.
    if (actual != lrc)
      fault = {TModbusFrameFault::Lrc, lrcAt, 2, actual, lrc};
    else if (!frame.endsWith("\r\n"))
      fault = {TModbusFrameFault::NoCr, size - 1, 1, 0, 0};
    break;
  }
  case mbtTCP:
    // Eight bytes hold the header and a function code.
    if (size < kModbusMbapHeader + 1) {
      fault = {TModbusFrameFault::Short, 0, size, static_cast<uint32_t>(size),
               kModbusMbapHeader + 1};
    } else if (Be16(b + 2) != 0) {
      fault = {TModbusFrameFault::MbapProtocol, 2, 2, Be16(b + 2), 0};
    } else if (Be16(b + 4) != size - 6) {
      fault = {TModbusFrameFault::MbapLength, 4, 2, Be16(b + 4), static_cast<uint32_t>(size - 6)};
    }
    break;
  }
  return fault;
}

bool ModbusUnitAndFunction(QByteArrayView frame, TModbusType type, uint8_t &unit,
                           uint8_t &function) {
  const auto *b = reinterpret_cast<const uint8_t *>(frame.data());
  switch (type) {
  case mbtRTU:
    if (frame.size() < 2)
      return false;
    unit = b[0];
    function = b[1];
    return true;
  case mbtTCP:
    if (frame.size() < kModbusMbapHeader + 1)
      return false;
    unit = b[6];
    function = b[7];
    return true;
  case mbtASCII: {
    // The colon and four hex characters are needed for the two bytes; any non-hex character fails
    // the whole call.
    if (frame.size() < 5 || b[0] != ':')
      return false;
    int digits[4];
    for (int i = 0; i < 4; ++i)
      if ((digits[i] = ModbusHexDigit(b[1 + i])) < 0)
        return false;
    // Two hex digits per byte, high digit first: '1' then '0' give 16.
    unit = static_cast<uint8_t>(digits[0] << 4 | digits[1]);
    function = static_cast<uint8_t>(digits[2] << 4 | digits[3]);
    return true;
  }
  }
  return false;
}

bool ModbusFrameMessage(QByteArrayView frame, TModbusType type, QByteArray &message,
                        std::optional<uint16_t> &transaction) {
  const auto *b = reinterpret_cast<const uint8_t *>(frame.data());
  // Reset first, so only a TCP frame leaves a transaction id.
  transaction.reset();
  switch (type) {
  case mbtRTU:
    if (frame.size() < 4)
      return false;
    // Drops the two CRC bytes without checking them.
    message = frame.first(frame.size() - 2).toByteArray();
    return true;
  case mbtTCP:
    if (frame.size() < kModbusMbapHeader + 1)
      return false;
    transaction = Be16(b);
    // Starts at offset 6, the unit id, so the message has the same form as an RTU one.
    message = frame.sliced(kModbusMbapHeader - 1).toByteArray();
    return true;
  case mbtASCII:
    // Three bytes are unit, function and LRC. On failure only this path clears message; the RTU
    // and TCP paths leave it as it was.
    if (!ModbusAsciiBytes(frame, message) || message.size() < 3) {
      message.clear();
      return false;
    }
    message.chop(1); // the LRC
    return true;
  }
  return false;
}
