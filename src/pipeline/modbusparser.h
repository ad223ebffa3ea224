#pragma once

#include "codecs/modbus.h"
#include "pipeline/vexlinparser.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

// Which frames the RTU framing reads the stream as: a monitor sees both; a
// device (the simulator) only requests; a master only responses.
enum class TModbusRole : uint8_t { Any, Requests, Responses };

// Modbus frames of the chosen type, each a TVexlinDataBinary_Modbus row.
//
// RTU: a frame is unit id, function code, the bytes that function carries
// and the CRC, cut by its length first and by silence only where the
// length cannot be told; pipeline/modbusrtucut.h states the rules, how
// ambiguities are resolved and what the tolerance and strict mode do.
//
// ASCII: ":" up to CR LF (or LF alone); bytes before a ":" and a frame broken off by the
// next ":" are binary rows; a frame without CR LF waits, at most as long as
// the longest frame.
//
// TCP: the MBAP header frames each packet; a header with a protocol id
// other than 0 or a length outside 2 to 254 is not one, and the bytes up to
// the next header that could be are a binary row.
class TVexlinParser_Modbus : public TVexlinParser {
public:
  bool Parse(TVexlinBuffer &AtxBuffer, std::unique_ptr<TVexlinDataObject> &Ado) override;
  int64_t ClosingPause() const override;
  int64_t LastPause() const override;

  TModbusType ModbusType() const { return fType.load(std::memory_order_relaxed); }
  void SetModbusType(TModbusType type) { fType.store(type, std::memory_order_relaxed); }
  // The line speed in Bd that the RTU pauses are measured in; 0 when there
  // is no line (a network transport): frames then go by length and CRC.
  int32_t Baudrate() const { return fBaudrate.load(std::memory_order_relaxed); }
  void SetBaudrate(int32_t baudrate) { fBaudrate.store(baudrate, std::memory_order_relaxed); }

  // How long an RTU frame whose length the bytes tell waits for its rest
  // across pauses (a USB adapter's latency, a module's segments), in
  // ArrivalNow units; by default 50 ms.
  int64_t Tolerance() const { return fTolerance.load(std::memory_order_relaxed); }
  void SetTolerance(int64_t tolerance) {
    fTolerance.store(std::max<int64_t>(0, tolerance), std::memory_order_relaxed);
  }
  static constexpr int64_t kDefaultTolerance = 50'000'000;
  // The longest tolerance a user may set, in ms.
  static constexpr int kMaxToleranceMs = 10000;
  // Strict: on a serial line a pause of 1.5 characters inside a frame cuts
  // it (marked truncated), as the standard has it, instead of the tolerance.
  bool Strict() const { return fStrict.load(std::memory_order_relaxed); }
  void SetStrict(bool strict) { fStrict.store(strict, std::memory_order_relaxed); }
  TModbusRole Role() const { return fRole.load(std::memory_order_relaxed); }
  void SetRole(TModbusRole role) { fRole.store(role, std::memory_order_relaxed); }

  // 3.5 characters of 11 bits at `baudrate`, at least 2 ms, in ArrivalNow units.
  static int64_t RtuPause(int32_t baudrate);
  // 1.5 characters of 11 bits at `baudrate`, at least 750 µs.
  static int64_t RtuCharGap(int32_t baudrate);

private:
  bool ParseRtu(TVexlinBuffer &buffer, std::unique_ptr<TVexlinDataObject> &Ado) const;
  bool ParseAscii(TVexlinBuffer &buffer, std::unique_ptr<TVexlinDataObject> &Ado) const;
  bool ParseTcp(TVexlinBuffer &buffer, std::unique_ptr<TVexlinDataObject> &Ado) const;

  std::atomic<TModbusType> fType{mbtRTU};
  std::atomic<int32_t> fBaudrate{0};
  std::atomic<int64_t> fTolerance{kDefaultTolerance};
  std::atomic<bool> fStrict{false};
  std::atomic<TModbusRole> fRole{TModbusRole::Any};
};
