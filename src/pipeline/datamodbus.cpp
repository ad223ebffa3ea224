/*
 * Turns a Modbus frame's stored bytes into everything the communication view shows and keeps for
 * it. Drawing makes the unit and function bytes bold and frames either a fault or a timeout. The
 * info window and hint get text, and the row has saved-text and spool forms. Fault, message and
 * decoding are worked out again from Data() on every call. The row keeps only its bytes,
 * ModbusType and a small pairing note. Pair rewrites that note, and Decoded, NotedDirection,
 * DrawNode and the texts read it afterwards. NewSentRow and PairModbusRow are how sent blocks and
 * stream-wide pairing reach this kind.
 */
#include "pipeline/datamodbus.h"

#include "base/languagetext.h"
#include "codecs/modbusframing.h"
#include "codecs/modbuspairing.h"
#include "codecs/modbustext.h"
#include "pipeline/savedtexttokens.h"
#include "pipeline/spoolbytes.h"

namespace {

// The saved text's type tokens, in the order of TModbusType.
constexpr const char *kTypeTokens[] = {"rtu", "tcp", "ascii"};

QString FrameFaultTitle() {
  return LanguageText(QStringLiteral("FrameFault"), QStringLiteral("Chyba rámce"));
}

// Names the check FrameSummary reports as holding. TCP has no checksum, so its MBAP header fields
// stand for the check, as FaultText's MbapProtocol and MbapLength cases show. Falling out of the
// switch gives "MBAP" for TCP and for any value outside the enum.
QString CheckName(TModbusType type) {
  switch (type) {
  case mbtRTU:
    return QStringLiteral("CRC");
  case mbtASCII:
    return QStringLiteral("LRC");
  case mbtTCP:
    break;
  }
  return QStringLiteral("MBAP");
}

} // namespace

// One hint cache shared by every Modbus row and kept apart from the plain packet's. DoMouseLeave
// resets it, so the next hover builds its attributes again.
TVexlinDataBinary::TInfoHintCache TVexlinDataBinary_Modbus::ModbusHintCache;

QString TVexlinDataBinary_Modbus::TypeName(TModbusType type) {
  switch (type) {
  case mbtRTU:
    return QStringLiteral("RTU");
  case mbtTCP:
    return QStringLiteral("TCP");
  case mbtASCII:
    break;
  }
  return QStringLiteral("ASCII");
}

void TVexlinDataBinary_Modbus::DrawNode(TVexlinView &Sender, const TVexlinPaintInfo &PaintInfo) {
  // The unit id and the function code: RTU bytes 1 and 2, TCP behind the
  // MBAP header, ASCII the digits of the first two pairs.
  switch (ModbusType) {
  // Positions count from 1, as FrameBytes' fault.Position + 1 below shows. In RTU the unit id is
  // the first byte and the function code the second.
  case mbtRTU:
    DrawBytes(Sender, PaintInfo, {1, 2});
    break;
  // The MBAP header's last byte is the unit id, so the unit and function sit at positions 7 and 8.
  case mbtTCP:
    DrawBytes(Sender, PaintInfo, {7, 8});
    break;
  // Position 1 is the ':' and each byte is two hex digits, so the unit is 2–3 and the function
  // 4–5.
  case mbtASCII:
    DrawBytes(Sender, PaintInfo, {2, 3, 4, 5});
    break;
  }
  // Only one frame is drawn. A failed check wins over the timeout mark, and a timed-out frame is
  // boxed from byte 1 to its last byte.
  const TModbusFrameFault fault = ModbusFrameFault(Data(), ModbusType);
  if (fault.Kind != TModbusFrameFault::None)
    FrameBytes(PaintInfo, fault.Position + 1, fault.Count, FaultColour());
  else if (TimedOut())
    FrameBytes(PaintInfo, 1, Data().size(), TimeoutColour());
}

QString TVexlinDataBinary_Modbus::TimedOutText() {
  return LanguageText(QStringLiteral("ModbusNoResponse"), QStringLiteral("Bez odpovědi"));
}

void TVexlinDataBinary_Modbus::SetKnownDirection(TModbusDirection direction) {
  // Both direction bits are cleared first, so the last call wins. Unknown leaves neither bit set,
  // and NotedDirection then falls back to its own guess.
  Note.Flags &= ~(kNoteRequest | kNoteResponse);
  if (direction == TModbusDirection::Request)
    Note.Flags |= kNoteRequest;
  else if (direction == TModbusDirection::Response)
    Note.Flags |= kNoteResponse;
}

QString TVexlinDataBinary_Modbus::FaultText() const {
  const TModbusFrameFault fault = ModbusFrameFault(Data(), ModbusType);
  // Upper-case hex padded to the field's width: 0x3A with 4 digits gives "003A". CRC and MBAP
  // fields use 4 digits, the one-byte LRC uses 2.
  auto hex = [](uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
  };
  const QString field =
      LanguageText(QStringLiteral("FrameFieldFault"), QStringLiteral("%1 %2, očekáváno %3"));
  switch (fault.Kind) {
  case TModbusFrameFault::None:
    return {};
  // Short and Truncated carry byte counts in Actual and Expected, not check values.
  case TModbusFrameFault::Short:
    return LanguageText(QStringLiteral("FrameShort"),
                        QStringLiteral("Krátký rámec: %1 B, nejméně %2 B"))
        .arg(fault.Actual)
        .arg(fault.Expected);
  case TModbusFrameFault::Truncated:
    return LanguageText(QStringLiteral("FrameTruncated"),
                        QStringLiteral("Neúplný rámec: %1 B, očekáváno %2 B"))
        .arg(fault.Actual)
        .arg(fault.Expected);
  case TModbusFrameFault::NoCr:
    return LanguageText(QStringLiteral("ModbusNoCr"), QStringLiteral("Rámec končí LF bez CR"));
  case TModbusFrameFault::NotHex:
    return LanguageText(QStringLiteral("ModbusNotHex"),
                        QStringLiteral("Rámec není \":\", šestnáctkové páry a CR LF"));
  case TModbusFrameFault::Crc:
    return field.arg(QStringLiteral("CRC"), hex(fault.Actual, 4), hex(fault.Expected, 4));
  case TModbusFrameFault::Lrc:
    return field.arg(QStringLiteral("LRC"), hex(fault.Actual, 2), hex(fault.Expected, 2));
  case TModbusFrameFault::MbapProtocol:
    return field.arg(QStringLiteral("Protocol ID"), hex(fault.Actual, 4), hex(fault.Expected, 4));
  case TModbusFrameFault::MbapLength:
    return field.arg(QStringLiteral("Length"), hex(fault.Actual, 4), hex(fault.Expected, 4));
  }
  // Reached only by a Kind value outside the enum.
  return {};
}

QString TVexlinDataBinary_Modbus::FrameSummary() const {
  QString text = QStringLiteral("Modbus ") + TypeName(ModbusType);
  uint8_t unit = 0;
  uint8_t function = 0;
  // The unit and function are added only when they can be read. Function 3 shows its hex as "03"
  // through rightJustified.
  if (ModbusUnitAndFunction(Data(), ModbusType, unit, function)) {
    text += LanguageText(QStringLiteral("ModbusUnitFunction"),
                         QStringLiteral(", jednotka %1, funkce %2 (0x%3)"))
                .arg(unit)
                .arg(function)
                .arg(QString::number(function, 16).toUpper().rightJustified(2, u'0'));
  }
  // The second line, after '\r', is either the check's verdict or the fault text; ShowInfoHint
  // takes just the first line.
  const QString fault = FaultText();
  if (fault.isEmpty())
    return text + u'\r' +
           LanguageText(QStringLiteral("ModbusCheckOk"), QStringLiteral("%1 v pořádku"))
               .arg(CheckName(ModbusType));
  return text + u'\r' + FrameFaultTitle() + QStringLiteral(": ") + fault;
}

QString TVexlinDataBinary_Modbus::GetTextInfo() const {
  QString text = TVexlinDataBinary::GetTextInfo() + QStringLiteral("\r\r") + FrameSummary();
  QByteArray message;
  std::optional<uint16_t> transaction;
  // The transaction number and the decoded detail appear only when the frame yields a message. The
  // timeout note is added in any case.
  if (ModbusFrameMessage(Data(), ModbusType, message, transaction)) {
    if (transaction)
      text += u'\r' +
              LanguageText(QStringLiteral("ModbusTransaction"), QStringLiteral("Transakce")) +
              QStringLiteral(": ") + QString::number(*transaction);
    text += QStringLiteral("\r\r") + ModbusDetailText(Decoded());
  }
  if (TimedOut())
    text += u'\r' + TimedOutText();
  return text;
}

// A direction bit set by SetKnownDirection or by Pair wins over the guess below.
TModbusDirection TVexlinDataBinary_Modbus::NotedDirection() const {
  if (Note.Flags & kNoteRequest)
    return TModbusDirection::Request;
  if (Note.Flags & kNoteResponse)
    return TModbusDirection::Response;
  // What came may be either; so may a loaded log's row, whose sent frames
  // may be answers of the simulator. What we send is a request.
  return Direction == spTx && !CoarseTime() ? TModbusDirection::Request : TModbusDirection::Unknown;
}

TModbusMessage TVexlinDataBinary_Modbus::Decoded() const {
  QByteArray message;
  std::optional<uint16_t> transaction;
  // An unreadable frame still decodes, as an empty message, so callers always get a
  // TModbusMessage.
  if (!ModbusFrameMessage(Data(), ModbusType, message, transaction))
    return ModbusDecode({});
  if (!Paired())
    return ModbusDecode(message, NotedDirection());
  // A paired row is always decoded as a response. The request is rebuilt from the note, passing
  // only the fields whose flag bit is set, so a stored Address of 0 without kNoteAddress stays
  // absent.
  TModbusPairedRequest request;
  request.Function = Note.Function;
  if (Note.Flags & kNoteAddress)
    request.Address = Note.Address;
  if (Note.Flags & kNoteCount)
    request.Count = Note.Count;
  if (Note.Flags & kNoteTime)
    request.Milliseconds = Note.Milliseconds;
  return ModbusDecode(message, TModbusDirection::Response, &request);
}

void TVexlinDataBinary_Modbus::Pair(TModbusPairing &pairing, uint64_t tag) {
  QByteArray message;
  std::optional<uint16_t> transaction;
  // A frame that yields no message keeps its note unchanged.
  if (!ModbusFrameMessage(Data(), ModbusType, message, transaction))
    return;
  // Whole seconds would read as 0 or 1000 ms: no time is better than a wrong one.
  const TModbusMessage decoded =
      pairing.Decode(message, NotedDirection(), CoarseTime() ? 0 : Time, transaction, tag);
  // The note is wiped except for kNoteOwn (the coarse-time mark). The timeout mark is cleared here
  // too, and only SetTimedOut sets it again.
  const uint8_t own = Note.Flags & kNoteOwn;
  Note = {};
  Note.Flags = own;
  if (decoded.Direction == TModbusDirection::Request)
    Note.Flags |= kNoteRequest;
  else if (decoded.Direction == TModbusDirection::Response)
    Note.Flags |= kNoteResponse;
  // A message that answers no request keeps just its direction bit.
  if (!decoded.Request)
    return;
  const TModbusPairedRequest &request = *decoded.Request;
  Note.Flags |= kNotePaired;
  Note.Function = request.Function;
  if (request.Address) {
    Note.Flags |= kNoteAddress;
    Note.Address = *request.Address;
  }
  if (request.Count) {
    Note.Flags |= kNoteCount;
    Note.Count = *request.Count;
  }
  if (request.Milliseconds) {
    Note.Flags |= kNoteTime;
    // Narrowed to float to keep the note at ten bytes, which the spool head's size depends on.
    Note.Milliseconds = static_cast<float>(*request.Milliseconds);
  }
}

void TVexlinDataBinary_Modbus::DoMouseLeave(TVexlinView *Sender, TVexlinNode *Node) {
  ModbusHintCache.Reset();
  TVexlinDataBinary::DoMouseLeave(Sender, Node);
}

// The hint lists the byte's attributes, then the fault pair only when the check fails, then the
// Modbus summary with any timeout note. Its title is the first line of FrameSummary.
void TVexlinDataBinary_Modbus::ShowInfoHint(int Index, int X, int Y) {
  FillInfoHint(Index, X, Y, ModbusHintCache, [this, Index](uint8_t Value) {
    QList<TXmlAttribute> attributes = ByteAttributes(Index, Value);
    const QString fault = FaultText();
    if (!fault.isEmpty()) {
      attributes.append({QStringLiteral("frame_error_label"), FrameFaultTitle()});
      attributes.append({QStringLiteral("frame_error"), fault});
    }
    attributes.append({QStringLiteral("modbus_label"), QStringLiteral("Modbus")});
    QString summary = ModbusSummaryText(Decoded());
    if (TimedOut())
      summary += QStringLiteral(", ") + TimedOutText();
    attributes.append({QStringLiteral("modbus"), summary});
    attributes.append({QStringLiteral("title"), FrameSummary().section(u'\r', 0, 0)});
    return attributes;
  });
}

QByteArray TVexlinDataBinary_Modbus::GetText4Save() const {
  QByteArray out;
  AppendText4Save(out);
  return out;
}

// The token is inserted three characters after the appended text's start, which assumes the packet
// text opens with a two-letter direction and a space. For example "tx hex:01 03" becomes "tx rtu
// hex:01 03". kTypeTokens is indexed by ModbusType, and LoadSpoolRecord keeps that value at
// mbtASCII or below.
void TVexlinDataBinary_Modbus::AppendText4Save(QByteArray &out) const {
  // "rx " first, then the type, then the packet text from "hex:" on.
  const qsizetype start = out.size();
  AppendPacketSaveText(out, Data(), Direction);
  const QByteArray type = QByteArray(kTypeTokens[ModbusType]) + ' ';
  out.insert(start + 3, type);
}

bool TVexlinDataBinary_Modbus::LoadFromSavedFile(const QString &data) {
  // Only tokens before "hex" are tried, and the last one that matches a type wins. The whole text
  // then goes to the base parser, which reads the bytes itself.
  TSavedTextTokens tokens(data, TSavedTextTokens::LettersAndDigits);
  QStringView token;
  // The type token stands before "hex"; an unknown one keeps RTU.
  while (tokens.Next(token) && token != u"hex") {
    for (int type = 0; type < 3; ++type)
      if (token == QLatin1StringView(kTypeTokens[type]))
        ModbusType = static_cast<TModbusType>(type);
  }
  // A saved log keeps whole seconds.
  Note.Flags |= kNoteCoarseTime;
  return TVexlinDataBinary::LoadFromSavedFile(data);
}

namespace {

// The spool record's head: type, flags, function, address, count, milliseconds.
constexpr qsizetype kSpoolHead = 11;

} // namespace

// The write order must match LoadSpoolRecord's reads. The head is 1 + 1 + 1 + 2 + 2 + 4 = 11
// bytes, which is kSpoolHead.
void TVexlinDataBinary_Modbus::AppendSpoolRecord(QByteArray &out) const {
  AppendSpoolValue<uint8_t>(out, ModbusType);
  AppendSpoolValue(out, Note.Flags);
  AppendSpoolValue(out, Note.Function);
  AppendSpoolValue(out, Note.Address);
  AppendSpoolValue(out, Note.Count);
  AppendSpoolValue(out, Note.Milliseconds);
  TVexlinDataBinary::AppendSpoolRecord(out);
}

bool TVexlinDataBinary_Modbus::LoadSpoolRecord(QByteArrayView record) {
  // Short records and type bytes beyond mbtASCII are refused before anything is read. The rest
  // after the head goes to the base packet's loader.
  if (record.size() < kSpoolHead || static_cast<uint8_t>(record[0]) > mbtASCII)
    return false;
  const char *at = record.data();
  ModbusType = static_cast<TModbusType>(TakeSpoolValue<uint8_t>(at));
  Note.Flags = TakeSpoolValue<uint8_t>(at);
  Note.Function = TakeSpoolValue<uint8_t>(at);
  Note.Address = TakeSpoolValue<uint16_t>(at);
  Note.Count = TakeSpoolValue<uint16_t>(at);
  Note.Milliseconds = TakeSpoolValue<float>(at);
  return TVexlinDataBinary::LoadSpoolRecord(record.sliced(kSpoolHead));
}

void PairModbusRow(TVexlinDataObject &row, TModbusPairing &pairing, uint64_t tag) {
  // The class reference is compared exactly, so only rows created as this very kind are paired.
  if (row.ClassType() == ClassOf<TVexlinDataBinary_Modbus>())
    static_cast<TVexlinDataBinary_Modbus &>(row).Pair(pairing, tag);
}

// A sent block becomes a Modbus row only when it passes its check as one whole frame and its unit
// and function can be read. Otherwise it becomes a plain binary row. Either way the row is spTx.
TVexlinDataBinary *NewSentRow(const QByteArray &data, std::optional<TModbusType> modbus,
                              TModbusDirection direction) {
  if (modbus && ModbusFrameFault(data, *modbus).Kind == TModbusFrameFault::None) {
    uint8_t unit = 0;
    uint8_t function = 0;
    if (ModbusUnitAndFunction(data, *modbus, unit, function)) {
      auto *row = new TVexlinDataBinary_Modbus(data, spTx, *modbus);
      row->SetKnownDirection(direction);
      return row;
    }
  }
  return new TVexlinDataBinary(data, spTx);
}
