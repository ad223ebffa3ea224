#pragma once

// The pieces every function's decoder reads its message with, shared by the
// decoders of the reads and writes and of the functions with named fields.

#include "codecs/modbusdecode.h"

#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace modbusdecode {

inline uint8_t Byte(QByteArrayView data, qsizetype i) {
  return static_cast<uint8_t>(data[i]);
}

inline uint16_t Word(QByteArrayView data, qsizetype i) {
  return static_cast<uint16_t>(Byte(data, i) << 8 | Byte(data, i + 1));
}

// Only the first fault is kept: later ones follow from it.
void SetFault(TModbusMessage &m, TModbusFault fault, qsizetype actual, qsizetype expected = 0);

// Data of exactly `size` bytes, or the fault saying how far off it is.
void CheckSize(TModbusMessage &m, QByteArrayView data, qsizetype size);

// A count outside 1 .. max.
void CheckCount(TModbusMessage &m, std::optional<uint16_t> count, int32_t max);

// Up to `count` register values from `bytes`, as far as they reach.
void ReadRegisters(TModbusMessage &m, QByteArrayView bytes, qsizetype count);

// A byte count (of `data`'s first byte) and the values behind it, as far as
// they reach. `expected` is the byte count the quantity asks for, when it is
// known.
QByteArrayView ReadCountedBytes(TModbusMessage &m, QByteArrayView data,
                                std::optional<qsizetype> expected);

// A read response starts with a byte count that covers the rest; a request
// is an address and a count. Four bytes that fit both read as a request.
bool LooksLikeReadResponse(QByteArrayView data);

// The register values of a read response, counted by a paired request.
void DecodeRegistersResponse(TModbusMessage &m, QByteArrayView data,
                             const TModbusPairedRequest *request);

void AddField(TModbusMessage &m, TModbusFieldKind kind, uint32_t value, QByteArray bytes = {});

} // namespace modbusdecode

// The functions whose data are named fields (0x07 .. 0x2B, without 0x0F and
// 0x10): false for a function code of none of them.
bool ModbusDecodeFields(TModbusMessage &m, QByteArrayView data,
                        const TModbusPairedRequest *request);
