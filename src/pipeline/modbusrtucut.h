#pragma once

// Where the first Modbus RTU frame of a received stream ends.
//
// Length first: when the function code (and a byte count) tells a frame's
// length, the frame waits for the rest of its bytes across pauses, as long
// as the tolerance (a USB adapter hands bytes over in bursts, a
// serial-to-Ethernet module in segments). On a serial line a frame still
// short when the tolerance passes is cut and shows as truncated; in strict
// mode a pause of 1.5 characters does that instead. On a network transport
// time never cuts such a frame: only its length and CRC do. Frames whose
// length the bytes cannot tell end at a silence: 3.5 characters on a serial
// line, the tolerance on a network.
//
// Ambiguities are resolved by evidence, not by the shortest candidate.
// Where a request and a response length both give a good CRC (a read
// request whose first 7 bytes also check as a response, say), the
// candidate is preferred
//   1. after which the stream goes on with a frame that checks, or ends;
//   2. then the one the pairing expects: a response only follows a request
//      of the same unit and function, anything else opens an exchange;
//   3. then the longer one when all its bytes came in the same read, else
//      the shorter.
// While the evidence of rule 1 is still on its way, rule 2 decides at once
// when it can, so a monitor does not hold back every answer.
//
// A frame is only looked for where the previous one ended or after a
// silence: bytes that make no frame run up to the next silence (or, on a
// network, to a segment that starts with a frame that checks) as one
// damaged block, so no phantom frame is found inside a damaged one. A block
// of unknown functions closed by a silence is split where every part's CRC
// holds, if such a split exists. Unit 0 is a broadcast request only, and an
// exception with code 0 is no frame.
//
// Work per call is bounded by twice the longest frame: no search reaches
// further than that.

#include "pipeline/modbusparser.h"
#include "pipeline/vexlinbuffer.h"

#include <cstdint>

struct TRtuSettings {
  int32_t Baudrate = 0; // 0: a network transport
  int64_t Tolerance = TVexlinParser_Modbus::kDefaultTolerance;
  bool Strict = false;
  TModbusRole Role = TModbusRole::Any;
  int32_t Limit = 1024; // bytes that make no frame pile up at most this far
};

struct TRtuCut {
  enum TKind : uint8_t {
    Wait,  // more bytes or more silence will tell
    Frame, // a frame whose CRC holds
    Block  // bytes that make no frame that checks
  };
  TKind Kind = Wait;
  int32_t Length = 0;
  bool Modbus = false; // a Block that reads as a (damaged or truncated) frame
};

// The first cut of `buffer`'s content, at its ParseNow. Remembers in the
// buffer's ParserMemo what the next call needs (a request waiting for its
// response, a damaged block going on). Under the buffer's Hold.
TRtuCut ModbusRtuCut(TVexlinBuffer &buffer, const TRtuSettings &settings);
