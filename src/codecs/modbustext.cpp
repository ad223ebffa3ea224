/*
 * Renders a decoded Modbus message as text: a one-line summary and a detail view with one item per
 * line, joined by CR. Labels come through ModbusText with a key and a default text, so a
 * translation can replace them. Values are named by reference number when a start address is
 * known, either from the message or from the request it was paired with, and by index otherwise.
 * Both views end with the answer time and the fault text when present.
 */
#include "codecs/modbustext.h"

#include "base/languagetext.h"
#include "codecs/modbus.h"
#include "codecs/modbusfieldtext.h"
#include "codecs/modbusreference.h"

#include <QStringList>

namespace {

// Values a one-line summary lists before it stops.
constexpr qsizetype kSummaryValues = 8;
// Bits per detail line; the summary shows up to eight times this many, 64.
constexpr qsizetype kBitsPerLine = 8;

QString Text(const char *key, const char *czech) {
  return ModbusText(key, czech);
}

QString Hex(unsigned value, int digits) {
  return ModbusHex(value, digits);
}

// The decimal code zero-padded to two digits, then its hex form in parentheses, then the name. An
// unknown code has an empty name and shows only the numbers.
QString CodeText(uint8_t code, const QString &name) {
  QString text = QStringLiteral("%1 (%2)").arg(code, 2, 10, QLatin1Char('0')).arg(Hex(code, 2));
  return name.isEmpty() ? text : text + u' ' + name;
}

QString FunctionText(const TModbusMessage &m) {
  return CodeText(m.Function, ModbusFunctionName(m.Function));
}

QString ExceptionText(const TModbusMessage &m) {
  return CodeText(m.ExceptionCode, ModbusExceptionName(m.ExceptionCode));
}

// An unknown direction gives empty text, which both callers then leave out.
QString DirectionText(TModbusDirection direction) {
  switch (direction) {
  case TModbusDirection::Request:
    return Text("ModbusRequest", "dotaz");
  case TModbusDirection::Response:
    return Text("ModbusResponse", "odpověď");
  default:
    return {};
  }
}

QString ValueText(uint16_t value) {
  return ModbusValueText(value);
}

QString CoilText(bool on) {
  return on ? Text("ModbusCoilOn", "zapnuto") : Text("ModbusCoilOff", "vypnuto");
}

// The start address the values are counted from: the message's own, else the
// paired request's. A FIFO queue's entries and diagnostic data have none; a
// read/write request's values are written from its write address.
std::optional<uint16_t> StartAddress(const TModbusMessage &m) {
  if (m.Function == MODBUS_INST_Read_FIFO_Queue || m.Function == MODBUS_INST_Diagnostics)
    return std::nullopt;
  if (m.Function == MODBUS_INST_Read_Write_Multiple_Registers &&
      m.Direction == TModbusDirection::Request) {
    // Without a write address field, the values get index names.
    const TModbusField *write = ModbusField(m, TModbusFieldKind::WriteAddress);
    return write ? std::optional<uint16_t>(uint16_t(write->Value)) : std::nullopt;
  }
  // The message's own address takes precedence over the paired request's.
  if (m.Address)
    return m.Address;
  if (m.Request)
    return m.Request->Address;
  return std::nullopt;
}

// A value's name: its reference number when the start is known, else its
// place in the message.
QString ValueName(const TModbusMessage &m, qsizetype index) {
  // With a start of 100 on a holding register reply, index 2 becomes 40103. Without a start or a
  // reference base, it reads [2].
  if (const auto start = StartAddress(m)) {
    if (const auto number = ModbusReferenceNumber(m.Function, *start + int32_t(index)))
      return ModbusReferenceText(m.Function, *number);
  }
  return QStringLiteral("[%1]").arg(index);
}

QString AddressText(const TModbusMessage &m, uint16_t address) {
  return ModbusAddressText(m.Function, address);
}

bool IsReadWrite(const TModbusMessage &m) {
  return m.Function == MODBUS_INST_Read_Write_Multiple_Registers;
}

// Read/Write Multiple Registers has an address and a count for each way.
QString AddressLabel(const TModbusMessage &m) {
  return IsReadWrite(m) ? Text("ModbusReadAddress", "Adresa čtení")
                        : Text("ModbusAddress", "Adresa");
}

QString CountLabel(const TModbusMessage &m) {
  return IsReadWrite(m) ? Text("ModbusReadCount", "Počet čtení") : Text("ModbusCount", "Počet");
}

QString Line(const QString &title, const QString &value) {
  return title + QStringLiteral(": ") + value;
}

// A single write carries one value, which is shown alone rather than as a list.
bool IsSingleWrite(const TModbusMessage &m) {
  return m.Function == MODBUS_INST_Write_Single_Coil ||
         m.Function == MODBUS_INST_Write_Single_Register;
}

// The bytes as they are, for a function that is not decoded field by field
// (and the encapsulated transports other than device identification).
bool ShowsRawData(const TModbusMessage &m) {
  // Exceptions and empty data never show raw bytes.
  if (m.Exception || m.Data.isEmpty())
    return false;
  // Encapsulated transport shows raw bytes unless at least two fields were decoded.
  if (m.Function == MODBUS_INST_Encapsulated_Interface_Transport)
    return m.Fields.size() < 2;
  // Otherwise only a function with no reference base and nothing decoded shows raw bytes.
  return ModbusReferenceBase(m.Function).Short == 0 && m.Fields.isEmpty() && m.Registers.isEmpty();
}

QString BitsText(const QList<bool> &bits, qsizetype from, qsizetype count) {
  QString text;
  // Stops at the end of the bits, so a detail view's last row may hold fewer than eight.
  for (qsizetype i = from; i < from + count && i < bits.size(); ++i) {
    if (!text.isEmpty())
      text += u' ';
    text += bits[i] ? u'1' : u'0';
  }
  return text;
}

QString TimeText(double ms) {
  // One decimal place: 12.345 becomes 12.3.
  return Text("ModbusAnswerTime", "Odpověď za %1 ms").arg(ms, 0, 'f', 1);
}

} // namespace

QString ModbusFunctionName(uint8_t function) {
  // International terms: both shipped languages keep them in English.
  struct TName {
    uint8_t Code;
    const char *Key;
    const char *Name;
  };
  static constexpr TName kNames[] = {
      {MODBUS_INST_Read_Coils, "ModbusFunction01", "Read Coils"},
      {MODBUS_INST_Read_Discrete_Inputs, "ModbusFunction02", "Read Discrete Inputs"},
      {MODBUS_INST_Read_Holding_Registers, "ModbusFunction03", "Read Holding Registers"},
      {MODBUS_INST_Read_Input_Registers, "ModbusFunction04", "Read Input Registers"},
      {MODBUS_INST_Write_Single_Coil, "ModbusFunction05", "Write Single Coil"},
      {MODBUS_INST_Write_Single_Register, "ModbusFunction06", "Write Single Register"},
      {MODBUS_INST_Read_Exception_Status, "ModbusFunction07", "Read Exception Status"},
      {MODBUS_INST_Diagnostics, "ModbusFunction08", "Diagnostics"},
      {MOSBUS_INST_Get_Com_Event_Counter, "ModbusFunction0B", "Get Comm Event Counter"},
      {MODBUS_INST_Get_Com_Event_Log, "ModbusFunction0C", "Get Comm Event Log"},
      {MODBUS_INST_Write_Multiple_Coils, "ModbusFunction0F", "Write Multiple Coils"},
      {MODBUS_INST_Write_Multiple_Registers, "ModbusFunction10", "Write Multiple Registers"},
      {MODBUS_INST_Report_Slave_ID, "ModbusFunction11", "Report Slave ID"},
      {MODBUS_INST_Read_File_Record, "ModbusFunction14", "Read File Record"},
      {MODBUS_INST_Write_File_Record, "ModbusFunction15", "Write File Record"},
      {MODBUS_INST_Mask_Write_Register, "ModbusFunction16", "Mask Write Register"},
      {MODBUS_INST_Read_Write_Multiple_Registers, "ModbusFunction17",
       "Read/Write Multiple Registers"},
      {MODBUS_INST_Read_FIFO_Queue, "ModbusFunction18", "Read FIFO Queue"},
      {MODBUS_INST_Encapsulated_Interface_Transport, "ModbusFunction2B",
       "Encapsulated Interface Transport"},
  };
  // A linear search over a short table; a code not listed gives an empty name, which CodeText then
  // omits.
  for (const TName &name : kNames)
    if (name.Code == function)
      return Text(name.Key, name.Name);
  return {};
}

QString ModbusExceptionName(uint8_t code) {
  struct TName {
    uint8_t Code;
    const char *Key;
    const char *Name;
  };
  static constexpr TName kNames[] = {
      {MODBUS_ACK_Illegal_Function, "ModbusException01", "Illegal Function"},
      {MODBUS_ACK_Illegal_Data_Address, "ModbusException02", "Illegal Data Address"},
      {MODBUS_ACK_Illegal_Data_Value, "ModbusException03", "Illegal Data Value"},
      {MODBUS_ACK_Slave_Device_Failure, "ModbusException04", "Slave Device Failure"},
      {MODBUS_ACK_Acknowlidge, "ModbusException05", "Acknowledge"},
      {MODBUS_ACK_Device_Bussy, "ModbusException06", "Slave Device Busy"},
      {MODBUS_ACK_Memory_Parity_Error, "ModbusException08", "Memory Parity Error"},
      {MODBUS_ACK_Gateway_Path_Unavailable, "ModbusException0A", "Gateway Path Unavailable"},
      {MODBUS_ACK_Gateway_Target_Device_Failed_To_Respond, "ModbusException0B",
       "Gateway Target Device Failed to Respond"},
  };
  for (const TName &name : kNames)
    if (name.Code == code)
      return Text(name.Key, name.Name);
  return {};
}

// Empty for None, so callers add the text only when it is non-empty.
QString ModbusFaultText(const TModbusMessage &m) {
  switch (m.Fault) {
  case TModbusFault::None:
    return {};
  case TModbusFault::NoFunction:
    // Each fault fills Actual and Expected in its own sense. The argument order follows each
    // text's placeholders, which is why ByteCount and ObjectLength pass Expected first.
    return Text("ModbusFaultNoFunction", "Zpráva bez kódu funkce: %1 B").arg(m.Actual);
  case TModbusFault::Short:
    return Text("ModbusFaultShort", "Krátká zpráva: %1 B dat, očekáváno %2 B")
        .arg(m.Actual)
        .arg(m.Expected);
  case TModbusFault::Long:
    return Text("ModbusFaultLong", "Za koncem zprávy přebývá %1 B").arg(m.Actual);
  case TModbusFault::ByteCount:
    return Text("ModbusFaultByteCount", "Počet bajtů je %1, zpráva jich nese %2")
        .arg(m.Expected)
        .arg(m.Actual);
  case TModbusFault::ByteCountOfCount:
    return Text("ModbusFaultByteCountOfCount", "Počet bajtů je %1, počtu odpovídá %2")
        .arg(m.Actual)
        .arg(m.Expected);
  case TModbusFault::CountRange:
    return Text("ModbusFaultCountRange", "Počet %1 je mimo rozsah 1–%2")
        .arg(m.Actual)
        .arg(m.Expected);
  case TModbusFault::CoilValue:
    return Text("ModbusFaultCoilValue", "Hodnota cívky %1, očekáváno 0xFF00 nebo 0x0000")
        .arg(Hex(unsigned(m.Actual), 4));
  case TModbusFault::OddByteCount:
    return Text("ModbusFaultOddByteCount", "Lichý počet bajtů registrů: %1").arg(m.Actual);
  case TModbusFault::ByteCountSmall:
    return Text("ModbusFaultByteCountSmall", "Počet bajtů je %1, nejméně %2")
        .arg(m.Actual)
        .arg(m.Expected);
  case TModbusFault::ReferenceType:
    return Text("ModbusFaultReferenceType", "Typ reference %1, očekáváno %2")
        .arg(m.Actual)
        .arg(m.Expected);
  case TModbusFault::ObjectLength:
    return Text("ModbusFaultObjectLength", "Objekt má délku %1 B, zpráva nese %2 B")
        .arg(m.Expected)
        .arg(m.Actual);
  }
  return {};
}

// Builds comma-separated parts in a fixed order: unit, function with direction, exception,
// address, count, fields, values, time and fault.
QString ModbusSummaryText(const TModbusMessage &m) {
  QStringList parts;
  parts << Line(Text("ModbusUnit", "Jednotka"), QString::number(m.Unit));
  // A message with no function code has nothing to show beyond its unit and its fault.
  if (m.Fault == TModbusFault::NoFunction)
    return parts.join(QStringLiteral(", ")) + QStringLiteral(", ") + ModbusFaultText(m);
  QString function = FunctionText(m);
  const QString direction = DirectionText(m.Direction);
  if (!direction.isEmpty())
    function += QStringLiteral(" (") + direction + u')';
  parts << function;
  if (m.Exception)
    parts << Line(Text("ModbusException", "Výjimka"), ExceptionText(m));
  if (m.Address)
    parts << Line(AddressLabel(m), ModbusAddressSummary(m.Function, *m.Address));
  if (m.Count)
    parts << Line(CountLabel(m), QString::number(*m.Count));
  qsizetype fields = 0;
  // Fields with an empty summary are skipped and not counted. The ninth shown field is replaced by
  // an ellipsis, and the rest are dropped.
  for (const TModbusField &field : m.Fields) {
    const QString value = ModbusFieldSummary(m, field);
    if (value.isEmpty())
      continue;
    if (++fields > kSummaryValues) {
      parts << QStringLiteral("…");
      break;
    }
    parts << Line(ModbusFieldLabel(field), value);
  }
  // Shows the coil state when Bits were decoded, otherwise the register value.
  if (IsSingleWrite(m) && !m.Registers.isEmpty()) {
    parts << Line(Text("ModbusValue", "Hodnota"),
                  m.Bits.isEmpty() ? ValueText(m.Registers.front()) : CoilText(m.Bits.front()));
  } else if (!m.Bits.isEmpty() || !m.Registers.isEmpty()) {
    // Bits go into one space-separated string of up to 64, and registers up to 8 numbers. For
    // example, 20 registers show 8 numbers and then an ellipsis.
    const qsizetype total = m.Bits.isEmpty() ? m.Registers.size() : m.Bits.size();
    const qsizetype shown = m.Bits.isEmpty() ? kSummaryValues : kSummaryValues * kBitsPerLine;
    QStringList values;
    if (!m.Bits.isEmpty())
      values << BitsText(m.Bits, 0, shown);
    for (qsizetype i = 0; i < m.Registers.size() && i < shown; ++i)
      values << QString::number(m.Registers[i]);
    if (total > shown)
      values << QStringLiteral("…");
    parts << Line(Text("ModbusValues", "Hodnoty"), values.join(QStringLiteral(", ")));
  }
  // Milliseconds is set only when both times were known and in order, so such a paired answer may
  // show no time here.
  if (m.Request && m.Request->Milliseconds)
    parts << TimeText(*m.Request->Milliseconds);
  const QString fault = ModbusFaultText(m);
  if (!fault.isEmpty())
    parts << fault;
  return parts.join(QStringLiteral(", "));
}

// Uses the summary's order, but with one item per line, every field and value, and the paired
// request's address and count.
QString ModbusDetailText(const TModbusMessage &m) {
  QStringList lines;
  lines << Line(Text("ModbusUnit", "Jednotka"), QString::number(m.Unit));
  // The function line is left out when the message has no function code.
  if (m.Fault != TModbusFault::NoFunction) {
    QString function = FunctionText(m);
    const QString direction = DirectionText(m.Direction);
    if (!direction.isEmpty())
      function += QStringLiteral(", ") + direction;
    lines << Line(Text("ModbusFunction", "Funkce"), function);
  }
  if (m.Exception)
    lines << Line(Text("ModbusException", "Výjimka"), ExceptionText(m));
  if (m.Address)
    lines << Line(AddressLabel(m), AddressText(m, *m.Address));
  if (m.Count)
    lines << Line(CountLabel(m), QString::number(*m.Count));
  // The request's address and count appear only when the message does not carry its own.
  if (m.Request && m.Request->Address && !m.Address)
    lines << Line(Text("ModbusRequestAddress", "Adresa v dotazu"),
                  AddressText(m, *m.Request->Address));
  if (m.Request && m.Request->Count && !m.Count)
    lines << Line(Text("ModbusRequestCount", "Počet v dotazu"), QString::number(*m.Request->Count));
  // The fields come in the message's order: a read/write request's byte count
  // follows its write address and count, every other one leads.
  QStringList fields;
  for (const TModbusField &field : m.Fields)
    fields << Line(ModbusFieldLabel(field), ModbusFieldValue(m, field));
  if (IsReadWrite(m))
    lines << fields;
  if (m.ByteCount)
    lines << Line(Text("ModbusByteCount", "Počet bajtů"), QString::number(*m.ByteCount));
  if (!IsReadWrite(m))
    lines << fields;
  // The detail adds the register's hex form to a coil state, so the raw word shows beside its
  // reading.
  if (IsSingleWrite(m) && !m.Registers.isEmpty()) {
    const QString value = m.Bits.isEmpty() ? ValueText(m.Registers.front())
                                           : CoilText(m.Bits.front()) + QStringLiteral(" (") +
                                                 Hex(m.Registers.front(), 4) + u')';
    lines << Line(Text("ModbusValue", "Hodnota"), value);
  } else if (!m.Bits.isEmpty()) {
    lines << Text("ModbusValues", "Hodnoty") + u':';
    // Rows of eight bits, each named by its first bit: with coil start 0, the rows are 00001,
    // 00009 and 00017.
    for (qsizetype i = 0; i < m.Bits.size(); i += kBitsPerLine)
      lines << Line(ValueName(m, i), BitsText(m.Bits, i, kBitsPerLine));
  } else if (!m.Registers.isEmpty()) {
    lines << Text("ModbusValues", "Hodnoty") + u':';
    for (qsizetype i = 0; i < m.Registers.size(); ++i)
      lines << Line(ValueName(m, i), ValueText(m.Registers[i]));
  } else if (ShowsRawData(m)) {
    // Uppercase hex bytes separated by spaces.
    lines << Line(Text("ModbusData", "Data"), QString::fromLatin1(m.Data.toHex(' ').toUpper()));
  }
  if (m.Request && m.Request->Milliseconds)
    lines << TimeText(*m.Request->Milliseconds);
  // A time that is not precise (a loaded log's whole seconds) is none.
  if (m.Request && !m.Request->Milliseconds)
    lines << Text("ModbusAnswerTimeUnknown", "Čas odpovědi neznámý");
  const QString fault = ModbusFaultText(m);
  if (!fault.isEmpty())
    lines << Text("ModbusFaultTitle", "Chyba zprávy") + QStringLiteral(":\r") + fault;
  return lines.join(u'\r');
}
