// The functions whose data are named fields: diagnostics, the event
// counters and log, the server id, file records, the masked write, the
// read/write of registers, the FIFO queue and the device identification.
#include "codecs/modbus.h"
#include "codecs/modbusdecodeparts.h"

#include <algorithm>

using namespace modbusdecode;
using enum TModbusFieldKind;

namespace {

// The standard's limits.
constexpr int32_t kMaxReadWriteRead = 125;
constexpr int32_t kMaxReadWriteWrite = 121;
constexpr int32_t kMaxFifo = 31;
constexpr uint8_t kFileReference = 6;
constexpr uint8_t kReadDeviceId = 0x0E;
// A file sub-request: reference type, file number, record number, length.
constexpr qsizetype kFileHead = 7;
// Read Device Identification response ahead of its objects: MEI type, read
// device id code, conformity level, more follows, next object id, number of
// objects.
constexpr qsizetype kDeviceIdHead = 6;

bool IsRequest(const TModbusMessage &m) {
  return m.Direction == TModbusDirection::Request;
}

void SetDirection(TModbusMessage &m, bool request) {
  if (m.Direction == TModbusDirection::Unknown)
    m.Direction = request ? TModbusDirection::Request : TModbusDirection::Response;
}

// A field of 1 or 2 bytes at `at`, when the data reaches that far.
void ByteField(TModbusMessage &m, TModbusFieldKind kind, QByteArrayView data, qsizetype at) {
  if (data.size() > at)
    AddField(m, kind, Byte(data, at));
}

void WordField(TModbusMessage &m, TModbusFieldKind kind, QByteArrayView data, qsizetype at) {
  if (data.size() >= at + 2)
    AddField(m, kind, Word(data, at));
}

void BytesField(TModbusMessage &m, TModbusFieldKind kind, QByteArrayView data, qsizetype at,
                qsizetype size = -1) {
  if (data.size() <= at)
    return;
  const QByteArrayView bytes = data.sliced(at);
  AddField(m, kind, 0,
           (size < 0 ? bytes : bytes.first(std::min(size, bytes.size()))).toByteArray());
}

// The request carries nothing but the function code (0x07, 0x0B, 0x0C,
// 0x11); true when `data` was read as that request.
bool DecodeEmptyRequest(TModbusMessage &m, QByteArrayView data) {
  SetDirection(m, data.isEmpty());
  if (!IsRequest(m))
    return false;
  CheckSize(m, data, 0);
  return true;
}

// A response whose first byte counts the rest: the counted bytes, or empty
// (with the fault) when there is no byte count.
QByteArrayView CountedResponse(TModbusMessage &m, QByteArrayView data, qsizetype least) {
  if (data.isEmpty()) {
    SetFault(m, TModbusFault::Short, 0, 1 + least);
    return {};
  }
  const QByteArrayView values = ReadCountedBytes(m, data, std::nullopt);
  if (*m.ByteCount < least)
    SetFault(m, TModbusFault::ByteCountSmall, *m.ByteCount, least);
  return values;
}

void DecodeExceptionStatus(TModbusMessage &m, QByteArrayView data) {
  if (DecodeEmptyRequest(m, data))
    return;
  ByteField(m, OutputData, data, 0);
  CheckSize(m, data, 1);
}

void DecodeDiagnostics(TModbusMessage &m, QByteArrayView data) {
  // The response echoes the request, so the bytes cannot tell which it is.
  WordField(m, SubFunction, data, 0);
  if (data.size() < 4) {
    SetFault(m, TModbusFault::Short, data.size(), 4);
    return;
  }
  // Return Query Data (0) echoes any number of bytes; the others carry one word.
  const QByteArrayView words = data.sliced(2);
  if (Word(data, 0) != 0)
    CheckSize(m, data, 4);
  ReadRegisters(m, words, words.size() / 2);
}

void DecodeEventCounter(TModbusMessage &m, QByteArrayView data) {
  if (DecodeEmptyRequest(m, data))
    return;
  WordField(m, Status, data, 0);
  WordField(m, EventCount, data, 2);
  CheckSize(m, data, 4);
}

void DecodeEventLog(TModbusMessage &m, QByteArrayView data) {
  if (DecodeEmptyRequest(m, data))
    return;
  const QByteArrayView values = CountedResponse(m, data, 6);
  WordField(m, Status, values, 0);
  WordField(m, EventCount, values, 2);
  WordField(m, MessageCount, values, 4);
  BytesField(m, Events, values, 6);
}

void DecodeServerId(TModbusMessage &m, QByteArrayView data) {
  if (DecodeEmptyRequest(m, data))
    return;
  // The server id's length is the device's own; one byte is the common
  // reading, as the standard's example has it.
  const QByteArrayView values = CountedResponse(m, data, 2);
  BytesField(m, ServerId, values, 0, 1);
  ByteField(m, RunIndicator, values, 1);
  BytesField(m, AdditionalData, values, 2);
}

// A sub-request's reference type, which must be 6.
void ReferenceTypeField(TModbusMessage &m, QByteArrayView data, qsizetype at) {
  const uint8_t type = Byte(data, at);
  AddField(m, ReferenceType, type);
  if (type != kFileReference)
    SetFault(m, TModbusFault::ReferenceType, type, kFileReference);
}

// The sub-requests of 0x14 and 0x15 after the byte count: reference type,
// file number, record number and record length, with the record's data in
// 0x15.
void ReadFileSubRequests(TModbusMessage &m, QByteArrayView values, bool withData) {
  qsizetype at = 0;
  while (at < values.size()) {
    if (values.size() - at < kFileHead) {
      SetFault(m, TModbusFault::Short, values.size() - at, kFileHead);
      return;
    }
    ReferenceTypeField(m, values, at);
    WordField(m, FileNumber, values, at + 1);
    WordField(m, RecordNumber, values, at + 3);
    WordField(m, RecordLength, values, at + 5);
    at += kFileHead;
    if (!withData)
      continue;
    const qsizetype size = 2 * qsizetype(Word(values, at - 2));
    BytesField(m, RecordData, values, at, size);
    if (values.size() - at < size)
      SetFault(m, TModbusFault::Short, values.size() - at, size);
    at += size;
  }
}

void DecodeReadFile(TModbusMessage &m, QByteArrayView data) {
  // A request's sub-request starts with the reference type 6; a response's
  // sub-response with its own length, then the reference type.
  if (data.size() >= 3)
    SetDirection(m, Byte(data, 1) == kFileReference || Byte(data, 2) != kFileReference);
  else
    SetDirection(m, true);
  const QByteArrayView values = CountedResponse(m, data, IsRequest(m) ? kFileHead : 2);
  if (IsRequest(m)) {
    ReadFileSubRequests(m, values, false);
    return;
  }
  qsizetype at = 0;
  while (at < values.size()) {
    const qsizetype size = Byte(values, at);
    const qsizetype carried = values.size() - at - 1;
    AddField(m, ResponseLength, uint32_t(size));
    if (size < 1) {
      SetFault(m, TModbusFault::ByteCountSmall, size, 1);
      return;
    }
    if (carried >= 1) {
      ReferenceTypeField(m, values, at + 1);
      BytesField(m, RecordData, values, at + 2, size - 1);
    }
    if (carried < size) {
      SetFault(m, TModbusFault::ByteCount, carried, size);
      return;
    }
    at += 1 + size;
  }
}

void DecodeWriteFile(TModbusMessage &m, QByteArrayView data) {
  // The response echoes the request.
  const QByteArrayView values = CountedResponse(m, data, kFileHead + 2);
  ReadFileSubRequests(m, values, true);
}

void DecodeMaskWrite(TModbusMessage &m, QByteArrayView data) {
  // The response echoes the request.
  if (data.size() >= 2)
    m.Address = Word(data, 0);
  WordField(m, AndMask, data, 2);
  WordField(m, OrMask, data, 4);
  CheckSize(m, data, 6);
}

void DecodeReadWrite(TModbusMessage &m, QByteArrayView data, const TModbusPairedRequest *request) {
  SetDirection(m, !LooksLikeReadResponse(data));
  if (!IsRequest(m)) {
    DecodeRegistersResponse(m, data, request);
    return;
  }
  if (data.size() >= 2)
    m.Address = Word(data, 0);
  if (data.size() >= 4)
    m.Count = Word(data, 2);
  WordField(m, WriteAddress, data, 4);
  WordField(m, WriteCount, data, 6);
  if (data.size() < 9) {
    SetFault(m, TModbusFault::Short, data.size(), 9);
    return;
  }
  const qsizetype count = Word(data, 6);
  const QByteArrayView values = ReadCountedBytes(m, data.sliced(8), 2 * count);
  ReadRegisters(m, values, count);
  CheckCount(m, m.Count, kMaxReadWriteRead);
  CheckCount(m, uint16_t(count), kMaxReadWriteWrite);
}

void DecodeFifo(TModbusMessage &m, QByteArrayView data) {
  SetDirection(m, data.size() == 2);
  if (IsRequest(m)) {
    if (data.size() >= 2)
      m.Address = Word(data, 0);
    CheckSize(m, data, 2);
    return;
  }
  // A byte count of 16 bits, the FIFO count and the values.
  if (data.size() < 4) {
    SetFault(m, TModbusFault::Short, data.size(), 4);
    return;
  }
  const qsizetype byteCount = Word(data, 0);
  const qsizetype count = Word(data, 2);
  m.ByteCount = uint16_t(byteCount);
  AddField(m, FifoCount, uint32_t(count));
  const qsizetype carried = data.size() - 2;
  if (carried < byteCount)
    SetFault(m, TModbusFault::ByteCount, carried, byteCount);
  else if (carried > byteCount)
    SetFault(m, TModbusFault::Long, carried - byteCount);
  if (byteCount != 2 + 2 * count)
    SetFault(m, TModbusFault::ByteCountOfCount, byteCount, 2 + 2 * count);
  if (count > kMaxFifo)
    SetFault(m, TModbusFault::CountRange, count, kMaxFifo);
  ReadRegisters(m, data.sliced(4), count);
}

void DecodeDeviceIdObjects(TModbusMessage &m, QByteArrayView data) {
  const qsizetype objects = Byte(data, 5);
  qsizetype at = kDeviceIdHead;
  for (qsizetype i = 0; i < objects; ++i) {
    if (data.size() - at < 2) {
      SetFault(m, TModbusFault::Short, data.size(), at + 2);
      return;
    }
    const qsizetype size = Byte(data, at + 1);
    const QByteArrayView value = data.sliced(at + 2);
    AddField(m, ObjectValue, Byte(data, at),
             value.first(std::min(size, value.size())).toByteArray());
    if (value.size() < size) {
      SetFault(m, TModbusFault::ObjectLength, value.size(), size);
      return;
    }
    at += 2 + size;
  }
  if (data.size() > at)
    SetFault(m, TModbusFault::Long, data.size() - at);
}

void DecodeEncapsulated(TModbusMessage &m, QByteArrayView data) {
  ByteField(m, MeiType, data, 0);
  if (data.isEmpty()) {
    SetFault(m, TModbusFault::Short, 0, 1);
    return;
  }
  // Other MEI types (CANopen) keep their bytes as they are.
  if (Byte(data, 0) != kReadDeviceId)
    return;
  SetDirection(m, data.size() == 3);
  ByteField(m, DeviceIdCode, data, 1);
  if (IsRequest(m)) {
    ByteField(m, ObjectId, data, 2);
    CheckSize(m, data, 3);
    return;
  }
  ByteField(m, ConformityLevel, data, 2);
  ByteField(m, MoreFollows, data, 3);
  ByteField(m, NextObjectId, data, 4);
  ByteField(m, ObjectCount, data, 5);
  if (data.size() < kDeviceIdHead) {
    SetFault(m, TModbusFault::Short, data.size(), kDeviceIdHead);
    return;
  }
  DecodeDeviceIdObjects(m, data);
}

} // namespace

bool ModbusDecodeFields(TModbusMessage &m, QByteArrayView data,
                        const TModbusPairedRequest *request) {
  switch (m.Function) {
  case MODBUS_INST_Read_Exception_Status:
    DecodeExceptionStatus(m, data);
    return true;
  case MODBUS_INST_Diagnostics:
    DecodeDiagnostics(m, data);
    return true;
  case MOSBUS_INST_Get_Com_Event_Counter:
    DecodeEventCounter(m, data);
    return true;
  case MODBUS_INST_Get_Com_Event_Log:
    DecodeEventLog(m, data);
    return true;
  case MODBUS_INST_Report_Slave_ID:
    DecodeServerId(m, data);
    return true;
  case MODBUS_INST_Read_File_Record:
    DecodeReadFile(m, data);
    return true;
  case MODBUS_INST_Write_File_Record:
    DecodeWriteFile(m, data);
    return true;
  case MODBUS_INST_Mask_Write_Register:
    DecodeMaskWrite(m, data);
    return true;
  case MODBUS_INST_Read_Write_Multiple_Registers:
    DecodeReadWrite(m, data, request);
    return true;
  case MODBUS_INST_Read_FIFO_Queue:
    DecodeFifo(m, data);
    return true;
  case MODBUS_INST_Encapsulated_Interface_Transport:
    DecodeEncapsulated(m, data);
    return true;
  default:
    return false;
  }
}
