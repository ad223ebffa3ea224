#pragma once

#include "base/arrivalclock.h"
#include "pipeline/modbusparser.h"

#include <QString>

// The settings of the parsers that frame packets by silence or by a length
// field, and of the Modbus framing and pairing, as "config.xml" keeps them
// beside the parser choice.
struct TFramingSettings {
  int GapMs = 5;            // silence that ends a packet
  bool GapChars = false;    // 3.5 characters at the serial speed instead
  QString LengthFieldStart; // start bytes as command text; empty for none
  int LengthFieldOffset = 0;
  int LengthFieldSize = 1; // 1, 2 or 4 bytes
  bool LengthFieldLittleEndian = false;
  int LengthFieldAdd = 0;
  // How long an RTU frame whose length is known waits for late bytes.
  int ModbusToleranceMs = int(TVexlinParser_Modbus::kDefaultTolerance / kArrivalPerMs);
  // Cut RTU frames at the standard's 1.5/3.5 character pauses instead.
  bool ModbusStrict = false;
  // A request without a response for this long is marked; 0: never.
  int ModbusTimeoutMs = 1000;

  static constexpr int kMaxModbusToleranceMs = TVexlinParser_Modbus::kMaxToleranceMs;
  static constexpr int kMaxModbusTimeoutMs = 60000;

  bool operator==(const TFramingSettings &) const = default;
};
