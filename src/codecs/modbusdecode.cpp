/*
 * Decodes one Modbus message (unit byte, function code, data) into a TModbusMessage, guessing its
 * direction where it is unknown and recording the first problem found as its fault. ModbusDecode
 * splits off the unit and function and treats a set high bit as an exception. It sends reads,
 * single writes and multiple writes to local decoders and all other functions to
 * ModbusDecodeFields. The helpers in namespace modbusdecode are shared with those decoders, and a
 * paired request, passed only with responses, lets the response's counts be checked against what
 * was asked.
 */
#include "codecs/modbusdecode.h"

#include "codecs/modbus.h"
#include "codecs/modbusdecodeparts.h"
#include "codecs/modbusreference.h"

#include <algorithm>

namespace modbusdecode {

// The first fault wins and later calls do nothing, so the order of the checks decides which fault
// is reported.
void SetFault(TModbusMessage &m, TModbusFault fault, qsizetype actual, qsizetype expected) {
  if (m.Fault != TModbusFault::None)
    return;
  m.Fault = fault;
  m.Actual = actual;
  m.Expected = expected;
}

// Short records the actual and expected sizes, while Long records only the surplus: 6 bytes
// against 4 give Long with Actual 2.
void CheckSize(TModbusMessage &m, QByteArrayView data, qsizetype size) {
  if (data.size() < size)
    SetFault(m, TModbusFault::Short, data.size(), size);
  else if (data.size() > size)
    SetFault(m, TModbusFault::Long, data.size() - size);
}

void CheckCount(TModbusMessage &m, std::optional<uint16_t> count, int32_t max) {
  // A missing count is not checked; a count of 0 or one above the function's maximum is a fault.
  if (count && (*count == 0 || *count > max))
    SetFault(m, TModbusFault::CountRange, *count, max);
}

void ReadRegisters(TModbusMessage &m, QByteArrayView bytes, qsizetype count) {
  // Clamps the count to the whole words present, and appends to any registers already read.
  count = std::min(count, bytes.size() / 2);
  m.Registers.reserve(m.Registers.size() + count);
  for (qsizetype i = 0; i < count; ++i)
    m.Registers.append(Word(bytes, 2 * i));
}

QByteArrayView ReadCountedBytes(TModbusMessage &m, QByteArrayView data,
                                std::optional<qsizetype> expected) {
  // Requires non-empty data (callers check this first). Example: 04 00 0A 00 0B gives a byte count
  // of 4 and a 4-byte view; the returned view never extends past the data present.
  const qsizetype byteCount = Byte(data, 0);
  m.ByteCount = static_cast<uint8_t>(byteCount);
  const QByteArrayView values = data.sliced(1);
  if (values.size() < byteCount)
    SetFault(m, TModbusFault::ByteCount, values.size(), byteCount);
  else if (values.size() > byteCount)
    SetFault(m, TModbusFault::Long, values.size() - byteCount);
  // The mismatch with the count asked for is recorded only when no earlier fault was set.
  if (expected && byteCount != *expected)
    SetFault(m, TModbusFault::ByteCountOfCount, byteCount, *expected);
  return values.first(std::min(values.size(), byteCount));
}

bool LooksLikeReadResponse(QByteArrayView data) {
  // A read response starts with a byte count equal to the rest of the data. Four bytes are always
  // taken as a request (address and count), since a count byte of 3 followed by 3 bytes would look
  // the same.
  return !data.isEmpty() && data.size() != 4 && Byte(data, 0) == data.size() - 1;
}

void DecodeRegistersResponse(TModbusMessage &m, QByteArrayView data,
                             const TModbusPairedRequest *request) {
  if (data.isEmpty()) {
    SetFault(m, TModbusFault::Short, 0, 1);
    return;
  }
  std::optional<qsizetype> expected;
  if (request && request->Count)
    expected = 2 * qsizetype(*request->Count);
  const QByteArrayView values = ReadCountedBytes(m, data, expected);
  // An odd byte count is a fault, and only whole pairs become registers.
  if (*m.ByteCount % 2)
    SetFault(m, TModbusFault::OddByteCount, *m.ByteCount);
  ReadRegisters(m, values, values.size() / 2);
}

void AddField(TModbusMessage &m, TModbusFieldKind kind, uint32_t value, QByteArray bytes) {
  m.Fields.append({kind, value, std::move(bytes)});
}

} // namespace modbusdecode

namespace {

using namespace modbusdecode;

constexpr uint16_t kCoilOn = 0xFF00;

void ReadAddressAndCount(TModbusMessage &m, QByteArrayView data) {
  if (data.size() >= 2)
    m.Address = Word(data, 0);
  if (data.size() >= 4)
    m.Count = Word(data, 2);
}

void CheckCount(TModbusMessage &m) {
  modbusdecode::CheckCount(m, m.Count, ModbusMaxQuantity(m.Function));
}

// Rounds up to whole bytes: 10 bits need 2 bytes.
qsizetype BytesOfBits(qsizetype bits) {
  return (bits + 7) / 8;
}

void ReadBits(TModbusMessage &m, QByteArrayView bytes, qsizetype count) {
  count = std::min(count, bytes.size() * 8);
  m.Bits.reserve(count);
  for (qsizetype i = 0; i < count; ++i)
    m.Bits.append((Byte(bytes, i / 8) >> (i % 8)) & 1);
}

void DecodeRead(TModbusMessage &m, QByteArrayView data, const TModbusPairedRequest *request) {
  const bool bits =
      m.Function == MODBUS_INST_Read_Coils || m.Function == MODBUS_INST_Read_Discrete_Inputs;
  if (m.Direction == TModbusDirection::Unknown)
    m.Direction =
        LooksLikeReadResponse(data) ? TModbusDirection::Response : TModbusDirection::Request;
  if (m.Direction == TModbusDirection::Request) {
    ReadAddressAndCount(m, data);
    CheckSize(m, data, 4);
    CheckCount(m);
    return;
  }
  if (!bits) {
    DecodeRegistersResponse(m, data, request);
    return;
  }
  if (data.isEmpty()) {
    SetFault(m, TModbusFault::Short, 0, 1);
    return;
  }
  // The count comes only from a paired request; without one, every bit of the data bytes is read,
  // padding included.
  const std::optional<uint16_t> count = request ? request->Count : std::nullopt;
  const QByteArrayView values = ReadCountedBytes(
      m, data, count ? std::optional<qsizetype>(BytesOfBits(*count)) : std::nullopt);
  // The padding of the last byte is not data when the count is known.
  ReadBits(m, values, count ? qsizetype(*count) : values.size() * 8);
}

// A single write's request and response share the same layout, so no direction is guessed here.
void DecodeSingleWrite(TModbusMessage &m, QByteArrayView data) {
  if (data.size() >= 2)
    m.Address = Word(data, 0);
  if (data.size() >= 4) {
    const uint16_t value = Word(data, 2);
    m.Registers.append(value);
    if (m.Function == MODBUS_INST_Write_Single_Coil) {
      // A coil value of 0xFF00 reads as on and 0 as off; any other value reads as off and is a
      // fault.
      m.Bits.append(value == kCoilOn);
      if (value != kCoilOn && value != 0)
        SetFault(m, TModbusFault::CoilValue, value);
    }
  }
  // The size is checked after reading, so a short message still fills the fields it has.
  CheckSize(m, data, 4);
}

void DecodeMultipleWrite(TModbusMessage &m, QByteArrayView data) {
  const bool coils = m.Function == MODBUS_INST_Write_Multiple_Coils;
  // The response only repeats the address and the count.
  if (m.Direction == TModbusDirection::Unknown)
    m.Direction = data.size() == 4 ? TModbusDirection::Response : TModbusDirection::Request;
  ReadAddressAndCount(m, data);
  if (m.Direction == TModbusDirection::Response) {
    CheckSize(m, data, 4);
  } else if (data.size() < 5) {
    SetFault(m, TModbusFault::Short, data.size(), 5);
  } else {
    // The request's own count sizes the expected byte count: 10 coils need 2 bytes and 10
    // registers need 20.
    const qsizetype count = *m.Count;
    const QByteArrayView values =
        ReadCountedBytes(m, data.sliced(4), coils ? BytesOfBits(count) : 2 * count);
    if (coils)
      ReadBits(m, values, count);
    else
      ReadRegisters(m, values, count);
  }
  // The count is checked in both directions.
  CheckCount(m);
}

} // namespace

// Returns the first field of that kind, or nullptr when there is none.
const TModbusField *ModbusField(const TModbusMessage &message, TModbusFieldKind kind) {
  for (const TModbusField &field : message.Fields)
    if (field.Kind == kind)
      return &field;
  return nullptr;
}

TModbusMessage ModbusDecode(QByteArrayView message, TModbusDirection direction,
                            const TModbusPairedRequest *request) {
  TModbusMessage m;
  // A paired request with an unknown direction makes the message a response.
  m.Direction =
      request && direction == TModbusDirection::Unknown ? TModbusDirection::Response : direction;
  // With fewer than 2 bytes there is no function code; a single byte is still kept as the unit.
  if (message.size() < 2) {
    if (!message.isEmpty())
      m.Unit = Byte(message, 0);
    SetFault(m, TModbusFault::NoFunction, message.size(), 2);
    return m;
  }
  m.Unit = Byte(message, 0);
  const uint8_t code = Byte(message, 1);
  // The high bit marks an exception, and the function is kept without it: 0x83 gives function 3
  // with Exception set.
  m.Function = code & 0x7F;
  const QByteArrayView data = message.sliced(2);
  m.Data = data.toByteArray();
  if (code & 0x80) {
    m.Exception = true;
    m.Direction = TModbusDirection::Response;
    if (!data.isEmpty())
      m.ExceptionCode = Byte(data, 0);
    CheckSize(m, data, 1);
  } else {
    switch (m.Function) {
    case MODBUS_INST_Read_Coils:
    case MODBUS_INST_Read_Discrete_Inputs:
    case MODBUS_INST_Read_Holding_Registers:
    case MODBUS_INST_Read_Input_Registers:
      // A paired request is passed only to responses, so a request is never checked against it.
      DecodeRead(m, data, m.Direction == TModbusDirection::Response ? request : nullptr);
      break;
    case MODBUS_INST_Write_Single_Coil:
    case MODBUS_INST_Write_Single_Register:
      DecodeSingleWrite(m, data);
      break;
    case MODBUS_INST_Write_Multiple_Coils:
    case MODBUS_INST_Write_Multiple_Registers:
      DecodeMultipleWrite(m, data);
      break;
    default:
      ModbusDecodeFields(m, data, m.Direction == TModbusDirection::Response ? request : nullptr);
      break;
    }
  }
  // The paired request is copied into the result only for responses.
  if (request && m.Direction == TModbusDirection::Response)
    m.Request = *request;
  return m;
}
