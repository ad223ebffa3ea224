#pragma once

// Reading a Modbus message: the unit id and the PDU (function code and data),
// with the RTU CRC, the ASCII LRC or the TCP MBAP header already taken off.
// Any bytes decode: a message that is short, long or disagrees with itself
// keeps what could be read and names its first fault.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

enum class TModbusDirection : uint8_t { Unknown, Request, Response };

// What a response's request said, and how long the answer took.
struct TModbusPairedRequest {
  uint8_t Function = 0;
  std::optional<uint16_t> Address;
  std::optional<uint16_t> Count;
  // From the request to the response; empty when either time is unknown.
  std::optional<double> Milliseconds;
};

enum class TModbusFault : uint8_t {
  None,
  NoFunction,       // fewer than two bytes: Actual
  Short,            // data of Actual bytes, Expected needed
  Long,             // Actual bytes more than the function carries
  ByteCount,        // the byte count says Expected, Actual bytes follow
  ByteCountOfCount, // the byte count is Actual, the count asks for Expected
  CountRange,       // count Actual outside 1 .. Expected
  CoilValue,        // a single coil's value Actual is neither 0xFF00 nor 0
  OddByteCount,     // registers in an odd byte count Actual
  ByteCountSmall,   // the byte count Actual, at least Expected needed
  ReferenceType,    // a file record's reference type Actual, not 6
  ObjectLength,     // an identification object of Expected bytes, Actual follow
};

// The fields of the functions beyond reading and writing coils and registers,
// named so the texts can list them in the order the message carries them.
enum class TModbusFieldKind : uint8_t {
  OutputData,      // 0x07: eight exception status bits
  SubFunction,     // 0x08
  Status,          // 0x0B, 0x0C: 0xFFFF while a command is busy
  EventCount,      // 0x0B, 0x0C
  MessageCount,    // 0x0C
  Events,          // 0x0C: the event bytes, newest first
  ServerId,        // 0x11
  RunIndicator,    // 0x11: 0x00 off, 0xFF on
  AdditionalData,  // 0x11
  ReferenceType,   // 0x14, 0x15: each sub-request starts with one
  FileNumber,      // 0x14, 0x15
  RecordNumber,    // 0x14, 0x15
  RecordLength,    // 0x14, 0x15: in registers
  RecordData,      // 0x14, 0x15: the record's bytes
  ResponseLength,  // 0x14: a sub-response's byte count
  AndMask,         // 0x16
  OrMask,          // 0x16
  WriteAddress,    // 0x17 (its read address and count are Address and Count)
  WriteCount,      // 0x17
  FifoCount,       // 0x18
  MeiType,         // 0x2B
  DeviceIdCode,    // 0x2B/0x0E: 1 basic, 2 regular, 3 extended, 4 one object
  ObjectId,        // 0x2B/0x0E: in a request the first object asked for
  ConformityLevel, // 0x2B/0x0E
  MoreFollows,     // 0x2B/0x0E: 0xFF when another transaction follows
  NextObjectId,    // 0x2B/0x0E
  ObjectCount,     // 0x2B/0x0E
  ObjectValue,     // 0x2B/0x0E: Value the object id, Bytes its string
};

struct TModbusField {
  TModbusFieldKind Kind = TModbusFieldKind::OutputData;
  uint32_t Value = 0;
  QByteArray Bytes; // the fields of bytes: ids, events, records, strings
};

struct TModbusMessage {
  uint8_t Unit = 0;
  uint8_t Function = 0; // without the exception bit
  TModbusDirection Direction = TModbusDirection::Unknown;
  bool Exception = false;
  uint8_t ExceptionCode = 0;
  std::optional<uint16_t> Address;
  std::optional<uint16_t> Count;
  std::optional<uint16_t> ByteCount; // 16 bits in a FIFO queue's response
  // Register values (0x17: the request's written, the response's read
  // ones); a single coil's raw value; diagnostic data words; FIFO entries.
  QList<uint16_t> Registers;
  QList<bool> Bits; // coil or input states, first address first
  QByteArray Data;  // everything after the function code
  QList<TModbusField> Fields;
  std::optional<TModbusPairedRequest> Request;
  TModbusFault Fault = TModbusFault::None;
  qsizetype Actual = 0;
  qsizetype Expected = 0;
};

// The first field of `kind`; null when the message has none.
const TModbusField *ModbusField(const TModbusMessage &message, TModbusFieldKind kind);

// Decodes `message`. A known direction decides how the functions whose
// request and response differ are read; an unknown one is told from the
// bytes (a paired request makes it a response). A paired request gives a
// response of a read its start address, so its values get their numbers.
TModbusMessage ModbusDecode(QByteArrayView message,
                            TModbusDirection direction = TModbusDirection::Unknown,
                            const TModbusPairedRequest *request = nullptr);
