/*
 * Cuts a TVexlinBuffer into Modbus rows according to the framing type set on the parser, each call
 * yielding at most one row. Parse dispatches on the type; each path reads bytes with Pop, which
 * leaves them in the buffer, and only a successful cut removes them with Eat, so false means "wait
 * for more bytes" and nothing is lost. Bytes that cannot form a frame become binary rows through
 * CutBinary. LastPause and ClosingPause give the RTU silences in ArrivalNow units, where 1 ms is
 * kArrivalPerMs; other types return -1.
 */
#include "pipeline/modbusparser.h"

#include "base/arrivalclock.h"
#include "codecs/modbusframing.h"
#include "pipeline/datamodbus.h"
#include "pipeline/modbusrtucut.h"

#include <algorithm>

namespace {

// The bytes are copied into the row first and eaten only after; when Pop fails nothing is consumed
// and Ado is left as it was.
bool CutModbus(TVexlinBuffer &buffer, int32_t count, TModbusType type,
               std::unique_ptr<TVexlinDataObject> &Ado) {
  auto frame = std::make_unique<TVexlinDataBinary_Modbus>(QByteArrayView(), spRx, type);
  if (!buffer.Pop(frame->ResetData(count), count))
    return false;
  Ado = std::move(frame);
  buffer.Eat(count);
  return true;
}

} // namespace

int64_t TVexlinParser_Modbus::RtuPause(int32_t baudrate) {
  // 38.5 bit times in units where 1 s is 1e9: at 9600 Bd that is 38,500,000,000 / 9600 = 4,010,416
  // (about 4.01 ms); at 38400 Bd it is about 1 ms, so the 2 ms floor wins.
  constexpr int64_t kMinimum = 2 * kArrivalPerMs;
  if (baudrate <= 0)
    return kMinimum;
  // 3.5 characters of 11 bits: 38.5 bit times.
  return std::max(kMinimum, int64_t{38'500'000'000} / baudrate);
}

int64_t TVexlinParser_Modbus::RtuCharGap(int32_t baudrate) {
  // At 9600 Bd 16,500,000,000 / 9600 gives 1,718,750 (about 1.72 ms); at 38400 Bd it would be
  // about 0.43 ms, so the 750,000 floor applies.
  constexpr int64_t kMinimum = 750'000;
  if (baudrate <= 0)
    return kMinimum;
  // 1.5 characters of 11 bits: 16.5 bit times.
  return std::max(kMinimum, int64_t{16'500'000'000} / baudrate);
}

// Strict on a line gives exactly the 3.5-character pause; otherwise the larger of the tolerance
// and that pause, or the tolerance alone with no line. With 9600 Bd and the default 50 ms
// tolerance, that is 50 ms.
int64_t TVexlinParser_Modbus::LastPause() const {
  if (ModbusType() != mbtRTU)
    return -1;
  const int32_t baudrate = Baudrate();
  if (baudrate > 0 && Strict())
    return RtuPause(baudrate);
  return std::max(Tolerance(), baudrate > 0 ? RtuPause(baudrate) : int64_t{0});
}

int64_t TVexlinParser_Modbus::ClosingPause() const {
  // Only RTU falls back on silence; ASCII and TCP frames end by their bytes.
  if (ModbusType() != mbtRTU)
    return -1;
  const int32_t baudrate = Baudrate();
  if (baudrate <= 0)
    return Tolerance();
  // On a line, strict mode ends a frame at the 1.5-character gap, otherwise at the 3.5-character
  // pause; with no line only the tolerance can close it.
  return Strict() ? RtuCharGap(baudrate) : RtuPause(baudrate);
}

bool TVexlinParser_Modbus::Parse(TVexlinBuffer &AtxBuffer,
                                 std::unique_ptr<TVexlinDataObject> &Ado) {
  if (AtxBuffer.UsedSize() == 0)
    return false;
  switch (ModbusType()) {
  case mbtRTU:
    return ParseRtu(AtxBuffer, Ado);
  case mbtASCII:
    return ParseAscii(AtxBuffer, Ado);
  case mbtTCP:
    return ParseTcp(AtxBuffer, Ado);
  }
  // A type outside the three cuts nothing.
  return false;
}

bool TVexlinParser_Modbus::ParseRtu(TVexlinBuffer &buffer,
                                    std::unique_ptr<TVexlinDataObject> &Ado) const {
  // The RTU rules live in ModbusRtuCut; this only turns its verdict into a row, a block becoming a
  // Modbus row only when the cut says it is one.
  const TRtuSettings settings{Baudrate(), Tolerance(), Strict(), Role(), CutLimit()};
  const TRtuCut cut = ModbusRtuCut(buffer, settings);
  switch (cut.Kind) {
  case TRtuCut::Wait:
    return false;
  case TRtuCut::Frame:
    return CutModbus(buffer, cut.Length, mbtRTU, Ado);
  case TRtuCut::Block:
    return cut.Modbus ? CutModbus(buffer, cut.Length, mbtRTU, Ado)
                      : CutBinary(buffer, cut.Length, Ado);
  }
  return false;
}

bool TVexlinParser_Modbus::ParseAscii(TVexlinBuffer &buffer,
                                      std::unique_ptr<TVexlinDataObject> &Ado) const {
  static const QByteArray kColon(":");
  const int32_t start = buffer.FindString(kColon);
  // Bytes before the first ':' become a binary row; with no ':' at all they wait until CutLimit
  // bytes have gathered.
  if (start > 0)
    return CutBinary(buffer, start, Ado);
  if (start < 0)
    return buffer.UsedSize() >= CutLimit() && CutBinary(buffer, CutLimit(), Ado);
  // From here the buffer starts with ':', so the scan for an end starts at index 1.
  char b[kModbusAsciiMaxFrame];
  const int32_t n = std::min(buffer.UsedSize(), kModbusAsciiMaxFrame);
  if (!buffer.Pop(b, n))
    return false;
  for (int32_t i = 1; i < n; ++i) {
    if (b[i] == ':')
      return CutBinary(buffer, i, Ado); // broken off by the next frame
    // CR LF by the standard; some devices end with LF alone.
    if (b[i] == '\n')
      return CutModbus(buffer, i + 1, mbtASCII, Ado);
  }
  // No end within the longest frame: not a frame.
  return n == kModbusAsciiMaxFrame && CutBinary(buffer, n, Ado);
}

bool TVexlinParser_Modbus::ParseTcp(TVexlinBuffer &buffer,
                                    std::unique_ptr<TVexlinDataObject> &Ado) const {
  uint8_t header[kModbusMbapHeader];
  if (!buffer.Pop(reinterpret_cast<char *>(header), kModbusMbapHeader))
    return false;
  if (const int32_t length = ModbusTcpFrameLength(header); length > 0)
    return buffer.UsedSize() >= length && CutModbus(buffer, length, mbtTCP, Ado);
  // Not a header: the bytes up to the next one that could be are not a frame.
  const int32_t limit = CutLimit();
  // At most CutLimit, capped at 64 KiB, plus one header, so a header starting near the limit can
  // still be seen whole.
  const int32_t n = std::min(buffer.UsedSize(), std::min(limit, 64 * 1024) + kModbusMbapHeader);
  QByteArray window;
  buffer.Pop(window, n);
  const auto *b = reinterpret_cast<const uint8_t *>(window.constData());
  // Offset 0 already failed; a candidate needs zero protocol id bytes at k+2 and k+3 before the
  // full header check.
  for (int32_t k = 1; k + kModbusMbapHeader <= n; ++k)
    if (b[k + 2] == 0 && b[k + 3] == 0 && ModbusTcpFrameLength(b + k) > 0)
      return CutBinary(buffer, k, Ado);
  // No possible header in the window: the bytes wait until CutLimit of them can be cut as one
  // binary row.
  return buffer.UsedSize() >= limit && CutBinary(buffer, limit, Ado);
}
