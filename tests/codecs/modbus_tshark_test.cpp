// Our Modbus decoding against Wireshark's, field by field: a corpus of RTU
// frames goes into a capture file of exported PDUs (link type 252, each
// packet handed to Wireshark's "mbrtu" dissector), tshark reads it, and every
// field it shows must be the one we decoded. tshark tells requests from
// responses by the ports, so a request goes to the Modbus port and its
// response comes from it; a response follows its request, so tshark pairs
// them as we do. A missing tshark fails with what to install;
// PT_SKIP_PEERS=1 skips the test instead.
#include "codecs/modbus.h"
#include "codecs/modbusdecode.h"
#include "codecs/modbuspairing.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using enum TModbusDirection;
using enum TModbusFieldKind;

// A request goes from kMasterPort to kModbusPort and a response the other way, and tshark is told
// that mbrtu runs on port 502.
constexpr uint32_t kModbusPort = 502;
constexpr uint32_t kMasterPort = 1024;
constexpr uint32_t kLinkTypeUpperPdu = 252;

struct Frame {
  // The hex is parsed with QByteArray::fromHex, and RtuFrame appends the CRC.
  const char *hex; // unit id and PDU; the CRC is added
  TModbusDirection direction;
};

// Every function we decode, each request before its response. Wireshark
// does not read an RTU frame under five bytes, so the requests that carry no
// data (07, 0B, 0C, 11) are left out; their responses are in.
const Frame kCorpus[] = {
    {"110100130025", Request},
    {"110105cd6bb20e1b", Response},
    {"110200c40016", Request},
    {"110203acdb35", Response},
    {"1103006b0003", Request},
    {"110306022b00000064", Response},
    {"110400080002", Request},
    {"110404000a0102", Response},
    {"110500acff00", Request},
    {"110500acff00", Response},
    {"110600010003", Request},
    {"110600010003", Response},
    {"11076d", Response},
    {"110800000102", Request},
    {"110800000102", Response},
    {"1108000b0000", Request},
    {"1108000b0123", Response},
    {"110bffff0108", Response},
    {"110c080000010801212000", Response},
    {"110f0013000a02cd01", Request},
    {"110f0013000a", Response},
    {"11100001000204000a0102", Request},
    {"111000010002", Response},
    {"111104abff504c", Response},
    {"11140e0600040001000206000300090002", Request},
    {"11140c05060dfe0020050633cd0040", Response},
    {"11150d0600040007000306af04be100d", Request},
    {"11150d0600040007000306af04be100d", Response},
    {"1116000400f20025", Request},
    {"1116000400f20025", Response},
    {"111700030006000e00030600ff00ff00ff", Request},
    {"11170c00fe0acd00010003000d00ff", Response},
    {"111804de", Request},
    {"11180006000201b81284", Response},
    {"112b0e0100", Request},
    {"112b0e0101000003000650656c6d6172010230310204312e3030", Response},
    {"112b0e0402", Request},
    {"112b0e0482000001020b50656c6d6172205465726d", Response},
    {"110300000001", Request},
    {"118302", Response},
    {"010f0000000a02cd01", Request},
    {"018f04", Response},
};

// The fields compared in every frame: each must be as we decode it, empty
// where we find none.
const char *const kFields[] = {
    "mbrtu.unit_id",
    "mbrtu.crc16.status",
    "modbus.func_code",
    "modbus.exception_code",
    "modbus.reference_num",
    "modbus.reference_num_32",
    "modbus.reference_type",
    "modbus.bit_cnt",
    "modbus.word_cnt",
    "modbus.byte_cnt",
    "modbus.byte_cnt_16",
    "modbus.regnum16",
    "modbus.regval_uint16",
    "modbus.data",
    "modbus.and_mask",
    "modbus.or_mask",
    "modbus.read_reference_num",
    "modbus.read_word_cnt",
    "modbus.write_reference_num",
    "modbus.write_word_cnt",
    "modbus.diagnostic_code",
    "modbus.ev_status",
    "modbus.ev_count",
    "modbus.ev_msg_count",
    "modbus.mei",
    "modbus.read_device_id",
    "modbus.object_id",
    "modbus.conformity_level",
    "modbus.more_follows",
    "modbus.next_object_id",
    "modbus.num_objects",
    "modbus.object_str_value",
};
// Compared apart, as values numbered from the request's address.
const char *const kBitValues = "modbus.bitval";
const char *const kBitNumbers = "modbus.bitnum";

// A TLV of the exported PDU header: type and length big endian, the value
// padded to four bytes.
QByteArray Tag(uint16_t type, const QByteArray &value) {
  // The length field holds the padded size. For "mbrtu", 5 bytes pad to 8, making a 12-byte tag.
  // An empty value gives a bare 4-byte header, the end of the options.
  QByteArray tag(4, '\0');
  const qsizetype padded = (value.size() + 3) / 4 * 4;
  qToBigEndian<uint16_t>(type, tag.data());
  qToBigEndian<uint16_t>(uint16_t(padded), tag.data() + 2);
  return tag + value + QByteArray(padded - value.size(), '\0');
}

QByteArray Be32(uint32_t value) {
  QByteArray bytes(4, '\0');
  qToBigEndian(value, bytes.data());
  return bytes;
}

QByteArray Le32(uint32_t value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

QByteArray RtuFrame(const QByteArray &message) {
  const uint16_t crc = ModbusCRC16(message);
  // The CRC goes low byte first.
  return message + char(crc & 0xFF) + char(crc >> 8);
}

// A classic pcap file of exported PDUs for the "mbrtu" dissector.
QByteArray Capture(const QList<Frame> &frames) {
  // The pcap header: the magic written little endian marks the whole file little endian. Then come
  // version 2.4, a zero time zone and accuracy, a 65535 snap length and the link type.
  QByteArray file = Le32(0xA1B2C3D4);
  file += QByteArray::fromHex("02000400"); // version 2.4
  file += Le32(0) + Le32(0) + Le32(65535) + Le32(kLinkTypeUpperPdu);
  uint32_t second = 0;
  // One packet per frame, stamped one second after the one before, with the captured and original
  // lengths both set to the packet's size.
  for (const Frame &frame : frames) {
    const bool request = frame.direction == Request;
    // The dissector name, the port type, then the source and destination ports, which swap with
    // the direction, and the end tag.
    QByteArray packet = Tag(12, "mbrtu");
    packet += Tag(24, Be32(2)); // the ports are TCP's
    packet += Tag(25, Be32(request ? kMasterPort : kModbusPort));
    packet += Tag(26, Be32(request ? kModbusPort : kMasterPort));
    packet += Tag(0, {});
    packet += RtuFrame(QByteArray::fromHex(frame.hex));
    file +=
        Le32(second++) + Le32(0) + Le32(uint32_t(packet.size())) + Le32(uint32_t(packet.size()));
    file += packet;
  }
  return file;
}

// Joins with "|", the aggregator tshark is asked to use, so multi-valued fields compare as one
// string.
QString Join(const QStringList &values) {
  return values.join(u'|');
}

template <typename T> QString Numbers(const QList<T> &values) {
  QStringList texts;
  for (const T value : values)
    texts << QString::number(value);
  return Join(texts);
}

QString HexOf(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toHex());
}

QString HexValue(uint32_t value, int digits) {
  // Lowercase hex, zero-padded: HexValue(0x7E, 2) gives "0x7e".
  return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

QByteArray RegisterBytes(const QList<uint16_t> &registers) {
  QByteArray bytes;
  for (const uint16_t value : registers)
    bytes += char(value >> 8) + QByteArray(1, char(value & 0xFF));
  return bytes;
}

QByteArray BitBytes(const QList<bool> &bits) {
  QByteArray bytes((bits.size() + 7) / 8, '\0');
  for (qsizetype i = 0; i < bits.size(); ++i)
    if (bits[i])
      bytes[i / 8] = char(bytes[i / 8] | 1 << (i % 8));
  return bytes;
}

QList<const TModbusField *> FieldsOf(const TModbusMessage &m, TModbusFieldKind kind) {
  // The pointers point into m.Fields and stay valid only while m does.
  QList<const TModbusField *> fields;
  for (const TModbusField &field : m.Fields)
    if (field.Kind == kind)
      fields << &field;
  return fields;
}

QString Values(const TModbusMessage &m, TModbusFieldKind kind) {
  QStringList values;
  for (const TModbusField *field : FieldsOf(m, kind))
    values << QString::number(field->Value);
  return Join(values);
}

// What Wireshark shows of a message, in its fields, as we decoded it.
QMap<QString, QString> OurFields(const TModbusMessage &m) {
  // Maps each tshark field name to the text expected. A field left out reads as empty through
  // ours.value() and must then be empty in tshark's output too.
  QMap<QString, QString> f;
  const bool request = m.Direction == Request;
  // Returns 0 when the message has no field of that kind.
  const auto value = [&m](TModbusFieldKind kind) {
    const TModbusField *field = ModbusField(m, kind);
    return field ? field->Value : 0u;
  };
  f["mbrtu.unit_id"] = QString::number(m.Unit);
  f["mbrtu.crc16.status"] = "1"; // good
  f["modbus.func_code"] = QString::number(m.Function);
  // An exception response shows only the unit, function and exception code.
  if (m.Exception) {
    f["modbus.exception_code"] = QString::number(m.ExceptionCode);
    return f;
  }
  const QString address = m.Address ? QString::number(*m.Address) : QString();
  const QString count = m.Count ? QString::number(*m.Count) : QString();
  const QString byteCount = m.ByteCount ? QString::number(*m.ByteCount) : QString();
  switch (m.Function) {
  case MODBUS_INST_Read_Coils:
  case MODBUS_INST_Read_Discrete_Inputs:
    // A request shows its address and bit count, and a response only its byte count. The bit
    // values are compared apart, after this map.
    f[request ? "modbus.reference_num" : "modbus.byte_cnt"] = request ? address : byteCount;
    if (request)
      f["modbus.bit_cnt"] = count;
    break;
  case MODBUS_INST_Read_Holding_Registers:
  case MODBUS_INST_Read_Input_Registers:
  case MODBUS_INST_Write_Multiple_Registers:
    f["modbus.reference_num"] = address;
    f["modbus.word_cnt"] = count;
    f["modbus.byte_cnt"] = byteCount;
    if (!m.Registers.isEmpty()) {
      // A response carries no address, so its register numbers start at the paired request's
      // address. For example, the response to the request at 0x6B gives 107|108|109 with values
      // 555|0|100.
      const uint16_t start = m.Address ? *m.Address : *m.Request->Address;
      QList<int> numbers;
      for (qsizetype i = 0; i < m.Registers.size(); ++i)
        numbers << start + int(i);
      f["modbus.regnum16"] = Numbers(numbers);
      f["modbus.regval_uint16"] = Numbers(m.Registers);
    }
    break;
  case MODBUS_INST_Write_Single_Coil:
  case MODBUS_INST_Write_Single_Register:
    f["modbus.reference_num"] = address;
    // The value's two bytes, for example ff00 for a coil set on.
    f["modbus.data"] = HexOf(RegisterBytes(m.Registers));
    break;
  case MODBUS_INST_Write_Multiple_Coils:
    f["modbus.reference_num"] = address;
    f["modbus.bit_cnt"] = count;
    f["modbus.byte_cnt"] = byteCount;
    if (request)
      f["modbus.data"] = HexOf(BitBytes(m.Bits));
    break;
  case MODBUS_INST_Read_Exception_Status:
    // mid(2) drops the "0x", so 0x6d becomes "6d".
    f["modbus.data"] = HexValue(value(OutputData), 2).mid(2);
    break;
  case MODBUS_INST_Diagnostics:
    f["modbus.diagnostic_code"] = Values(m, SubFunction);
    // A counter's request carries its zero word as data.
    if (request && value(SubFunction) != 0)
      f["modbus.data"] = HexOf(RegisterBytes(m.Registers));
    break;
  case MOSBUS_INST_Get_Com_Event_Counter:
  case MODBUS_INST_Get_Com_Event_Log:
    f["modbus.byte_cnt"] = byteCount;
    // The status shows as four hex digits, for example 0xffff.
    f["modbus.ev_status"] = HexValue(value(Status), 4);
    f["modbus.ev_count"] = Values(m, EventCount);
    f["modbus.ev_msg_count"] = Values(m, MessageCount);
    break;
  case MODBUS_INST_Report_Slave_ID:
    // Wireshark shows the byte count and all behind it as data.
    f["modbus.data"] = HexOf(QByteArray(1, char(*m.ByteCount)) + ModbusField(m, ServerId)->Bytes +
                             char(value(RunIndicator)) + ModbusField(m, AdditionalData)->Bytes);
    break;
  case MODBUS_INST_Read_File_Record:
  case MODBUS_INST_Write_File_Record: {
    f["modbus.reference_type"] = Values(m, ReferenceType);
    // The message's own byte count comes first, then each sub-request's response length, in order.
    QStringList byteCounts{byteCount};
    for (const TModbusField *field : FieldsOf(m, ResponseLength))
      byteCounts << QString::number(field->Value);
    f["modbus.byte_cnt"] = Join(byteCounts);
    QStringList references;
    const auto files = FieldsOf(m, FileNumber);
    const auto records = FieldsOf(m, RecordNumber);
    for (qsizetype i = 0; i < files.size(); ++i)
      references << QString::number(files[i]->Value << 16 | records[i]->Value);
    f["modbus.reference_num_32"] = Join(references);
    f["modbus.word_cnt"] = Values(m, RecordLength);
    QStringList data;
    for (const TModbusField *field : FieldsOf(m, RecordData))
      data << HexOf(field->Bytes);
    f["modbus.data"] = Join(data);
    break;
  }
  case MODBUS_INST_Mask_Write_Register:
    f["modbus.reference_num"] = address;
    f["modbus.and_mask"] = HexValue(value(AndMask), 4);
    f["modbus.or_mask"] = HexValue(value(OrMask), 4);
    break;
  case MODBUS_INST_Read_Write_Multiple_Registers:
    f["modbus.read_reference_num"] = address;
    f["modbus.read_word_cnt"] = count;
    f["modbus.write_reference_num"] = Values(m, WriteAddress);
    f["modbus.write_word_cnt"] = Values(m, WriteCount);
    f["modbus.byte_cnt"] = byteCount;
    f["modbus.data"] = HexOf(RegisterBytes(m.Registers));
    break;
  case MODBUS_INST_Read_FIFO_Queue:
    f["modbus.reference_num"] = address;
    // The 16-bit byte count is shown only in a response.
    f["modbus.byte_cnt_16"] = request ? QString() : byteCount;
    f["modbus.word_cnt"] = Values(m, FifoCount);
    f["modbus.data"] = HexOf(RegisterBytes(m.Registers));
    break;
  case MODBUS_INST_Encapsulated_Interface_Transport: {
    f["modbus.mei"] = Values(m, MeiType);
    f["modbus.read_device_id"] = Values(m, DeviceIdCode);
    // The conformity level and more-follows flag appear only in a response, as two hex digits.
    f["modbus.conformity_level"] = request ? QString() : HexValue(value(ConformityLevel), 2);
    f["modbus.more_follows"] = request ? QString() : HexValue(value(MoreFollows), 2);
    f["modbus.next_object_id"] = Values(m, NextObjectId);
    f["modbus.num_objects"] = Values(m, ObjectCount);
    // The ids are the ObjectId values, then the id of each ObjectValue. When there is no ObjectId
    // field, Values returns "", and removeAll drops that empty entry.
    QStringList ids{Values(m, ObjectId)};
    QStringList strings;
    for (const TModbusField *field : FieldsOf(m, ObjectValue)) {
      ids << QString::number(field->Value);
      strings << QString::fromLatin1(field->Bytes);
    }
    ids.removeAll(QString());
    f["modbus.object_id"] = Join(ids);
    f["modbus.object_str_value"] = Join(strings);
    break;
  }
  default:
    break;
  }
  return f;
}

// tshark's fields of each frame, in the order of `fields`.
QList<QStringList> TsharkFields(const QString &file, const QStringList &fields) {
  // Turns CRC checking on and binds mbrtu to port 502. Each frame's fields are printed on one
  // tab-separated line, with all occurrences of a field joined by "|".
  QStringList arguments{"-r", file,
                        "-o", "mbrtu.crc_verification:TRUE",
                        "-o", QStringLiteral("mbrtu.tcp.port:%1").arg(kModbusPort),
                        "-T", "fields",
                        "-E", "separator=/t",
                        "-E", "occurrence=a",
                        "-E", "aggregator=|"};
  for (const QString &field : fields)
    arguments << "-e" << field;
  QProcess tshark;
  tshark.start(QStringLiteral("tshark"), arguments);
  // After two minutes, or on a nonzero exit, this records a failure and returns nothing, so the
  // size check in the test fails as well.
  if (!tshark.waitForFinished(120000) || tshark.exitCode() != 0) {
    ADD_FAILURE() << "tshark: " << tshark.readAllStandardError().toStdString();
    return {};
  }
  QList<QStringList> frames;
  // SkipEmptyParts drops the empty text after the last newline. Each line is split on tabs without
  // skipping, so empty fields keep their columns.
  for (const QString &line :
       QString::fromUtf8(tshark.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
    frames << line.split(u'\t');
  return frames;
}

// Checks that tshark starts and exits normally with code 0 within a minute.
bool TsharkRuns() {
  QProcess tshark;
  tshark.start(QStringLiteral("tshark"), {QStringLiteral("--version")});
  return tshark.waitForFinished(60000) && tshark.exitStatus() == QProcess::NormalExit &&
         tshark.exitCode() == 0;
}

TEST(ModbusTshark, EveryFieldOfEveryFunctionIsAsWiresharkReadsIt) {
  if (!TsharkRuns()) {
    const char *missing = "tshark is missing: install tshark (scripts/install-deps), or set "
                          "PT_SKIP_PEERS=1 to skip the tests against real Modbus peers";
    // Only the exact value "1" turns the failure into a skip.
    if (qgetenv("PT_SKIP_PEERS") == "1")
      GTEST_SKIP() << missing;
    FAIL() << missing;
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("corpus.pcap"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The whole corpus goes into one capture, in order, so tshark pairs each response with the
  // request before it.
  file.write(Capture(QList<Frame>(std::begin(kCorpus), std::end(kCorpus))));
  file.close();

  QStringList fields;
  for (const char *field : kFields)
    fields << QString::fromLatin1(field);
  fields << QString::fromLatin1(kBitValues) << QString::fromLatin1(kBitNumbers);
  const QList<QStringList> theirs = TsharkFields(path, fields);
  // tshark must print one line per frame.
  ASSERT_EQ(theirs.size(), std::size(kCorpus));

  // One pairing object serves all frames, so each response is decoded against the request before
  // it. TDateTime(i + 1) gives each frame a later time than the last.
  TModbusPairing pairing;
  for (qsizetype i = 0; i < theirs.size(); ++i) {
    const Frame &frame = kCorpus[i];
    const TModbusMessage m =
        pairing.Decode(QByteArray::fromHex(frame.hex), frame.direction, TDateTime(i + 1));
    ASSERT_EQ(m.Fault, TModbusFault::None) << frame.hex;
    ASSERT_EQ(m.Direction, frame.direction) << frame.hex;
    // Every line must have one column per requested field, or the indexes below would not line up.
    ASSERT_EQ(theirs[i].size(), fields.size()) << frame.hex;
    const QMap<QString, QString> ours = OurFields(m);
    for (qsizetype k = 0; k < std::ssize(kFields); ++k) {
      if (fields[k] == "modbus.data" && m.Function == MODBUS_INST_Read_File_Record) {
        // Wireshark 4.0 runs a read response's record data on to the
        // message's end, so each of its records starts with ours.
        const QStringList records = ours.value(fields[k]).split(u'|');
        const QStringList shown = theirs[i][k].split(u'|');
        ASSERT_EQ(shown.size(), records.size()) << frame.hex;
        for (qsizetype r = 0; r < records.size(); ++r)
          EXPECT_TRUE(shown[r].startsWith(records[r])) << frame.hex << " record " << r;
        continue;
      }
      EXPECT_EQ(theirs[i][k], ours.value(fields[k])) << frame.hex << " " << kFields[k];
    }

    // Wireshark numbers the bits from the request's address.
    const QStringList bitValues = theirs[i][fields.size() - 2].split(u'|', Qt::SkipEmptyParts);
    const QStringList bitNumbers = theirs[i][fields.size() - 1].split(u'|', Qt::SkipEmptyParts);
    // Only responses to read coils and read discrete inputs, function codes 1 and 2, carry bit
    // values. Every other frame must show none.
    const bool readBits =
        m.Function <= MODBUS_INST_Read_Discrete_Inputs && !m.Exception && m.Direction == Response;
    if (!readBits) {
      EXPECT_TRUE(bitValues.isEmpty()) << frame.hex;
      continue;
    }
    ASSERT_EQ(bitValues.size(), m.Bits.size()) << frame.hex;
    ASSERT_EQ(bitNumbers.size(), m.Bits.size()) << frame.hex;
    for (qsizetype b = 0; b < m.Bits.size(); ++b) {
      EXPECT_EQ(bitValues[b], m.Bits[b] ? "1" : "0") << frame.hex << " bit " << b;
      // For the read-coils response, bit b must be numbered 19 + b, since its request starts at
      // 0x13.
      EXPECT_EQ(bitNumbers[b].toInt(), *m.Request->Address + b) << frame.hex << " bit " << b;
    }
  }
}

} // namespace
