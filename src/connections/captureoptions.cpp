/*
 * Registers the capture-mode options on a QCommandLineParser and turns their parsed values into a
 * TCaptureOptions. AddCaptureOptions must run before the command line is processed.
 * ReadCaptureOptions then reads the options in a fixed order: target, parser, Modbus settings,
 * length, log, interval, send texts, responder file, filter, and last a cross-check of UDP sends.
 * Small helpers (Number, Port, HostAndPort, LineSettings) only answer true or false. The Parse
 * functions turn a false into a message through Fail. Every step returns at the first wrong value,
 * so `error` names exactly one.
 */
#include "connections/captureoptions.h"

#include "base/ansicodepage.h"
#include "base/pterror.h"
#include "codecs/commandtext.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// These names serve both AddCaptureOptions, which registers them, and the readers, which look
// values up by them; renaming one changes the flag users type.
const QString kCapture = QStringLiteral("capture");
const QString kParser = QStringLiteral("parser");
const QString kMaxLength = QStringLiteral("max-length");
const QString kLog = QStringLiteral("log");
const QString kSend = QStringLiteral("send");
const QString kInterval = QStringLiteral("interval");
const QString kRespond = QStringLiteral("respond");
const QString kModbusTolerance = QStringLiteral("modbus-tolerance");
const QString kModbusStrict = QStringLiteral("modbus-strict");
const QString kFilter = QStringLiteral("filter");

// Lets every check end in one `return Fail(...)`; with a null `error` it still returns false, only
// without a message.
bool Fail(QString *error, const QString &message) {
  if (error)
    *error = message;
  return false;
}

// A whole decimal number within [low, high].
bool Number(const QString &text, int low, int high, int &value) {
  bool ok = false;
  // Parsing to 64 bits first means an overlong value such as "99999999999" fails the bounds check
  // below instead of wrapping inside an int.
  const qlonglong number = text.toLongLong(&ok);
  // toLongLong accepts a leading '+', so "+5" is refused here explicitly; "-5" parses and is left
  // to the low bound.
  if (!ok || text.startsWith(u'+') || number < low || number > high)
    return false;
  // number already lies between two int bounds, so the cast keeps every digit.
  value = static_cast<int>(number);
  return true;
}

bool Port(const QString &text, int &port) {
  return Number(text, 1, 65535, port);
}

// "HOST:PORT", with an IPv6 host in brackets.
bool HostAndPort(const QString &text, QString &host, int &port) {
  // Splitting at the last colon turns "[::1]:10001" into "[::1]" and "10001". colon <= 0 rejects
  // both a text with no colon and an empty host such as ":80".
  const qsizetype colon = text.lastIndexOf(u':');
  if (colon <= 0 || !Port(text.mid(colon + 1), port))
    return false;
  host = text.left(colon);
  // "[::1]" becomes "::1". An unbracketed "::1:80" still splits at its last colon, giving host
  // "::1" and port 80.
  if (host.startsWith(u'[') && host.endsWith(u']'))
    host = host.mid(1, host.size() - 2);
  // "[]:80" strips to an empty host and fails here.
  return !host.isEmpty();
}

// "SPEED[,PARITY,DATA,STOP]" after the serial port's path.
bool LineSettings(const QString &text, TCaptureTarget &target) {
  // Compiled once. The groups are: speed of up to seven digits, then optionally a parity letter,
  // data bits 5 to 8 and stop bits 1, 1.5 or 2. Case is ignored, so "115200,e,8,1" matches.
  static const QRegularExpression kSettings(
      QStringLiteral("^(\\d{1,7})(?:,([NOEMS]),([5-8]),(1|1\\.5|2))?$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kSettings.match(text);
  int speed = 0;
  // "10" matches the pattern but fails the 50 to 4000000 range.
  if (!match.hasMatch() || !Number(match.captured(1), 50, 4000000, speed))
    return false;
  target.speed = static_cast<uint32_t>(speed);
  // With a bare speed such as "9600", parity, data bits and stop bits keep what the target already
  // held (by default N, 8 and "1").
  if (match.hasCaptured(2)) {
    // Uppercased, so "e" is stored as 'E', one of the letters the header lists.
    target.parity = match.captured(2).toUpper().at(0).toLatin1();
    target.dataBits = match.captured(3).toInt();
    target.stopBits = match.captured(4);
  }
  return true;
}

bool ParseSerial(const QString &rest, TCaptureTarget &target, QString *error) {
  target.kind = TCaptureTarget::Serial;
  target.path = rest;
  // Paths may hold colons themselves (/dev/serial/by-path/pci-0000:00:14.0-…):
  // a last part that reads as line settings is taken for them; one that
  // only looks like them ("abc", "9600,X") is a mistake to name, not a part
  // of the path, unless the whole names an existing file.
  const qsizetype colon = rest.lastIndexOf(u':');
  if (colon > 0) {
    const QString last = rest.mid(colon + 1);
    // A last part with any other character, such as '-' or '/', is never read as settings and
    // simply stays in the path.
    static const QRegularExpression kSettingsCharacters(QStringLiteral("^[0-9A-Za-z.,]*$"));
    // "/dev/ttyUSB0:115200,E,8,1" leaves path "/dev/ttyUSB0" and sets speed 115200, parity 'E', 8
    // data bits and stop bits "1".
    if (LineSettings(last, target))
      target.path = rest.left(colon);
    else if (kSettingsCharacters.match(last).hasMatch() && !QFileInfo::exists(rest))
      return Fail(error, QStringLiteral("\"%1\" are not serial line settings (SPEED or "
                                        "SPEED,PARITY,DATA,STOP, e.g. 115200,E,8,1)")
                             .arg(last));
  }
  // Reached with "serial:", whose rest is empty.
  if (target.path.isEmpty())
    return Fail(error, QStringLiteral("the serial target names no port"));
  return true;
}

bool ParseUdp(const QString &rest, TCaptureTarget &target, QString *error) {
  target.kind = TCaptureTarget::Udp;
  const qsizetype colon = rest.indexOf(u':');
  const QString listen = colon < 0 ? rest : rest.left(colon);
  // The listen port may be 0, while a remote port must be 1 to 65535 through Port.
  if (!Number(listen, 0, 65535, target.listenPort))
    return Fail(error,
                QStringLiteral("\"%1\" is not a port to listen on (0 to 65535)").arg(listen));
  // Without a remote part, host stays as the target held it and port stays 0. ReadCaptureOptions
  // later refuses --send in that case.
  if (colon >= 0 && !HostAndPort(rest.mid(colon + 1), target.host, target.port))
    return Fail(error,
                QStringLiteral("\"%1\" is not REMOTEHOST:REMOTEPORT").arg(rest.mid(colon + 1)));
  return true;
}

// "--filter EXPR": the find bar's Modbus expression, for a Modbus parser.
bool ParseFilter(const QCommandLineParser &parser, TCaptureOptions &options, QString *error) {
  // values() counts every occurrence, so a repeated --filter is an error rather than the last one
  // winning.
  if (parser.values(kFilter).size() != 1)
    return Fail(error, QStringLiteral("give one --filter expression"));
  // options.parser must already be set, which is why ReadCaptureOptions reads --parser before
  // calling this.
  if (options.parser != TCaptureOptions::ModbusRtu &&
      options.parser != TCaptureOptions::ModbusAscii &&
      options.parser != TCaptureOptions::ModbusTcp)
    return Fail(error, QStringLiteral("--filter needs --parser modbus-rtu, modbus-ascii or "
                                      "modbus-tcp: only Modbus rows can match"));
  QString reason;
  options.filter = TModbusFilter::Parse(parser.value(kFilter), &reason);
  // On failure Parse leaves the filter empty and puts its explanation in `reason`, which is quoted
  // after "--filter:".
  if (!options.filter)
    return Fail(error, QStringLiteral("--filter: %1").arg(reason));
  // Rows are logged as they come, before the time for an answer is over.
  if (options.filter->AsksUnanswered())
    return Fail(error, QStringLiteral("--filter: \"unanswered\" cannot be told in a capture, "
                                      "which logs every row as it comes; use it in the "
                                      "window's find bar"));
  return true;
}

bool ParseParser(const QString &text, TCaptureOptions &options, QString *error) {
  // The prefix is matched case-insensitively, but each argument is cut from the original text by
  // prefix length. "suffix:" and "length:" are 7 characters, "gap:" 4 and "lenfield:" 9, so
  // "Suffix:0D0A" yields the hex "0D0A".
  const QString lower = text.toLower();
  if (lower == QLatin1String("s97")) {
    options.parser = TCaptureOptions::S97;
  } else if (lower.startsWith(QLatin1String("suffix:"))) {
    options.parser = TCaptureOptions::Suffix;
    if (!HexPairsToBin(text.mid(7), options.suffix))
      return Fail(
          error,
          QStringLiteral("the suffix \"%1\" is not pairs of hexadecimal digits").arg(text.mid(7)));
  } else if (lower.startsWith(QLatin1String("length:"))) {
    options.parser = TCaptureOptions::Length;
    // A fixed packet length from 1 to 65536 bytes; 0 is refused.
    if (!Number(text.mid(7), 1, 65536, options.length))
      return Fail(
          error,
          QStringLiteral("the length \"%1\" is not a number from 1 to 65536").arg(text.mid(7)));
  } else if (lower == QLatin1String("modbus-rtu")) {
    options.parser = TCaptureOptions::ModbusRtu;
  } else if (lower == QLatin1String("modbus-ascii")) {
    options.parser = TCaptureOptions::ModbusAscii;
  } else if (lower == QLatin1String("modbus-tcp")) {
    options.parser = TCaptureOptions::ModbusTcp;
  } else if (lower.startsWith(QLatin1String("gap:"))) {
    options.parser = TCaptureOptions::Gap;
    if (!Number(text.mid(4), 0, 1000000000, options.gapMs))
      return Fail(error, QStringLiteral("the pause \"%1\" is not a number of milliseconds from 0 "
                                        "to 1000000000")
                             .arg(text.mid(4)));
  } else if (lower.startsWith(QLatin1String("lenfield:"))) {
    options.parser = TCaptureOptions::LengthField;
    // "lenfield:" with nothing after it is accepted and gives the default format, since an empty
    // spec succeeds.
    return ParseLengthFieldSpec(text.mid(9), options.lengthField, error);
  } else {
    return Fail(error, QStringLiteral("unknown parser \"%1\" (s97, suffix:HEX, length:N, "
                                      "modbus-rtu, modbus-ascii, modbus-tcp, gap:MS or "
                                      "lenfield:FIELD)")
                           .arg(text));
  }
  return true;
}

} // namespace

bool ParseLengthFieldSpec(const QString &text, TLengthFieldFormat &format, QString *error) {
  // Reset first, so every key not given keeps its default regardless of what `format` held before.
  format = TLengthFieldFormat();
  if (text.isEmpty())
    return true;
  // Items are read in order, and a repeated key overwrites the earlier one. An empty item, as in
  // "size=2,,add=1", has no '=' and fails.
  for (const QString &item : text.split(u',')) {
    const qsizetype equals = item.indexOf(u'=');
    const QString key = item.left(equals).trimmed().toLower();
    const QString value = equals < 0 ? QString() : item.mid(equals + 1).trimmed();
    // equals > 0 demands a key before the '=': "=5" (equals 0) and "size" (equals -1) both fail.
    bool ok = equals > 0;
    if (ok && key == QLatin1String("offset")) {
      ok = Number(value, 0, 65535, format.Offset);
    } else if (ok && key == QLatin1String("size")) {
      // The range 1 to 4 minus 3 leaves sizes 1, 2 and 4.
      ok = Number(value, 1, 4, format.Size) && format.Size != 3;
    } else if (ok && key == QLatin1String("order")) {
      ok = value.compare(QLatin1String("be"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("le"), Qt::CaseInsensitive) == 0;
      // Anything but "le" means big-endian. An invalid order value also sets this, but then ok is
      // false and the call fails anyway.
      format.BigEndian = value.compare(QLatin1String("le"), Qt::CaseInsensitive) != 0;
    } else if (ok && key == QLatin1String("add")) {
      // The '+' is stripped because Number refuses it, so "add=+4" gives 4 and "add=-2" gives -2.
      ok = Number(value.startsWith(u'+') ? value.mid(1) : value, -65536, 65536, format.Add);
    } else if (ok && key == QLatin1String("start")) {
      // At most 64 start bytes, which is 128 hex digits.
      ok = HexPairsToBin(value, format.Start) && format.Start.size() <= 64;
    } else {
      ok = false;
    }
    if (!ok)
      return Fail(error, QStringLiteral("\"%1\" is not one of offset=N, size=1|2|4, order=be|le, "
                                        "add=N or start=HEX")
                             .arg(item));
  }
  return true;
}

// Options given a third element ("TARGET", "MS", ...) take a value; --modbus-strict has none and
// is a plain switch.
void AddCaptureOptions(QCommandLineParser &parser) {
  parser.addOption(
      {kCapture,
       QStringLiteral("Capture without a window from serial:PATH[:SPEED[,PARITY,DATA,"
                      "STOP]], tcp:HOST:PORT or udp:LISTENPORT[:REMOTEHOST:REMOTEPORT]."),
       QStringLiteral("TARGET")});
  parser.addOption({kParser,
                    QStringLiteral("With --capture: how packets are cut: s97 (default), "
                                   "suffix:HEX, length:N, modbus-rtu, modbus-ascii, modbus-tcp, "
                                   "gap:MS (a packet ends after MS milliseconds without a byte) "
                                   "or lenfield:FIELD (a length field; FIELD is comma-separated "
                                   "offset=N, size=1|2|4, order=be|le, add=N, start=HEX, by "
                                   "default offset=0,size=1,order=be,add=0)."),
                    QStringLiteral("PARSER")});
  parser.addOption({kModbusTolerance,
                    QStringLiteral("With --capture and a Modbus parser: how long an RTU frame "
                                   "whose length is known waits for late bytes, 0 to 10000 ms "
                                   "(default 50)."),
                    QStringLiteral("MS")});
  parser.addOption(
      {kModbusStrict, QStringLiteral("With --capture and a Modbus parser: RTU frames end at the "
                                     "pauses of 1.5 and 3.5 characters at the line speed, to see "
                                     "faults on the line.")});
  parser.addOption({kMaxLength,
                    QStringLiteral("With --capture: the longest packet in bytes, 0 for no limit "
                                   "(default 1024)."),
                    QStringLiteral("N")});
  parser.addOption({kLog,
                    QStringLiteral("With --capture: the log file rows are appended to, - for "
                                   "standard output (default)."),
                    QStringLiteral("FILE")});
  // --send is also read outside capture mode as hex bytes; here it only gets its help text.
  parser.addOption({kSend,
                    QStringLiteral("With --capture: command text to send, repeatable (\"AT\\r\", "
                                   "\"{0x2A,0x61}\"). Without --capture: HEX bytes the running "
                                   "window sends as typed; further HEX arguments follow them."),
                    QStringLiteral("TEXT")});
  parser.addOption({kInterval,
                    QStringLiteral("With --capture: milliseconds between the texts of --send "
                                   "(default 1000)."),
                    QStringLiteral("MS")});
  parser.addOption(
      {kFilter,
       QStringLiteral("With --capture and a Modbus parser: log only the frames EXPR describes, "
                      "blank-separated terms that must all hold: unit=N, fc=N, exception, "
                      "exception=N, crc (the frame check fails or the frame is cut short), "
                      "time>N (a response that took more than N ms), request, response "
                      "(N decimal or 0x hexadecimal; \"unit=17 fc=3 exception\")."),
       QStringLiteral("EXPR")});
  parser.addOption({kRespond,
                    QStringLiteral("With --capture: answer what arrives by the rules and the "
                                   "Modbus device of FILE (the format of pt.responder.xml)."),
                    QStringLiteral("FILE")});
}

bool CaptureRequested(const QCommandLineParser &parser) {
  return parser.isSet(kCapture);
}

// --respond takes precedence. With both --respond and --send, frames are read as requests; with
// neither, as Any.
TModbusRole CaptureModbusRole(const TCaptureOptions &options) {
  if (options.respond)
    return TModbusRole::Requests;
  return options.sends.isEmpty() ? TModbusRole::Any : TModbusRole::Responses;
}

bool ParseCaptureTarget(const QString &text, TCaptureTarget &target, QString *error) {
  const qsizetype colon = text.indexOf(u':');
  // Without a colon, left(-1) returns the whole text, but every branch also needs colon > 0, so
  // "tcp" alone ends as an unknown target.
  const QString kind = text.left(colon).toLower();
  const QString rest = colon < 0 ? QString() : text.mid(colon + 1);
  if (colon > 0 && kind == QLatin1String("serial"))
    return ParseSerial(rest, target, error);
  if (colon > 0 && kind == QLatin1String("tcp")) {
    target.kind = TCaptureTarget::Tcp;
    // "tcp:[::1]:10001" gives host "::1" and port 10001.
    if (!HostAndPort(rest, target.host, target.port))
      return Fail(error, QStringLiteral("\"%1\" is not HOST:PORT").arg(rest));
    return true;
  }
  if (colon > 0 && kind == QLatin1String("udp"))
    return ParseUdp(rest, target, error);
  return Fail(error,
              QStringLiteral("unknown capture target \"%1\" (serial:, tcp: or udp:)").arg(text));
}

bool ReadCaptureOptions(const QCommandLineParser &parser, TCaptureOptions &options,
                        QString *error) {
  // values() counts repeats, so two --capture targets are refused as well as none.
  if (parser.values(kCapture).size() != 1)
    return Fail(error, QStringLiteral("give exactly one --capture target"));
  if (!ParseCaptureTarget(parser.value(kCapture), options.target, error))
    return false;
  // Read before --filter, whose check depends on the chosen parser.
  if (parser.isSet(kParser) && !ParseParser(parser.value(kParser), options, error))
    return false;
  // The upper bound comes from the Modbus parser, so the accepted range follows its constant.
  if (parser.isSet(kModbusTolerance) &&
      !Number(parser.value(kModbusTolerance), 0, TVexlinParser_Modbus::kMaxToleranceMs,
              options.modbusToleranceMs))
    return Fail(error,
                QStringLiteral("--modbus-tolerance \"%1\" is not a number of milliseconds from 0 "
                               "to %2")
                    .arg(parser.value(kModbusTolerance))
                    .arg(TVexlinParser_Modbus::kMaxToleranceMs));
  // Set from the switch whatever parser is chosen; the help text says it applies only with a
  // Modbus parser.
  options.modbusStrict = parser.isSet(kModbusStrict);
  // 0 means no packet limit, per the help text, so it is in range.
  if (parser.isSet(kMaxLength) && !Number(parser.value(kMaxLength), 0, 65536, options.maxLength))
    return Fail(error, QStringLiteral("--max-length \"%1\" is not a number from 0 to 65536")
                           .arg(parser.value(kMaxLength)));
  // An explicitly empty value, as in "--log=", is an error rather than falling back to standard
  // output.
  if (parser.isSet(kLog)) {
    options.log = parser.value(kLog);
    if (options.log.isEmpty())
      return Fail(error, QStringLiteral("--log needs a file name or -"));
  }
  // The upper bound of 86400000 ms is one day.
  if (parser.isSet(kInterval) && !Number(parser.value(kInterval), 0, 86400000, options.intervalMs))
    return Fail(error, QStringLiteral("--interval \"%1\" is not a number of milliseconds")
                           .arg(parser.value(kInterval)));
  // Texts are converted and queued in the order given. A conversion that throws stops reading, and
  // its exception text names the offending --send.
  for (const QString &text : parser.values(kSend)) {
    try {
      options.sends.append(ConvertToBinnaryEx(AnsiFromText(text), true));
    } catch (const std::exception &e) {
      return Fail(error, QStringLiteral("--send \"%1\": %2").arg(text, ExceptionText(e)));
    }
  }
  if (parser.isSet(kRespond)) {
    QString reason;
    // Checked only once the option is set, so a repeated --respond fails before any file is
    // loaded.
    if (parser.values(kRespond).size() != 1)
      return Fail(error, QStringLiteral("give one --respond file"));
    if (!LoadResponderFile(parser.value(kRespond), options.responder, reason))
      return Fail(error, QStringLiteral("--respond: %1").arg(reason));
    // Set only after the file loaded, so CaptureModbusRole sees requests only when an answerer
    // exists.
    options.respond = true;
  }
  if (parser.isSet(kFilter) && !ParseFilter(parser, options, error))
    return false;
  // A UDP target given without REMOTEHOST:REMOTEPORT has nowhere to send to, so send texts are
  // refused for it.
  if (!options.sends.isEmpty() && options.target.kind == TCaptureTarget::Udp &&
      options.target.host.isEmpty())
    return Fail(error,
                QStringLiteral("--send over udp needs udp:LISTENPORT:REMOTEHOST:REMOTEPORT"));
  return true;
}
