#pragma once

// The texts of the named fields of a decoded Modbus message: their labels
// in the installed language, their values, and the standard's names of
// diagnostic sub-functions and device identification objects (English in
// every language).

#include "codecs/modbusdecode.h"

#include <QString>
#include <cstdint>

// A text of the installed language from its key, with the Czech default.
QString ModbusText(const char *key, const char *czech);
// "0x1F", upper case, `digits` wide.
QString ModbusHex(unsigned value, int digits);
// "555 (0x022B)".
QString ModbusValueText(uint16_t value);
// "49 (0x0031), 40050": the address and, where the function has them, its
// reference number.
QString ModbusAddressText(uint8_t function, uint16_t address);

// "49 (40050)" for a one-line summary; "49" where the function has no
// reference numbers.
QString ModbusAddressSummary(uint8_t function, uint16_t address);

// "Return Query Data"; empty for a code of no known sub-function.
QString ModbusDiagnosticName(uint16_t code);
// "VendorName"; empty for an object the standard does not name.
QString ModbusDeviceObjectName(uint8_t id);

QString ModbusFieldLabel(const TModbusField &field);
QString ModbusFieldValue(const TModbusMessage &message, const TModbusField &field);
// The value shortened for a one-line summary: data bytes are left out
// (empty), strings kept.
QString ModbusFieldSummary(const TModbusMessage &message, const TModbusField &field);
