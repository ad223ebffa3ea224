/*
 * Checks a Modbus message decoder, its summary, detail and fault texts, and its mapping between
 * protocol addresses and reference numbers. Each decoded message is flattened into one compact
 * line, so a table row can state its whole result. Decoding takes the bytes (unit, function,
 * data), a direction hint and, optionally, the request an answer belongs to. The request supplies
 * the count that trims padding bits and the address from which values are numbered. Randomized
 * rounds then check that decoding any bytes stays within bounds and always yields some text.
 */
#include "base/languagetext.h"
#include "codecs/modbus.h"
#include "codecs/modbusdecode.h"
#include "codecs/modbusreference.h"
#include "codecs/modbustext.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using enum TModbusDirection;

// Lets each case give its message as hex text, one byte per two digits.
QByteArray Hex(const char *hex) {
  return QByteArray::fromHex(hex);
}

// Gives each fault the lowercase word the expected strings use; the trailing "?" is reached only
// for a value outside the listed enumerators.
const char *FaultName(TModbusFault fault) {
  switch (fault) {
  case TModbusFault::None:
    return "none";
  case TModbusFault::NoFunction:
    return "nofunction";
  case TModbusFault::Short:
    return "short";
  case TModbusFault::Long:
    return "long";
  case TModbusFault::ByteCount:
    return "bytecount";
  case TModbusFault::ByteCountOfCount:
    return "bytecountofcount";
  case TModbusFault::CountRange:
    return "countrange";
  case TModbusFault::CoilValue:
    return "coilvalue";
  case TModbusFault::OddByteCount:
    return "oddbytecount";
  case TModbusFault::ByteCountSmall:
    return "bytecountsmall";
  case TModbusFault::ReferenceType:
    return "referencetype";
  case TModbusFault::ObjectLength:
    return "objectlength";
  }
  // Only reached when the fault holds a value the switch does not name.
  return "?";
}

// A named field in a table's words: "sub=1", "data=0D FE", "o0=Pelmar".
QString FieldText(const TModbusField &field) {
  using enum TModbusFieldKind;
  // Built once. ObjectValue is absent because it is formatted separately below, and any other kind
  // missing from the table prints as "?".
  static const QHash<TModbusFieldKind, const char *> names = {
      {OutputData, "out"},    {SubFunction, "sub"},   {Status, "st"},
      {EventCount, "ev"},     {MessageCount, "msg"},  {Events, "evs"},
      {ServerId, "sid"},      {RunIndicator, "run"},  {AdditionalData, "add"},
      {ReferenceType, "ref"}, {FileNumber, "file"},   {RecordNumber, "rec"},
      {RecordLength, "len"},  {RecordData, "data"},   {ResponseLength, "rlen"},
      {AndMask, "and"},       {OrMask, "or"},         {WriteAddress, "wa"},
      {WriteCount, "wc"},     {FifoCount, "fifo"},    {MeiType, "mei"},
      {DeviceIdCode, "code"}, {ObjectId, "obj"},      {ConformityLevel, "conf"},
      {MoreFollows, "more"},  {NextObjectId, "next"}, {ObjectCount, "n"},
  };
  // Device identification objects print as o<id>=<text>, with Value holding the object id and
  // Bytes the contents read as Latin-1, e.g. o0=Pelmar.
  if (field.Kind == ObjectValue)
    return QStringLiteral("o%1=%2").arg(field.Value).arg(QString::fromLatin1(field.Bytes));
  const QString name = QString::fromLatin1(names.value(field.Kind, "?"));
  // These kinds carry raw bytes, shown as space-separated uppercase hex such as "data=0D FE";
  // every other kind prints its numeric Value.
  if (field.Kind == Events || field.Kind == ServerId || field.Kind == AdditionalData ||
      field.Kind == RecordData)
    return name + u'=' + QString::fromLatin1(field.Bytes.toHex(' ').toUpper());
  return name + u'=' + QString::number(field.Value);
}

// Every decoded field in one line, so a table states a whole message.
std::string Fields(const TModbusMessage &m) {
  // The order is fixed: unit and function, direction, exception, the optional address, count and
  // byte count, registers, bits, named fields in decoded order, and finally the fault as "name
  // actual/expected".
  QStringList parts;
  parts << QStringLiteral("u%1 f%2").arg(m.Unit).arg(m.Function);
  // Unknown prints "?"; the decoder leaves it there when the bytes fit a request and a response
  // alike, as with an echoed single write.
  parts << (m.Direction == Request ? "req" : m.Direction == Response ? "resp" : "?");
  if (m.Exception)
    parts << QStringLiteral("exc%1").arg(m.ExceptionCode);
  // These are optional, so a present zero prints as "a0" while an absent value prints nothing.
  if (m.Address)
    parts << QStringLiteral("a%1").arg(*m.Address);
  if (m.Count)
    parts << QStringLiteral("c%1").arg(*m.Count);
  if (m.ByteCount)
    parts << QStringLiteral("bc%1").arg(*m.ByteCount);
  if (!m.Registers.isEmpty()) {
    QStringList values;
    // Register values print in decimal, comma-separated.
    for (const uint16_t v : m.Registers)
      values << QString::number(v);
    parts << "r" + values.join(',');
  }
  if (!m.Bits.isEmpty()) {
    QString bits;
    // Bits print in decoded order, lowest bit of each byte first: 0xCD (11001101) gives 10110011.
    for (const bool b : m.Bits)
      bits += b ? '1' : '0';
    parts << "b" + bits;
  }
  for (const TModbusField &field : m.Fields)
    parts << FieldText(field);
  // For example, a request cut to three of four data bytes ends in "short 3/4".
  if (m.Fault != TModbusFault::None)
    parts << QStringLiteral("%1 %2/%3").arg(FaultName(m.Fault)).arg(m.Actual).arg(m.Expected);
  return parts.join(' ').toStdString();
}

// Each row decodes its bytes with the given direction hint and compares the flattened result, the
// raw data and the fault text.
TEST(ModbusDecode, EveryFunctionBothWaysExceptionsAndMalformedMessages) {
  struct Case {
    const char *hex;
    TModbusDirection direction;
    const char *fields;
  };
  // Worked row: "110103cd6b05" read as a request gives unit 0x11=17, function 1, address
  // 0x03CD=973 and count 0x6B05=27397, which is above 2000 and so faults countrange. Read as a
  // response, the same bytes give byte count 3 followed by 24 bits. Exceptions set bit 0x80 of the
  // function, and the decoder reports the plain function number, e.g. 0x83 gives f3 with exc2.
  const Case cases[] = {
      // The eight functions, the direction told from the bytes.
      {"110100130025", Unknown, "u17 f1 req a19 c37"},
      {"110102cd6b", Unknown, "u17 f1 resp bc2 b1011001111010110"},
      // Four data bytes read either way: a request unless said otherwise.
      {"110103cd6b05", Unknown, "u17 f1 req a973 c27397 countrange 27397/2000"},
      {"110103cd6b05", Response, "u17 f1 resp bc3 b101100111101011010100000"},
      {"110200c40016", Unknown, "u17 f2 req a196 c22"},
      {"11020201ff", Unknown, "u17 f2 resp bc2 b1000000011111111"},
      {"1103006b0003", Unknown, "u17 f3 req a107 c3"},
      {"110306022b00000064", Unknown, "u17 f3 resp bc6 r555,0,100"},
      {"110400080001", Unknown, "u17 f4 req a8 c1"},
      {"11040200ff", Unknown, "u17 f4 resp bc2 r255"},
      {"110500acff00", Unknown, "u17 f5 ? a172 r65280 b1"},
      {"110500ac0000", Response, "u17 f5 resp a172 r0 b0"},
      {"110600010003", Unknown, "u17 f6 ? a1 r3"},
      {"110f0013000a02cd01", Unknown, "u17 f15 req a19 c10 bc2 b1011001110"},
      {"110f0013000a", Unknown, "u17 f15 resp a19 c10"},
      {"11100001000204000a0102", Unknown, "u17 f16 req a1 c2 bc4 r10,258"},
      {"111000010002", Unknown, "u17 f16 resp a1 c2"},
      {"010303000100", Unknown, "u1 f3 req a768 c256 countrange 256/125"},
      {"010303000100", Response, "u1 f3 resp bc3 r1 oddbytecount 3/0"},
      {"010102ff01", Request, "u1 f1 req a767 short 3/4"},
      // Exceptions, whatever direction was assumed.
      {"118302", Request, "u17 f3 resp exc2"},
      {"118f04", Unknown, "u17 f15 resp exc4"},
      {"1183", Unknown, "u17 f3 resp exc0 short 0/1"},
      {"11830203", Unknown, "u17 f3 resp exc2 long 1/0"},
      // Short, long and self-contradicting messages.
      {"", Unknown, "u0 f0 ? nofunction 0/2"},
      {"11", Response, "u17 f0 resp nofunction 1/2"},
      {"11030000", Request, "u17 f3 req a0 short 2/4"},
      {"110300000001ff", Request, "u17 f3 req a0 c1 long 1/0"},
      {"110300000000", Request, "u17 f3 req a0 c0 countrange 0/125"},
      {"110107d0", Request, "u17 f1 req a2000 short 2/4"},
      {"1101", Response, "u17 f1 resp short 0/1"},
      {"1103060001", Response, "u17 f3 resp bc6 r1 bytecount 2/6"},
      {"1103020001ffff", Response, "u17 f3 resp bc2 r1 long 2/0"},
      {"110500ac1234", Unknown, "u17 f5 ? a172 r4660 b0 coilvalue 4660/0"},
      {"110600", Unknown, "u17 f6 ? short 1/4"},
      {"110f00", Request, "u17 f15 req short 1/5"},
      {"110f0013000a01cd", Unknown, "u17 f15 req a19 c10 bc1 b10110011 bytecountofcount 1/2"},
      {"11100001000204000a", Unknown, "u17 f16 req a1 c2 bc4 r10 bytecount 2/4"},
      {"11100001008000", Unknown, "u17 f16 req a1 c128 bc0 bytecountofcount 0/256"},
      {"11100000000000", Unknown, "u17 f16 req a0 c0 bc0 countrange 0/123"},
      // The functions of named fields: requests, responses and their faults.
      {"1107", Unknown, "u17 f7 req"},
      {"11076d", Unknown, "u17 f7 resp out=109"},
      {"1107", Response, "u17 f7 resp short 0/1"},
      {"11076d00", Unknown, "u17 f7 resp out=109 long 1/0"},
      {"110800000102", Unknown, "u17 f8 ? r258 sub=0"},
      {"1108000001020304", Unknown, "u17 f8 ? r258,772 sub=0"},
      {"1108000a0000", Request, "u17 f8 req r0 sub=10"},
      {"110800", Unknown, "u17 f8 ? short 1/4"},
      {"1108000a000000", Unknown, "u17 f8 ? r0 sub=10 long 1/0"},
      {"110b", Unknown, "u17 f11 req"},
      {"110bffff0108", Unknown, "u17 f11 resp st=65535 ev=264"},
      {"110b0000", Unknown, "u17 f11 resp st=0 short 2/4"},
      {"110b00", Request, "u17 f11 req long 1/0"},
      {"110c", Unknown, "u17 f12 req"},
      {"110c080000010801212000", Unknown, "u17 f12 resp bc8 st=0 ev=264 msg=289 evs=20 00"},
      {"110c0800000108012120", Unknown,
       "u17 f12 resp bc8 st=0 ev=264 msg=289 evs=20 bytecount 7/8"},
      {"110c020000", Unknown, "u17 f12 resp bc2 st=0 bytecountsmall 2/6"},
      {"110c", Response, "u17 f12 resp short 0/7"},
      {"1111", Unknown, "u17 f17 req"},
      {"111104abff504c", Unknown, "u17 f17 resp bc4 sid=AB run=255 add=50 4C"},
      {"111101ab", Unknown, "u17 f17 resp bc1 sid=AB bytecountsmall 1/2"},
      {"111104abff504c00", Unknown, "u17 f17 resp bc4 sid=AB run=255 add=50 4C long 1/0"},
      {"11140e0600040001000206000300090002", Unknown,
       "u17 f20 req bc14 ref=6 file=4 rec=1 len=2 ref=6 file=3 rec=9 len=2"},
      {"11140c05060dfe0020050633cd0040", Unknown,
       "u17 f20 resp bc12 rlen=5 ref=6 data=0D FE 00 20 rlen=5 ref=6 data=33 CD 00 40"},
      {"11140707000400010002", Unknown,
       "u17 f20 req bc7 ref=7 file=4 rec=1 len=2 referencetype 7/6"},
      {"111406060004000100", Unknown, "u17 f20 req bc6 bytecountsmall 6/7"},
      {"111406070600040001", Request, "u17 f20 req bc6 bytecountsmall 6/7"},
      {"111406070600040001", Unknown,
       "u17 f20 resp bc6 rlen=7 ref=6 data=00 04 00 01 bytecount 5/7"},
      {"11140e060004000100020600030009", Unknown,
       "u17 f20 req bc14 ref=6 file=4 rec=1 len=2 bytecount 12/14"},
      {"11150d06000400070003"
       "06af04be100d",
       Unknown, "u17 f21 ? bc13 ref=6 file=4 rec=7 len=3 data=06 AF 04 BE 10 0D"},
      {"11150b06000400070003"
       "06af04be",
       Unknown, "u17 f21 ? bc11 ref=6 file=4 rec=7 len=3 data=06 AF 04 BE short 4/6"},
      {"1116000400f20025", Unknown, "u17 f22 ? a4 and=242 or=37"},
      {"1116000400f2", Unknown, "u17 f22 ? a4 and=242 short 4/6"},
      {"1116000400f2002500", Response, "u17 f22 resp a4 and=242 or=37 long 1/0"},
      {"111700030006000e00030600ff00ff00ff", Unknown,
       "u17 f23 req a3 c6 bc6 r255,255,255 wa=14 wc=3"},
      {"11170c00fe0acd00010003000d00ff", Unknown, "u17 f23 resp bc12 r254,2765,1,3,13,255"},
      {"111700030006000e00030400ff00ff", Unknown,
       "u17 f23 req a3 c6 bc4 r255,255 wa=14 wc=3 bytecountofcount 4/6"},
      {"11170003000600", Unknown, "u17 f23 req a3 c6 short 5/9"},
      {"11170003007e000e00010200ff", Unknown,
       "u17 f23 req a3 c126 bc2 r255 wa=14 wc=1 countrange 126/125"},
      {"1117000300010000000000", Unknown, "u17 f23 req a3 c1 bc0 wa=0 wc=0 countrange 0/121"},
      {"11170500fe0acd", Response, "u17 f23 resp bc5 r254,2765 bytecount 4/5"},
      {"111804de", Unknown, "u17 f24 req a1246"},
      {"11180006000201b81284", Unknown, "u17 f24 resp bc6 r440,4740 fifo=2"},
      {"11180004000201b8", Unknown, "u17 f24 resp bc4 r440 fifo=2 bytecountofcount 4/6"},
      {"11180006000201b8", Unknown, "u17 f24 resp bc6 r440 fifo=2 bytecount 4/6"},
      {"1118000600", Unknown, "u17 f24 resp short 3/4"},
      {"111804", Request, "u17 f24 req short 1/2"},
      {"112b0e0100", Unknown, "u17 f43 req mei=14 code=1 obj=0"},
      {"112b0e0101000003000650656c6d617201023031020431"
       "2e3030",
       Unknown, "u17 f43 resp mei=14 code=1 conf=1 more=0 next=0 n=3 o0=Pelmar o1=01 o2=1.00"},
      {"112b0e0101000001000a50656c", Unknown,
       "u17 f43 resp mei=14 code=1 conf=1 more=0 next=0 n=1 o0=Pel objectlength 3/10"},
      {"112b0e010100000200015001", Unknown,
       "u17 f43 resp mei=14 code=1 conf=1 more=0 next=0 n=2 o0=P short 10/11"},
      {"112b0e0101000001000150ff", Unknown,
       "u17 f43 resp mei=14 code=1 conf=1 more=0 next=0 n=1 o0=P long 1/0"},
      {"112b0e01", Unknown, "u17 f43 resp mei=14 code=1 short 2/6"},
      {"112b0e010000", Request, "u17 f43 req mei=14 code=1 obj=0 long 1/0"},
      {"112b", Unknown, "u17 f43 ? short 0/1"},
      {"112b0d0102", Unknown, "u17 f43 ? mei=13"},
      // A function without a field layout keeps its bytes as they are.
      {"114101020304", Unknown, "u17 f65 ?"},
  };
  // The hint is passed through unchanged, so Unknown rows show how the decoder guesses the
  // direction from length and layout.
  for (const Case &c : cases) {
    const TModbusMessage m = ModbusDecode(Hex(c.hex), c.direction);
    EXPECT_EQ(Fields(m), c.fields) << c.hex;
    // Data must hold every byte after the unit and function, even on faults; for the empty and
    // one-byte messages that is an empty array.
    EXPECT_EQ(m.Data, Hex(c.hex).mid(2)) << c.hex;
    // A fault text exists exactly when a fault was found, so fault-free messages add no error
    // part.
    EXPECT_EQ(ModbusFaultText(m).isEmpty(), m.Fault == TModbusFault::None) << c.hex;
  }
}

// The paired request gives the function, start address, count and response time, which the decoder
// uses to interpret an answer.
TEST(ModbusDecode, APairedRequestNumbersTheValuesAndChecksTheirCount) {
  // Nineteen coils from address 19; the 12.5 is the response time that later appears in
  // milliseconds.
  TModbusPairedRequest request{MODBUS_INST_Read_Coils, 19, 19, 12.5};
  // 19 coils take three bytes; the padding of the last is dropped.
  TModbusMessage m = ModbusDecode(Hex("110103cd6b05"), Unknown, &request);
  // Unpaired, the same bytes gave 24 bits; the request's count of 19 keeps only the first 19.
  EXPECT_EQ(Fields(m), "u17 f1 resp bc3 b1011001111010110101");
  // The paired request is attached to the decoded answer, so the texts can use it.
  ASSERT_TRUE(m.Request);
  const QString detail = ModbusDetailText(m);
  // Coils are numbered by reference number from address 19, i.e. 00020, eight per line; 00020 plus
  // 16 gives the last line, 00036, with the remaining three bits.
  EXPECT_TRUE(detail.contains(QStringLiteral("00020: 1 0 1 1 0 0 1 1\r"))) << detail.toStdString();
  EXPECT_TRUE(detail.contains(QStringLiteral("00036: 1 0 1\r"))) << detail.toStdString();
  EXPECT_TRUE(detail.contains(QStringLiteral("Odpověď za 12.5 ms"))) << detail.toStdString();

  // Holding register address 107 maps to reference 40108, from which the detail numbers the three
  // values.
  request = {MODBUS_INST_Read_Holding_Registers, 107, 3, 3.4};
  m = ModbusDecode(Hex("110306022b00000064"), Unknown, &request);
  EXPECT_EQ(m.Fault, TModbusFault::None);
  EXPECT_EQ(ModbusDetailText(m), QStringLiteral("Jednotka: 17\r"
                                                "Funkce: 03 (0x03) Read Holding Registers, "
                                                "odpověď\r"
                                                "Adresa v dotazu: 107 (0x006B), 40108\r"
                                                "Počet v dotazu: 3\r"
                                                "Počet bajtů: 6\r"
                                                "Hodnoty:\r"
                                                "40108: 555 (0x022B)\r"
                                                "40109: 0 (0x0000)\r"
                                                "40110: 100 (0x0064)\r"
                                                "Odpověď za 3.4 ms"));
  // An answer with fewer registers than asked for.
  request.Count = 4;
  // A count of 4 registers needs 8 bytes, but the byte count says 6. The decoder keeps the three
  // registers and faults bytecountofcount 6/8.
  m = ModbusDecode(Hex("110306022b00000064"), Response, &request);
  EXPECT_EQ(Fields(m), "u17 f3 resp bc6 r555,0,100 bytecountofcount 6/8");
  EXPECT_TRUE(ModbusDetailText(m).endsWith(
      QStringLiteral("Chyba zprávy:\rPočet bajtů je 6, počtu odpovídá 8")))
      << ModbusDetailText(m).toStdString();
  // A request given as a request keeps its own fields.
  m = ModbusDecode(Hex("1103006b0003"), Request, &request);
  // Given Request as the direction, the bytes decode as a request and the paired request is not
  // attached.
  EXPECT_EQ(Fields(m), "u17 f3 req a107 c3");
  EXPECT_FALSE(m.Request);
}

TEST(ModbusDecode, TextsNameFunctionsExceptionsAndValues) {
  // Called without a direction; the exception bit alone marks it as a response.
  const TModbusMessage exception = ModbusDecode(Hex("118302"));
  EXPECT_EQ(ModbusSummaryText(exception),
            QStringLiteral("Jednotka: 17, 03 (0x03) Read Holding Registers (odpověď), "
                           "Výjimka: 02 (0x02) Illegal Data Address"));
  // The detail names the exception code by its number and its name.
  EXPECT_TRUE(ModbusDetailText(exception).contains("Výjimka: 02 (0x02) Illegal Data Address"));
  // A code without a name is still given by its number.
  EXPECT_TRUE(
      ModbusDetailText(ModbusDecode(Hex("11830C"))).endsWith(QStringLiteral("Výjimka: 12 (0x0C)")));

  // Only ten values are listed, the request's count, not all sixteen bits of the two data bytes.
  EXPECT_EQ(
      ModbusSummaryText(ModbusDecode(Hex("110f0013000a02cd01"))),
      QStringLiteral("Jednotka: 17, 15 (0x0F) Write Multiple Coils (dotaz), Adresa: 19 (00020), "
                     "Počet: 10, Hodnoty: 1 0 1 1 0 0 1 1 1 0"));
  // The value 0xFF00 of a single coil write is shown as on.
  EXPECT_EQ(ModbusSummaryText(ModbusDecode(Hex("110500acff00"))),
            QStringLiteral("Jednotka: 17, 05 (0x05) Write Single Coil, Adresa: 172 (00173), "
                           "Hodnota: zapnuto"));
  // A single register write shows its address in hex and as reference 40002, then the value in
  // decimal and hex.
  const QString single = ModbusDetailText(ModbusDecode(Hex("110600010003")));
  EXPECT_TRUE(single.contains(QStringLiteral("Adresa: 1 (0x0001), 40002\rHodnota: 3 (0x0003)")))
      << single.toStdString();
  // Long lists stop in the summary but not in the detail.
  QByteArray many = Hex("1103c8");
  // A byte count of 200 (0xC8) followed by 200 bytes of 0x01 gives 100 registers of 0x0101=257.
  many += QByteArray(200, '\x01');
  EXPECT_TRUE(ModbusSummaryText(ModbusDecode(many)).endsWith(QStringLiteral("257, …")));
  // The detail lists all 100 values, while the summary stops with an ellipsis.
  EXPECT_EQ(ModbusDetailText(ModbusDecode(many)).count(QStringLiteral("(0x0101)")), 100);
  // Values of an unpaired response are numbered by their place.
  EXPECT_TRUE(ModbusDetailText(ModbusDecode(Hex("11040200ff")))
                  .contains(QStringLiteral("[0]: 255 (0x00FF)")));

  // An encapsulated transport other than device identification.
  const QString other = ModbusDetailText(ModbusDecode(Hex("112b0d0102")));
  // MEI type 0x0D has no field layout, so its type and raw data are shown without named fields.
  EXPECT_TRUE(other.contains(QStringLiteral("43 (0x2B) Encapsulated Interface Transport")));
  EXPECT_TRUE(other.endsWith(QStringLiteral("Typ MEI: 0x0D\rData: 0D 01 02")))
      << other.toStdString();
  // A function without a name ends the detail with its number alone.
  EXPECT_TRUE(ModbusDetailText(ModbusDecode(Hex("1141"))).endsWith(QStringLiteral("65 (0x41)")));
  // A lone unit byte has no function, so the summary gives only its size in bytes.
  EXPECT_EQ(ModbusSummaryText(ModbusDecode(Hex("11"))),
            QStringLiteral("Jednotka: 17, Zpráva bez kódu funkce: 1 B"));

  // The language's words; the names stay as engineers know them.
  InstallLanguageTexts(std::make_shared<TLanguageTexts>(
      TLanguageTexts{{"ModbusUnit", "Unit"}, {"ModbusResponse", "response"}}));
  // Only the two installed words change; the function name stays as it was.
  EXPECT_TRUE(ModbusSummaryText(exception).startsWith(
      QStringLiteral("Unit: 17, 03 (0x03) Read Holding Registers (response)")));
  // Passing nullptr undoes the installation above before the test ends.
  InstallLanguageTexts(nullptr);
}

// Each row compares the named-field parts of both texts, skipping the unit and function parts they
// all share.
TEST(ModbusDecode, NamedFieldsReadInTheMessagesOrder) {
  struct Case {
    const char *hex;
    TModbusDirection direction;
    const char *detail;  // from the third line (after unit and function)
    const char *summary; // from the third part
  };
  // In the first row, written values are numbered from the write address 14 (40015), not the read
  // address. In the last row, the summary shows only the run indicator, while the detail also
  // shows the byte count, server id and additional data.
  const Case cases[] = {
      {"111700030006000e00030600ff00ff00ff", Unknown,
       "Adresa čtení: 3 (0x0003), 40004\rPočet čtení: 6\r"
       "Adresa zápisu: 14 (0x000E), 40015\rPočet zápisu: 3\rPočet bajtů: 6\rHodnoty:\r"
       "40015: 255 (0x00FF)\r40016: 255 (0x00FF)\r40017: 255 (0x00FF)",
       "Adresa čtení: 3 (40004), Počet čtení: 6, Adresa zápisu: 14 (40015), Počet zápisu: 3, "
       "Hodnoty: 255, 255, 255"},
      {"110800010000", Unknown,
       "Podfunkce: 1 (0x0001) Restart Communications Option\rHodnoty:\r[0]: 0 (0x0000)",
       "Podfunkce: 1 (0x0001) Restart Communications Option, Hodnoty: 0"},
      {"1116000400f20025", Unknown,
       "Adresa: 4 (0x0004), 40005\rMaska AND: 0x00F2\rMaska OR: 0x0025",
       "Adresa: 4 (40005), Maska AND: 0x00F2, Maska OR: 0x0025"},
      {"112b0e0101000002000650656c6d61720601ff", Unknown,
       "Typ MEI: 0x0E Read Device Identification\rKód čtení identifikace: 0x01\r"
       "Úroveň shody: 0x01\rNásleduje další: 0x00\rID dalšího objektu: 0x00 VendorName\r"
       "Počet objektů: 2\rVendorName: \"Pelmar\"\rUserApplicationName: FF",
       "Typ MEI: 0x0E Read Device Identification, Kód čtení identifikace: 0x01, "
       "Úroveň shody: 0x01, Následuje další: 0x00, ID dalšího objektu: 0x00 VendorName, "
       "Počet objektů: 2, VendorName: \"Pelmar\", UserApplicationName: FF"},
      {"11180006000201b81284", Unknown,
       "Počet bajtů: 6\rPočet ve frontě FIFO: 2\rHodnoty:\r[0]: 440 (0x01B8)\r"
       "[1]: 4740 (0x1284)",
       "Počet ve frontě FIFO: 2, Hodnoty: 440, 4740"},
      {"111104abff504c", Unknown,
       "Počet bajtů: 4\rID serveru: AB\rBěh: zapnuto (0xFF)\rDalší data: 50 4C",
       "Běh: zapnuto (0xFF)"},
  };
  for (const Case &c : cases) {
    const TModbusMessage m = ModbusDecode(Hex(c.hex), c.direction);
    // section(u'\r', 2) keeps everything from the third line on, dropping the unit and function
    // lines.
    const QString detail = ModbusDetailText(m).section(u'\r', 2);
    EXPECT_EQ(detail, QString::fromUtf8(c.detail)) << c.hex;
    // Drops the first two comma-separated parts, unit and function, assuming neither contains ",
    // ".
    const QString summary = ModbusSummaryText(m).section(QStringLiteral(", "), 2);
    EXPECT_EQ(summary, QString::fromUtf8(c.summary)) << c.hex;
  }
}

// A request names its address by the same reference number as its
// answer's first value.
TEST(ModbusDecode, ARequestAndItsAnswerNumberTheSameRegister) {
  // Each read function asks for two values at address 49 (0x31). A minimal answer is then built
  // from the same unit and function: one byte 0x03 of bits, or four bytes holding two registers.
  for (const char *hex : {"110300310002", "110400310002", "110200310002", "110100310002"}) {
    const TModbusMessage request = ModbusDecode(Hex(hex), Request);
    const TModbusPairedRequest paired{request.Function, request.Address, request.Count, {}};
    // Function codes up to the discrete-input read are the bit reads and need a byte of bits; the
    // others return registers.
    const bool bits = request.Function <= MODBUS_INST_Read_Discrete_Inputs;
    const TModbusMessage answer =
        ModbusDecode(Hex(hex).first(2) + Hex(bits ? "0103" : "0400010002"), Response, &paired);
    // Takes the label before the first colon after "Hodnoty:", i.e. the reference number of the
    // answer's first value.
    const QString first =
        ModbusDetailText(answer).section(QStringLiteral("Hodnoty:\r"), 1).section(u':', 0, 0);
    // That label must match the reference number the request's summary gives for address 49.
    EXPECT_TRUE(ModbusSummaryText(request).contains(QStringLiteral("Adresa: 49 (%1)").arg(first)))
        << hex << " " << ModbusSummaryText(request).toStdString() << " " << first.toStdString();
    EXPECT_TRUE(ModbusDetailText(request).contains(QStringLiteral("Adresa: 49 (0x0031), ") + first))
        << hex;
  }
}

// A fixed seed makes every run decode the same 20000 byte sequences.
TEST(ModbusDecode, AnyBytesDecodeWithinTheirBounds) {
  std::mt19937 random(23);
  for (int round = 0; round < 20000; ++round) {
    // Lengths from 0 to 23 bytes, so empty and one-byte messages occur too.
    QByteArray bytes(qsizetype(random() % 24), '\0');
    for (char &b : bytes)
      b = char(random());
    // Function codes that have a layout, and byte counts near the truth.
    if (bytes.size() > 1 && round % 2)
      bytes[1] = char("\x01\x02\x03\x04\x05\x06\x0f\x10\x83\x07\x08\x0b\x0c\x11\x14\x15\x16"
                      "\x17\x18\x2b"[random() % 20]);
    // Every third round, the first byte count equals the remaining length, one less or one more.
    // With three bytes, -1 wraps to 0xFF.
    if (bytes.size() > 2 && round % 3 == 0)
      bytes[2] = char(bytes.size() - 3 + int(random() % 3) - 1);
    // Index 6 follows unit, function, address and count, where the multiple-write functions keep
    // their byte count; it is pushed to the same boundaries.
    if (bytes.size() > 6 && round % 5 == 0)
      bytes[6] = char(bytes.size() - 7 + int(random() % 3) - 1);
    // Picks one of the first three enumerator values at random.
    const auto direction = TModbusDirection(random() % 3);
    // The paired request carries the message's own function code, so it can apply; its address and
    // count are random.
    const TModbusPairedRequest request{uint8_t(bytes.size() > 1 ? bytes[1] : 0), uint16_t(random()),
                                       uint16_t(random()), 1.0};
    // Only one round in four is decoded with the paired request.
    const TModbusMessage m = ModbusDecode(bytes, direction, round % 4 ? nullptr : &request);
    // Decoding never yields more than eight bits per input byte or more than one register per two
    // bytes, whatever the counts claim.
    ASSERT_LE(m.Bits.size(), 8 * bytes.size()) << bytes.toHex().constData();
    ASSERT_LE(m.Registers.size(), bytes.size() / 2) << bytes.toHex().constData();
    // Fewer than two bytes leaves no function code.
    if (bytes.size() < 2) {
      ASSERT_EQ(m.Fault, TModbusFault::NoFunction);
    }
    // Both texts are non-empty for any input, even a faulty one.
    ASSERT_FALSE(ModbusSummaryText(m).isEmpty());
    ASSERT_FALSE(ModbusDetailText(m).isEmpty());
  }
}

// Each row must map both ways: address to reference number and back.
TEST(ModbusReference, NumbersOfEveryKindAndTheirRanges) {
  struct Case {
    uint8_t function;
    int32_t address;
    int32_t number;
  };
  // Coils count from 00001 and discrete inputs from 10001. An address of 9999 and up needs the
  // six-digit form, so 100001 plus 9999 gives 110000. Holding registers use 40001 or 400001, e.g.
  // 400001 plus 10000 gives 410001.
  const Case cases[] = {
      {1, 0, 1},        {5, 65535, 65536}, {15, 19, 20},       {2, 0, 10001},
      {2, 9998, 19999}, {2, 9999, 110000}, {2, 65535, 165536}, {4, 0, 30001},
      {4, 9998, 39999}, {3, 107, 40108},   {6, 10000, 410001}, {16, 65535, 465536},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ModbusReferenceNumber(c.function, c.address), c.number) << c.number;
    EXPECT_EQ(ModbusAddressOfReference(c.function, c.number), c.address) << c.number;
  }
  // The five-digit form also reaches into the six-digit addresses' range.
  EXPECT_EQ(ModbusAddressOfReference(3, 49999), 9998);
  // Each number falls outside its function's ranges: below the first, past the last, in the gap
  // between the two forms, or in another kind's range; 0x41 has no ranges at all.
  for (const auto &[function, number] :
       std::initializer_list<std::pair<uint8_t, int32_t>>{{1, 0},
                                                          {1, 65537},
                                                          {2, 10000},
                                                          {2, 20000},
                                                          {2, 165537},
                                                          {3, 30001},
                                                          {4, 40001},
                                                          {3, 399999},
                                                          {0x41, 1}}) {
    EXPECT_FALSE(ModbusAddressOfReference(function, number)) << int(function) << " " << number;
  }
  // A function without a reference kind yields no number for any address.
  EXPECT_FALSE(ModbusReferenceNumber(0x41, 0));
  // Reference text pads to five digits, so coil 20 reads 00020.
  EXPECT_EQ(ModbusReferenceText(1, 20), "00020");
  EXPECT_EQ(ModbusReferenceText(3, 40108), "40108");
  // Ranges are joined with an en dash. Discrete inputs list both forms, and coils only one.
  EXPECT_EQ(ModbusReferenceRanges(2), QStringLiteral("10001–19999, 100001–165536"));
  EXPECT_EQ(ModbusReferenceRanges(5), QStringLiteral("00001–65536"));
}

} // namespace
