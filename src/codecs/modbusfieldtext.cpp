/*
 * Turns the named fields of a decoded Modbus message into text. Each field kind is looked up in
 * the kFields table, which gives a language key, a Czech default and a style, and the style
 * decides how the value is printed. ModbusFieldLabel builds the label and ModbusFieldValue the
 * full value. ModbusFieldSummary builds a shorter value for one line and drops plain byte fields.
 * Device identification objects take their standard name as the label when they have one, and
 * their strings are quoted when every byte is printable.
 */
#include "codecs/modbusfieldtext.h"

#include "base/languagetext.h"
#include "codecs/modbusreference.h"

#include <QStringList>

namespace {

using enum TModbusFieldKind;

// The MEI type that ModbusFieldValue prints with the name Read Device Identification.
constexpr uint8_t kReadDeviceId = 0x0E;
// A run indicator of 0xFF reads as on and 0 as off; any other value is printed as bare hex.
constexpr uint8_t kRunOn = 0xFF;

// How a field's value reads.
enum class TStyle : uint8_t { Decimal, Byte, Word, Bytes, Address, SubFunction, Object, Run, Mei };

// One row of kFields: Key is passed to LanguageText, Czech is the default text for that key, and
// Style chooses the branch in ModbusFieldValue.
struct TFieldText {
  TModbusFieldKind Kind;
  const char *Key;
  const char *Czech;
  TStyle Style;
};

// Holds one row for each of the 28 field kinds. A new kind needs a row here, or FieldText falls
// back to the OutputData row and the field shows the wrong label and style.
constexpr TFieldText kFields[] = {
    {OutputData, "ModbusOutputData", "Stav výjimek", TStyle::Byte},
    {SubFunction, "ModbusSubFunction", "Podfunkce", TStyle::SubFunction},
    {Status, "ModbusStatus", "Stav", TStyle::Word},
    {EventCount, "ModbusEventCount", "Počet událostí", TStyle::Decimal},
    {MessageCount, "ModbusMessageCount", "Počet zpráv", TStyle::Decimal},
    {Events, "ModbusEvents", "Události", TStyle::Bytes},
    {ServerId, "ModbusServerId", "ID serveru", TStyle::Bytes},
    {RunIndicator, "ModbusRunIndicator", "Běh", TStyle::Run},
    {AdditionalData, "ModbusAdditionalData", "Další data", TStyle::Bytes},
    {ReferenceType, "ModbusReferenceType", "Typ reference", TStyle::Decimal},
    {FileNumber, "ModbusFileNumber", "Číslo souboru", TStyle::Decimal},
    {RecordNumber, "ModbusRecordNumber", "Číslo záznamu", TStyle::Decimal},
    {RecordLength, "ModbusRecordLength", "Délka záznamu (registry)", TStyle::Decimal},
    {RecordData, "ModbusRecordData", "Data záznamu", TStyle::Bytes},
    {ResponseLength, "ModbusResponseLength", "Délka dílčí odpovědi", TStyle::Decimal},
    {AndMask, "ModbusAndMask", "Maska AND", TStyle::Word},
    {OrMask, "ModbusOrMask", "Maska OR", TStyle::Word},
    {WriteAddress, "ModbusWriteAddress", "Adresa zápisu", TStyle::Address},
    {WriteCount, "ModbusWriteCount", "Počet zápisu", TStyle::Decimal},
    {FifoCount, "ModbusFifoCount", "Počet ve frontě FIFO", TStyle::Decimal},
    {MeiType, "ModbusMeiType", "Typ MEI", TStyle::Mei},
    {DeviceIdCode, "ModbusDeviceIdCode", "Kód čtení identifikace", TStyle::Byte},
    {ObjectId, "ModbusObjectId", "ID objektu", TStyle::Object},
    {ConformityLevel, "ModbusConformityLevel", "Úroveň shody", TStyle::Byte},
    {MoreFollows, "ModbusMoreFollows", "Následuje další", TStyle::Byte},
    {NextObjectId, "ModbusNextObjectId", "ID dalšího objektu", TStyle::Object},
    {ObjectCount, "ModbusObjectCount", "Počet objektů", TStyle::Decimal},
    {ObjectValue, "ModbusObjectValue", "Objekt", TStyle::Object},
};

// Scans kFields in a straight line; returns the first row when the kind is missing, so it never
// fails.
const TFieldText &FieldText(TModbusFieldKind kind) {
  for (const TFieldText &text : kFields)
    if (text.Kind == kind)
      return text;
  return kFields[0];
}

// Prints bytes {0x0A, 0xFF} as "0A FF"; empty bytes give an empty string.
QString BytesText(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Id 1 gives "0x01 ProductCode"; id 0x80 has no standard name and gives just "0x80".
QString ObjectText(uint8_t id) {
  const QString name = ModbusDeviceObjectName(id);
  const QString hex = ModbusHex(id, 2);
  return name.isEmpty() ? hex : hex + u' ' + name;
}

// Device strings are ASCII; anything else shows as its bytes.
QString StringText(const QByteArray &bytes) {
  // Rejects bytes below 0x20 and above 0x7E whether char is signed or not, because high bytes are
  // either negative or above 0x7E. Empty bytes print as a pair of quotes.
  for (const char c : bytes)
    if (c < 0x20 || c > 0x7E)
      return BytesText(bytes);
  return u'"' + QString::fromLatin1(bytes) + u'"';
}

} // namespace

QString ModbusText(const char *key, const char *czech) {
  return LanguageText(QLatin1String(key), QString::fromUtf8(czech));
}

// rightJustified pads but never truncates, so ModbusHex(0x123, 2) gives "0x123".
QString ModbusHex(unsigned value, int digits) {
  return QStringLiteral("0x") +
         QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString ModbusValueText(uint16_t value) {
  return QStringLiteral("%1 (%2)").arg(value).arg(ModbusHex(value, 4));
}

QString ModbusAddressText(uint8_t function, uint16_t address) {
  QString text = QStringLiteral("%1 (%2)").arg(address).arg(ModbusHex(address, 4));
  // The reference number is appended only when ModbusReferenceNumber returns one for this function
  // and address.
  if (const auto number = ModbusReferenceNumber(function, address))
    text += QStringLiteral(", ") + ModbusReferenceText(function, *number);
  return text;
}

// Like ModbusAddressText but without the hex form, so the one-line summary stays short.
QString ModbusAddressSummary(uint8_t function, uint16_t address) {
  const auto number = ModbusReferenceNumber(function, address);
  if (!number)
    return QString::number(address);
  return QStringLiteral("%1 (%2)").arg(address).arg(ModbusReferenceText(function, *number));
}

QString ModbusDiagnosticName(uint16_t code) {
  // The standard's names, kept in English as the function names are.
  struct TName {
    uint16_t Code;
    const char *Name;
  };
  static constexpr TName kNames[] = {
      {0x00, "Return Query Data"},
      {0x01, "Restart Communications Option"},
      {0x02, "Return Diagnostic Register"},
      {0x03, "Change ASCII Input Delimiter"},
      {0x04, "Force Listen Only Mode"},
      {0x0A, "Clear Counters and Diagnostic Register"},
      {0x0B, "Return Bus Message Count"},
      {0x0C, "Return Bus Communication Error Count"},
      {0x0D, "Return Bus Exception Error Count"},
      {0x0E, "Return Server Message Count"},
      {0x0F, "Return Server No Response Count"},
      {0x10, "Return Server NAK Count"},
      {0x11, "Return Server Busy Count"},
      {0x12, "Return Bus Character Overrun Count"},
      {0x14, "Clear Overrun Counter and Flag"},
  };
  // Codes missing from kNames, for example 0x05, give an empty string, and ModbusFieldValue then
  // prints the number alone.
  for (const TName &name : kNames)
    if (name.Code == code)
      return QString::fromLatin1(name.Name);
  return {};
}

QString ModbusDeviceObjectName(uint8_t id) {
  static constexpr const char *kNames[] = {
      "VendorName",  "ProductCode", "MajorMinorRevision", "VendorUrl",
      "ProductName", "ModelName",   "UserApplicationName"};
  // Only ids 0 through 6 have names; id 7 and above return an empty string.
  return id < std::size(kNames) ? QString::fromLatin1(kNames[id]) : QString();
}

QString ModbusFieldLabel(const TModbusField &field) {
  // A named object is labelled with its standard name alone. An unnamed one, such as id 0x80, gets
  // the language's object label followed by " 0x80".
  if (field.Kind == ObjectValue) {
    const QString name = ModbusDeviceObjectName(uint8_t(field.Value));
    if (!name.isEmpty())
      return name;
  }
  const TFieldText &text = FieldText(field.Kind);
  QString label = ModbusText(text.Key, text.Czech);
  if (field.Kind == ObjectValue)
    label += u' ' + ModbusHex(field.Value, 2);
  return label;
}

QString ModbusFieldValue(const TModbusMessage &message, const TModbusField &field) {
  // ObjectValue is handled before the switch, so the Object style only applies to ObjectId and
  // NextObjectId.
  if (field.Kind == ObjectValue)
    return StringText(field.Bytes);
  switch (FieldText(field.Kind).Style) {
  case TStyle::Decimal:
    return QString::number(field.Value);
  case TStyle::Byte:
    return ModbusHex(field.Value, 2);
  case TStyle::Word:
    return ModbusHex(field.Value, 4);
  case TStyle::Bytes:
    return BytesText(field.Bytes);
  case TStyle::Address:
    return ModbusAddressText(message.Function, uint16_t(field.Value));
  case TStyle::SubFunction: {
    const QString name = ModbusDiagnosticName(uint16_t(field.Value));
    // Sub-function 10 reads "10 (0x000A) Clear Counters and Diagnostic Register".
    const QString code = QStringLiteral("%1 (%2)").arg(field.Value).arg(ModbusHex(field.Value, 4));
    return name.isEmpty() ? code : code + u' ' + name;
  }
  case TStyle::Object:
    return ObjectText(uint8_t(field.Value));
  case TStyle::Run:
    if (field.Value == kRunOn)
      return ModbusText("ModbusCoilOn", "zapnuto") + QStringLiteral(" (0xFF)");
    if (field.Value == 0)
      return ModbusText("ModbusCoilOff", "vypnuto") + QStringLiteral(" (0x00)");
    return ModbusHex(field.Value, 2);
  case TStyle::Mei:
    return field.Value == kReadDeviceId
               ? ModbusHex(field.Value, 2) + QStringLiteral(" Read Device Identification")
               : ModbusHex(field.Value, 2);
  }
  return {};
}

QString ModbusFieldSummary(const TModbusMessage &message, const TModbusField &field) {
  // Byte fields such as events, record data and server ids are left out of the summary entirely.
  if (field.Kind != ObjectValue && FieldText(field.Kind).Style == TStyle::Bytes)
    return {};
  // WriteAddress uses the short address form, "49 (40050)", rather than the full one with hex.
  if (field.Kind == WriteAddress)
    return ModbusAddressSummary(message.Function, uint16_t(field.Value));
  return ModbusFieldValue(message, field);
}
