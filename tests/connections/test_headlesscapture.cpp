/*
 * Tests the headless capture mode from its command line to its log file. Options go through
 * AddCaptureOptions and ReadCaptureOptions. A THeadlessCapture is then started against a real far
 * end: a QTcpServer, UDP sockets, a pseudo-terminal, or a raw socket served from a thread of its
 * own. The test drives that far end and waits for a byte count or for the finished signal. It
 * calls Stop and reads the log back with LoadLogFile to check which bytes became which rows, in
 * which direction and order. The slow-disk tests also check that reading pauses while the log
 * writer lags behind the backlog limit.
 */
#include "codecs/modbusrequest.h"
#include "connections/captureoptions.h"
#include "connections/headlesscapture.h"
#include "englishtexts.h"
#include "manualresolver.h"
#include "pipeline/databinary.h"
#include "pipeline/datalog.h"
#include "pipeline/datamodbus.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/dataobjectregistry.h"
#include "pipeline/logfile.h"
#include "pipeline/responderstore.h"
#include "waitfor.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The options as the program reads them from its command line.
bool Read(const QStringList &arguments, TCaptureOptions &options, QString *error) {
  // Reads the arguments the same way the program does, so an error comes back in the same text a
  // user would see.
  QCommandLineParser parser;
  AddCaptureOptions(parser);
  // QCommandLineParser::parse takes the first element as the program name, so one is put in front
  // of the arguments or the first option would be lost.
  if (!parser.parse(QStringList{QStringLiteral("pelmarterm")} + arguments)) {
    *error = parser.errorText();
    return false;
  }
  // The result and the error for bad values, such as a bad target, parser or filter, come from
  // ReadCaptureOptions.
  return ReadCaptureOptions(parser, options, error);
}

// Each target string must parse into its kind, its path or host, its port and its serial settings.
// Without settings, a serial target gets 9600, N, 8 and "1", as the first case shows.
TEST(CaptureOptionsTest, TargetsAndTheirSettings) {
  // pathOrHost is checked against the path for serial targets and against the host otherwise.
  // stopBits is text so that "1.5" can be given.
  struct {
    const char *text;
    TCaptureTarget::TKind kind;
    const char *pathOrHost;
    int port;
    uint32_t speed;
    char parity;
    int dataBits;
    const char *stopBits;
  } const cases[] = {
      {"serial:/dev/ttyUSB0", TCaptureTarget::Serial, "/dev/ttyUSB0", 0, 9600, 'N', 8, "1"},
      {"serial:/dev/ttyS1:115200", TCaptureTarget::Serial, "/dev/ttyS1", 0, 115200, 'N', 8, "1"},
      {"serial:/dev/ttyS1:19200,e,7,1.5", TCaptureTarget::Serial, "/dev/ttyS1", 0, 19200, 'E', 7,
       "1.5"},
      // A path with colons of its own keeps them.
      {"serial:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:57600,O,8,2",
       TCaptureTarget::Serial, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 0, 57600,
       'O', 8, "2"},
      {"serial:/dev/serial/by-path/pci-0000:00:14.0-port0", TCaptureTarget::Serial,
       "/dev/serial/by-path/pci-0000:00:14.0-port0", 0, 9600, 'N', 8, "1"},
      {"tcp:127.0.0.1:10001", TCaptureTarget::Tcp, "127.0.0.1", 10001, 9600, 'N', 8, "1"},
      {"TCP:[::1]:80", TCaptureTarget::Tcp, "::1", 80, 9600, 'N', 8, "1"},
      {"udp:10001:127.0.0.1:10002", TCaptureTarget::Udp, "127.0.0.1", 10002, 9600, 'N', 8, "1"},
      {"udp:0", TCaptureTarget::Udp, "", 0, 9600, 'N', 8, "1"},
  };
  // SCOPED_TRACE puts the target text on every failure, so the case that broke can be seen among
  // the others.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TCaptureTarget target;
    QString error;
    // The error text is printed only when the parse fails.
    ASSERT_TRUE(ParseCaptureTarget(QString::fromLatin1(c.text), target, &error))
        << error.toStdString();
    EXPECT_EQ(target.kind, c.kind);
    // A serial target keeps its device in path; TCP and UDP targets keep theirs in host.
    EXPECT_EQ(c.kind == TCaptureTarget::Serial ? target.path : target.host, c.pathOrHost);
    EXPECT_EQ(target.port, c.port);
    EXPECT_EQ(target.speed, c.speed);
    EXPECT_EQ(target.parity, c.parity);
    EXPECT_EQ(target.dataBits, c.dataBits);
    EXPECT_EQ(target.stopBits, c.stopBits);
  }
  // An existing path whose last part could pass for settings stays whole.
  QTemporaryDir dir;
  // A file name whose last colon-separated part reads like serial settings. The test creates it,
  // because the parser is expected to keep such a name whole only when the path exists.
  const QString path = dir.filePath(QStringLiteral("pci-0000:00:1d.0-usb-0:1.1:1.0"));
  // The file must exist before the parse, or the tail could be read as settings.
  ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
  TCaptureTarget target;
  // A null error pointer is passed, which ParseCaptureTarget must accept.
  ASSERT_TRUE(ParseCaptureTarget(QStringLiteral("serial:") + path, target, nullptr));
  // The whole name, colons included, is the path.
  EXPECT_EQ(target.path, path);
}

// Every case must be refused, and its error must contain the given fragment. Matching only a
// fragment keeps the cases independent of the rest of each message.
TEST(CaptureOptionsTest, BadArgumentsSayWhatIsWrong) {
  const TEnglishTexts english; // as the capture mode reads its options
  const struct {
    QStringList arguments;
    const char *says;
  } cases[] = {
      {{"--capture", "com1"}, "unknown capture target"},
      {{"--capture", "serial:"}, "names no port"},
      {{"--capture", "serial:/dev/ttyS0:9600,X,8,1"}, "not serial line settings"},
      // A bad speed is named, not taken for a part of the path.
      {{"--capture", "serial:/dev/ttyUSB0:abc"}, "\"abc\" are not serial line settings"},
      {{"--capture", "serial:/dev/ttyUSB0:10"}, "\"10\" are not serial line settings"},
      {{"--capture", "tcp:127.0.0.1"}, "not HOST:PORT"},
      {{"--capture", "tcp:127.0.0.1:70000"}, "not HOST:PORT"},
      {{"--capture", "udp:x"}, "not a port to listen on"},
      {{"--capture", "udp:1:host"}, "not REMOTEHOST:REMOTEPORT"},
      {{"--capture", "tcp:h:1", "--parser", "modbus"}, "unknown parser"},
      {{"--capture", "tcp:h:1", "--parser", "suffix:0D0"}, "not pairs of hexadecimal"},
      {{"--capture", "tcp:h:1", "--parser", "length:0"}, "not a number from 1"},
      {{"--capture", "tcp:h:1", "--parser", "gap:-1"}, "not a number of milliseconds"},
      {{"--capture", "tcp:h:1", "--parser", "gap:1000000001"}, "not a number of milliseconds"},
      {{"--capture", "tcp:h:1", "--parser", "lenfield:size=3"}, "\"size=3\" is not one of"},
      {{"--capture", "tcp:h:1", "--parser", "lenfield:offset"}, "\"offset\" is not one of"},
      {{"--capture", "tcp:h:1", "--parser", "lenfield:start=A"}, "\"start=A\" is not one of"},
      {{"--capture", "tcp:h:1", "--parser", "lenfield:order=be,width=2"}, "\"width=2\""},
      {{"--capture", "tcp:h:1", "--max-length", "-1"}, "--max-length"},
      {{"--capture", "tcp:h:1", "--interval", "soon"}, "--interval"},
      {{"--capture", "tcp:h:1", "--send", "{0x41"}, "End character"},
      {{"--capture", "udp:1", "--send", "A"}, "needs udp:LISTENPORT:REMOTEHOST:REMOTEPORT"},
      {{"--capture", "tcp:h:1", "--capture", "tcp:h:2"}, "exactly one"},
      {{"--capture", "tcp:h:1", "--respond", "/pt-no-such/pt.responder.xml"}, "--respond"},
      {{"--capture", "tcp:h:1", "--respond", "/"}, "--respond"},
      {{"--capture", "tcp:h:1", "--filter", "unit=1"}, "--filter needs --parser modbus-rtu"},
      {{"--capture", "tcp:h:1", "--parser", "modbus-tcp", "--filter", "unit=1 fc=x"},
       "--filter: \"fc=x\": fc must be a number from 1 to 127"},
      {{"--capture", "tcp:h:1", "--parser", "modbus-tcp", "--filter", " "},
       "--filter: No term given"},
      {{"--capture", "tcp:h:1", "--parser", "modbus-rtu", "--filter", "fc=3 unanswered"},
       "\"unanswered\" cannot be told in a capture"},
  };
  // Each case gets fresh options, so what one case sets cannot reach the next.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    TCaptureOptions options;
    QString error;
    // A refusal may come either from QCommandLineParser or from ReadCaptureOptions; both write to
    // error.
    EXPECT_FALSE(Read(c.arguments, options, &error));
    // The error printed on failure shows what was said instead.
    EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
  }
}

// Two sends, an interval and a zero maximum length parse together. The suffix hex "0d0A" is read
// regardless of letter case and becomes "\r\n".
TEST(CaptureOptionsTest, ParsersSendsAndDefaults) {
  TCaptureOptions options;
  QString error;
  ASSERT_TRUE(Read({"--capture", "tcp:localhost:5", "--parser", "suffix:0d0A", "--send", "AT\\r",
                    "--send", "{0x2A,0x61}", "--interval", "250", "--max-length", "0"},
                   options, &error))
      << error.toStdString();
  // The suffix parser is picked from the "suffix:" prefix.
  EXPECT_EQ(options.parser, TCaptureOptions::Suffix);
  EXPECT_EQ(options.suffix, QByteArray("\r\n"));
  // "AT\\r" has its escape turned into a carriage return, and the brace list {0x2A,0x61} becomes
  // the two bytes "*a". They are kept in the order given.
  EXPECT_EQ(options.sends, QList<QByteArray>({"AT\r", "*a"}));
  EXPECT_EQ(options.intervalMs, 250);
  // An explicit 0 is accepted and kept, not replaced by the default.
  EXPECT_EQ(options.maxLength, 0);
  // Without --log, the log is "-".
  EXPECT_EQ(options.log, "-");

  // A second read with other options, to see the defaults that the first read overrode.
  TCaptureOptions plain;
  ASSERT_TRUE(
      Read({"--capture", "tcp:h:1", "--parser", "length:16", "--log", "x.txt"}, plain, &error));
  EXPECT_EQ(plain.parser, TCaptureOptions::Length);
  EXPECT_EQ(plain.length, 16);
  // Without --max-length, the maximum length is 1024.
  EXPECT_EQ(plain.maxLength, 1024);
  EXPECT_EQ(plain.log, "x.txt");
}

// The three Modbus parser names are matched regardless of letter case, as "MODBUS-ASCII" shows.
TEST(CaptureOptionsTest, ModbusSilenceAndLengthFieldParsers) {
  const struct {
    const char *parser;
    TCaptureOptions::TParser kind;
  } modbus[] = {{"modbus-rtu", TCaptureOptions::ModbusRtu},
                {"MODBUS-ASCII", TCaptureOptions::ModbusAscii},
                {"modbus-tcp", TCaptureOptions::ModbusTcp}};
  for (const auto &c : modbus) {
    TCaptureOptions options;
    QString error;
    ASSERT_TRUE(Read({"--capture", "tcp:h:1", "--parser", c.parser}, options, &error));
    EXPECT_EQ(options.parser, c.kind);
  }
  TCaptureOptions gap;
  QString error;
  // gap:0 and gap:1000000000 are the ends of the accepted range. The refused cases above show that
  // -1 and 1000000001 fall outside it.
  ASSERT_TRUE(Read({"--capture", "tcp:h:1", "--parser", "gap:0"}, gap, &error));
  EXPECT_EQ(gap.parser, TCaptureOptions::Gap);
  EXPECT_EQ(gap.gapMs, 0);
  ASSERT_TRUE(Read({"--capture", "tcp:h:1", "--parser", "gap:1000000000"}, gap, &error));
  EXPECT_EQ(gap.gapMs, 1000000000);

  TCaptureOptions field;
  // Every lenfield key given at once. The start bytes are given as hex, and add keeps its sign.
  ASSERT_TRUE(Read(
      {"--capture", "tcp:h:1", "--parser", "lenfield:offset=2,size=2,order=LE,add=+4,start=aa55"},
      field, &error))
      << error.toStdString();
  EXPECT_EQ(field.parser, TCaptureOptions::LengthField);
  // offset=2, size=2, order=LE and add=+4 fill the format as shown: the start bytes, 2, 2, false,
  // 4.
  EXPECT_EQ(field.lengthField, (TLengthFieldFormat{QByteArray("\xAA\x55"), 2, 2, false, 4}));
  // With only add given, the other members keep their defaults: no start bytes, offset 0, size 1
  // and true. Here add is -2.
  ASSERT_TRUE(Read({"--capture", "tcp:h:1", "--parser", "lenfield:add=-2"}, field, &error));
  EXPECT_EQ(field.lengthField, (TLengthFieldFormat{{}, 0, 1, true, -2}));
}

// The rows of a log file: received and sent bytes, and log texts.
TEST(CaptureOptionsTest, ModbusToleranceAndStrictReachTheParser) {
  // --modbus-tolerance defaults to 50 and --modbus-strict to false. Both 0 and 10000 are accepted.
  const struct {
    QStringList arguments;
    int toleranceMs;
    bool strict;
  } good[] = {
      {{}, 50, false},
      {{"--modbus-tolerance", "0"}, 0, false},
      {{"--modbus-tolerance", "16", "--modbus-strict"}, 16, true},
      {{"--modbus-tolerance", "10000"}, 10000, false},
      {{"--modbus-strict"}, 50, true},
  };
  for (const auto &c : good) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    TCaptureOptions options;
    QString error;
    // The common arguments come first, so each case adds only its own tolerance and strict
    // options.
    ASSERT_TRUE(Read(QStringList{"--capture", "tcp:h:1", "--parser", "modbus-rtu"} + c.arguments,
                     options, &error))
        << error.toStdString();
    EXPECT_EQ(options.modbusToleranceMs, c.toleranceMs);
    EXPECT_EQ(options.modbusStrict, c.strict);
    // The capture is constructed but never started, only to look at the receiver it builds from
    // the options.
    const THeadlessCapture capture(options);
    const TVexlinParser_Modbus &parser = capture.Receiver().fVexlinParser_Modbus;
    // The receiver's active parser is its Modbus parser, not another of its parsers.
    EXPECT_EQ(capture.Receiver().Parser(), &parser);
    // The parser keeps its tolerance in kArrivalPerMs units per millisecond. The product is formed
    // in int64_t, not in int.
    EXPECT_EQ(parser.Tolerance(), int64_t{c.toleranceMs} * kArrivalPerMs);
    EXPECT_EQ(parser.Strict(), c.strict);
  }
  // Every one of these is refused, and the error names the option: a negative value, one over
  // 10000, an explicit plus sign, a unit, an empty value, an exponent and a hex value.
  for (const char *bad : {"-1", "10001", "+5", "16ms", "", "1e3", "0x10"}) {
    SCOPED_TRACE(bad);
    TCaptureOptions options;
    QString error;
    EXPECT_FALSE(Read({"--capture", "tcp:h:1", "--parser", "modbus-rtu", "--modbus-tolerance", bad},
                      options, &error));
    EXPECT_TRUE(error.contains(QLatin1String("--modbus-tolerance"))) << error.toStdString();
  }
}

// The Modbus role comes from the other options. With neither --send nor --respond it is Any. With
// --send it is Responses. With --respond it is Requests, even when --send is also given.
TEST(CaptureOptionsTest, TheModbusRoleFollowsWhoTheProgramIs) {
  QTemporaryDir dir;
  // --respond needs a file that exists and can be read; the refused cases show a missing path and
  // a directory. So a default responder file is saved first.
  const QString rules = dir.filePath("pt.responder.xml");
  QString error;
  ASSERT_TRUE(SaveResponderFile(rules, TResponderSettings(), error)) << error.toStdString();
  const struct {
    QStringList arguments;
    TModbusRole role;
  } cases[] = {
      {{}, TModbusRole::Any},                                       // a monitor
      {{"--send", "{0x01,0x03}"}, TModbusRole::Responses},          // the master
      {{"--respond", rules}, TModbusRole::Requests},                // the device
      {{"--respond", rules, "--send", "A"}, TModbusRole::Requests}, // a device that also talks
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    TCaptureOptions options;
    ASSERT_TRUE(Read(QStringList{"--capture", "tcp:h:1", "--parser", "modbus-rtu"} + c.arguments,
                     options, &error))
        << error.toStdString();
    // CaptureModbusRole and the parser inside a constructed capture must agree on the role.
    EXPECT_EQ(CaptureModbusRole(options), c.role);
    const THeadlessCapture capture(options);
    EXPECT_EQ(capture.Receiver().fVexlinParser_Modbus.Role(), c.role);
  }
}

// One row of a loaded log, reduced to its direction and bytes. Log lines keep their text as UTF-8.
struct TLoadedRow {
  int direction; // spRx, spTx, or -1 for a log line
  QByteArray bytes;
};

// Loads the log and keeps binary rows, Modbus rows among them, with their direction and bytes. Log
// rows get direction -1. Any other kind of object is skipped. A failed load fails the test through
// EXPECT_TRUE but still returns the rows read so far.
std::vector<TLoadedRow> LoadRows(const QString &name) {
  std::vector<TLoadedRow> rows;
  EXPECT_TRUE(LoadLogFile(name, [&](std::unique_ptr<TVexlinDataObject> o) {
    if (auto *b = dynamic_cast<TVexlinDataBinary *>(o.get()))
      rows.push_back({b->Direction, b->Data().toByteArray()});
    else if (auto *l = dynamic_cast<TVexlinDataLog *>(o.get()))
      rows.push_back({-1, l->Text.toUtf8()});
  }));
  return rows;
}

// The bytes of the rows in one direction, in log order. Direction -1 gives the log lines.
QList<QByteArray> Packets(const std::vector<TLoadedRow> &rows, int direction) {
  QList<QByteArray> packets;
  for (const TLoadedRow &row : rows)
    if (row.direction == direction)
      packets.append(row.bytes);
  return packets;
}

// The fixture for captures run against a live far end. Each test gets its own temporary directory
// for logs and responder files.
class HeadlessCaptureTest : public ::testing::Test {
protected:
  // The data object registry is initialized and its classes registered before each test, and it is
  // finalized after, so each test starts from the same registry.
  void SetUp() override {
    VexlinDataObjects_Initialize();
    RegisterVexlinDataObjectClasses();
  }
  // The test environment keeps the UDP connection's module query on loopback.
  void TearDown() override { VexlinDataObjects_Finalize(); }

  // Options for one target, with every other option left at its default and the log placed in the
  // fixture's temporary directory.
  TCaptureOptions Options(const QString &target) {
    TCaptureOptions options;
    QString error;
    // A target that fails to parse fails the test, but the options are still returned.
    EXPECT_TRUE(ParseCaptureTarget(target, options.target, &error)) << error.toStdString();
    options.log = dir.filePath(QStringLiteral("capture.vexlin.txt"));
    return options;
  }

  // Runs a capture until it finishes by itself; its exit code and reason.
  struct TEnd {
    // code stays -1 until finished is emitted, so the tests wait for code >= 0.
    int code = -1;
    QString reason;
  };
  // A capture started, its end recorded in `end`.
  static std::unique_ptr<THeadlessCapture>
  Started(const TCaptureOptions &options, TEnd &end,
          std::shared_ptr<THostResolver> resolver = SystemResolver()) {
    // The resolver is set before Start. A test that must not use DNS passes its own.
    auto capture = std::make_unique<THeadlessCapture>(options);
    capture->Resolver = std::move(resolver);
    QObject::connect(capture.get(), &THeadlessCapture::finished,
                     [&end](int code, const QString &why) {
                       end.code = code;
                       end.reason = why;
                     });
    int code = -1;
    QString error;
    // Start's exit code is not checked here; a failed Start fails the test and prints its error.
    EXPECT_TRUE(capture->Start(code, error)) << error.toStdString();
    return capture;
  }
  // The capture's connection as the far end sees it.
  static QTcpSocket *Accepted(QTcpServer &server) {
    EXPECT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    return server.nextPendingConnection();
  }

  // Removed with the fixture, together with every log written in it.
  QTemporaryDir dir;
};

// With no parser chosen, both sends go out once at the start. The received stream is cut into
// frames, and the unfinished last frame is still logged when the peer closes.
TEST_F(HeadlessCaptureTest, TcpFramesTheSendsAndTheLastPieceEndInTheLog) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  TCaptureOptions options = Options(QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()));
  // Two sends 10 ms apart. The far end reads them as one run of 5 bytes, 3 + 2.
  options.sends = {"AT\r", "*a"};
  options.intervalMs = 10;
  TEnd end;
  const auto capture = Started(options, end);
  QTcpSocket *peer = Accepted(server);
  ASSERT_TRUE(peer);
  // Waits until both sends are in. A single waitForReadyRead could return after only the first.
  ASSERT_TRUE(WaitFor([&] {
    peer->waitForReadyRead(5);
    return peer->bytesAvailable() >= 5;
  }));
  EXPECT_EQ(peer->readAll(), "AT\r*a");
  // Two whole frames, then a frame the far end never finishes.
  peer->write(QByteArray("*a\x00\x02"
                         "AB"
                         "*a\x00\x01"
                         "C"
                         "*a\x00\x09"
                         "xy",
                         17));
  peer->flush();
  // All 17 bytes are in before the peer closes, so the close cannot cut the data short.
  ASSERT_TRUE(WaitFor([&] { return capture->BytesReceived() == 17; }));
  peer->disconnectFromHost();
  // The peer closing is enough to end the capture, and it ends with kExitClean.
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
  EXPECT_EQ(end.code, THeadlessCapture::kExitClean);
  capture->Stop();

  const std::vector<TLoadedRow> rows = LoadRows(options.log);
  // The three frames in the order sent, the last one with only the two bytes it has.
  EXPECT_EQ(Packets(rows, spRx), QList<QByteArray>({QByteArray("*a\x00\x02"
                                                               "AB",
                                                               6),
                                                    QByteArray("*a\x00\x01"
                                                               "C",
                                                               5),
                                                    QByteArray("*a\x00\x09"
                                                               "xy",
                                                               6)}));
  EXPECT_EQ(Packets(rows, spTx), QList<QByteArray>({"AT\r", "*a"}));
  // The connection writes lines of its own into the log besides the data.
  EXPECT_FALSE(Packets(rows, -1).isEmpty()); // the connection's own lines
  // Rows counts every row in the log, log lines included, and the summary starts with that count
  // and the byte count.
  EXPECT_EQ(capture->Rows(), static_cast<int64_t>(rows.size()));
  EXPECT_TRUE(capture->Summary().startsWith(QStringLiteral("%1 rows, 17 bytes").arg(rows.size())));
}

// With the modbus-rtu parser, each Modbus frame becomes a Modbus row and stray bytes become plain
// rows. A frame is looked for only where a received segment starts.
TEST_F(HeadlessCaptureTest, ModbusFramesFromAPeerBecomeModbusRowsOfTheLog) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QString error;
  TCaptureOptions options = Options(QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()));
  // Read fills in every option, so the placeholder target from Read replaces the one from Options,
  // and the log falls back to "-" as the defaults test shows. Host, port and log are therefore set
  // again below.
  ASSERT_TRUE(Read({"--capture", "tcp:h:1", "--parser", "modbus-rtu"}, options, &error));
  options.target.port = server.serverPort();
  options.target.host = QStringLiteral("127.0.0.1");
  options.log = dir.filePath(QStringLiteral("capture.vexlin.txt"));
  TEnd end;
  const auto capture = Started(options, end);
  QTcpSocket *peer = Accepted(server);
  ASSERT_TRUE(peer);
  // A request with a byte of noise behind it, its response in a segment of
  // its own, then a frame of a function whose length only the end of the
  // stream tells. A frame is looked for where a segment starts, never
  // inside the noise.
  const QByteArray request = QByteArray::fromHex("010300000002C40B");
  const QByteArray response = QByteArray::fromHex("01030400010002") + QByteArray::fromHex("2A32");
  const QByteArray segments[] = {request + "\xFF", response, QByteArray::fromHex("0141AABB")};
  // Each segment is written and waited for before the next, so each arrives in a read of its own
  // rather than merged with the one after.
  qsizetype sent = 0;
  for (const QByteArray &segment : segments) {
    peer->write(segment);
    peer->flush();
    sent += segment.size();
    ASSERT_TRUE(WaitFor([&] { return capture->BytesReceived() == sent; }));
  }
  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
  capture->Stop();

  // Each received row with a flag telling whether it was logged as a Modbus row.
  std::vector<std::pair<QByteArray, bool>> received; // bytes, a Modbus row
  ASSERT_TRUE(LoadLogFile(options.log, [&](std::unique_ptr<TVexlinDataObject> o) {
    // Only received rows count here; the capture sends nothing in this test.
    if (auto *b = dynamic_cast<TVexlinDataBinary *>(o.get()); b && b->Direction == spRx)
      received.emplace_back(b->Data().toByteArray(),
                            dynamic_cast<TVexlinDataBinary_Modbus *>(b) != nullptr);
  }));
  // The request and the response are Modbus rows. The noise byte is a plain row of its own. The
  // last segment is a Modbus row even though its length is known only at the end of the stream.
  const std::vector<std::pair<QByteArray, bool>> expected = {
      {request, true}, {"\xFF", false}, {response, true}, {QByteArray::fromHex("0141AABB"), true}};
  EXPECT_EQ(received, expected);
}

// --filter logs only the frames its expression describes, read as the
// find bar reads it: the capture pairs responses with the requests it sent,
// so "time>N" holds for an answer that took long enough.
TEST_F(HeadlessCaptureTest, FilterLogsOnlyTheModbusFramesItDescribes) {
  // The request is exactly the bytes of the --send list below; the test checks this at the peer.
  const QByteArray request = QByteArray::fromHex("000100000006110300000002");
  const QByteArray response = QByteArray::fromHex("00010000000711030400010002");
  const QByteArray exception = QByteArray::fromHex("000200000003118302");
  const QByteArray other = QByteArray::fromHex("0003000000050504020001");
  // Runs a capture that sends the request, is answered after 150 ms, then
  // gets an exception and a frame of another unit; the rows it logged.
  auto run = [&](const QString &filter) {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    TCaptureOptions options;
    QString error;
    const QString log = dir.filePath(QStringLiteral("filter.vexlin.txt"));
    // The same log path is reused across runs, so an older log must not be read back.
    QFile::remove(log);
    EXPECT_TRUE(
        Read({"--capture", QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()), "--parser",
              "modbus-tcp", "--filter", filter, "--send",
              "{0x00,0x01,0x00,0x00,0x00,0x06,0x11,0x03,0x00,0x00,0x00,0x02}", "--log", log},
             options, &error))
        << error.toStdString();
    TEnd end;
    const auto capture = Started(options, end);
    QTcpSocket *peer = Accepted(server);
    EXPECT_TRUE(peer);
    QByteArray asked;
    EXPECT_TRUE(WaitFor([&] {
      peer->waitForReadyRead(5);
      asked += peer->readAll();
      return asked.size() >= request.size();
    }));
    EXPECT_EQ(asked, request);
    // This wait makes the response at least 150 ms late, which is what "time>100" is tested
    // against.
    QThread::msleep(150);
    peer->write(response);
    peer->flush();
    // The response is read and paired before the exception and the other frame arrive.
    EXPECT_TRUE(WaitFor([&] { return capture->BytesReceived() == response.size(); }));
    peer->write(exception + other);
    peer->flush();
    EXPECT_TRUE(WaitFor([&] {
      return capture->BytesReceived() == response.size() + exception.size() + other.size();
    }));
    peer->disconnectFromHost();
    EXPECT_TRUE(WaitFor([&] { return end.code >= 0; }));
    capture->Stop();
    const std::vector<TLoadedRow> rows = LoadRows(log);
    // Rows counts only what was written, so with a filter it matches the rows read back.
    EXPECT_EQ(capture->Rows(), int64_t(rows.size()));
    QList<QByteArray> logged;
    for (const TLoadedRow &row : rows)
      logged.append(row.bytes);
    return logged;
  };
  // No case expects connection lines, so with --filter the log holds only frames that match.
  // "unit=17" and "unit=0x11" name the same unit in decimal and in hex.
  const struct {
    const char *filter;
    QList<QByteArray> logged;
  } cases[] = {
      {"unit=17", {request, response, exception}},
      {"unit=0x11 response", {response, exception}},
      {"exception=2", {exception}},
      {"time>100", {response}},
      {"request fc=4", {}},
  };
  // Each filter gets a fresh capture through run.
  for (const auto &c : cases)
    EXPECT_EQ(run(QString::fromLatin1(c.filter)), c.logged) << c.filter;
}

// The rule answers first; the emulated device answers the rest for its own unit, and nothing
// answers any other unit.
TEST_F(HeadlessCaptureTest, RespondAnswersAPeerByTheRulesAndThenTheDevice) {
  const QString file = dir.filePath(QStringLiteral("rig.xml"));
  TResponderSettings rig;
  TResponderRule rule; // a function of the rig's own, answered by a rule
  rule.request = QStringLiteral("{??,??,0,0,0,2,7,0x41}");
  rule.response = QStringLiteral("{REQ[0]}{REQ[1]}{0,0,0,3,7,0xC1,0x5A}");
  rig.rules.push_back(rule);
  rig.device.enabled = true;
  rig.device.unit = 7;
  // Holding register 5 of unit 7 holds 0x1234, so a read of that register can be checked by its
  // bytes.
  rig.device.tables[mtHoldingRegisters][5] = {0x1234, QStringLiteral("setpoint")};
  QString error;
  ASSERT_TRUE(SaveResponderFile(file, rig, error)) << error.toStdString();

  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  TCaptureOptions options;
  ASSERT_TRUE(Read({"--capture", QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()),
                    "--parser", "modbus-tcp", "--respond", file, "--log",
                    dir.filePath(QStringLiteral("capture.vexlin.txt"))},
                   options, &error))
      << error.toStdString();
  TEnd end;
  const auto capture = Started(options, end);
  QTcpSocket *peer = Accepted(server);
  ASSERT_TRUE(peer);
  // Writes the request and collects bytes until `answer` of them arrive or ms pass. WaitFor's
  // result is ignored, so a short or missing answer shows up as a mismatch in the returned hex.
  // QByteArray::fromHex skips characters that are not hex, such as the space in the requests
  // below.
  auto ask = [&](const QByteArray &hex, qsizetype answer, int ms = 5000) {
    peer->write(QByteArray::fromHex(hex));
    peer->flush();
    QByteArray got;
    WaitFor(
        [&] {
          got += peer->readAll();
          return got.size() >= answer;
        },
        ms);
    return got.toHex();
  };
  // The rule's answer: the request's first two bytes, 01 02, followed by the rule's literal bytes.
  EXPECT_EQ(ask("0102000000020741", 9), "01020000000307c15a");
  // The device answers a read of register 5 with the value stored there; the answer ends in 1234.
  EXPECT_EQ(ask("0a0b000000060703000500 01", 11), "0a0b000000050703021234");
  // A read of register 6, which is not in the table, gets a shorter answer of three bytes after
  // the header.
  EXPECT_EQ(ask("0a0c000000060703000600 01", 9), "0a0c00000003078302");
  // Only 300 ms wait for one byte: a request for unit 8 gets no answer.
  EXPECT_EQ(ask("0a0d000000060806000500 01", 1, 300), "") << "another unit is not answered";
  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
  capture->Stop();
  const std::vector<TLoadedRow> rows = LoadRows(options.log);
  // Three answers were sent: one by the rule and two by the device.
  EXPECT_EQ(Packets(rows, spTx).size(), 3);
}

// The device answers from the window's thread while the transport's thread
// goes on cutting: every answer must still be logged after its request, and
// as a Modbus row that reads as a response.
TEST_F(HeadlessCaptureTest, EveryAnswerIsLoggedAfterItsRequestAsAResponse) {
  // A device with a single holding register. Every request of the master reads it, and each answer
  // is 11 bytes.
  const QString file = dir.filePath(QStringLiteral("rig.xml"));
  TResponderSettings rig;
  rig.device.enabled = true;
  rig.device.unit = 1;
  rig.device.tables[mtHoldingRegisters][0] = {0x0102, QString()};
  QString error;
  ASSERT_TRUE(SaveResponderFile(file, rig, error)) << error.toStdString();
  // The master on a thread of its own, so this thread's event loop is free
  // to send the answers the moment they are due, as the program's is.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  // A plain POSIX listener, so the master thread needs no Qt event loop.
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Bound to port 0 on loopback; getsockname then reads back the port the system chose.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
  TCaptureOptions options;
  ASSERT_TRUE(Read({"--capture", QStringLiteral("tcp:127.0.0.1:%1").arg(ntohs(address.sin_port)),
                    "--parser", "modbus-tcp", "--respond", file, "--log",
                    dir.filePath(QStringLiteral("capture.vexlin.txt"))},
                   options, &error))
      << error.toStdString();
  // 3000 answers of 11 bytes each: the master waits for 33000 bytes in all.
  constexpr int kRequests = 3000;
  constexpr qsizetype kAnswerSize = 11;
  // Shared with the master thread; atomics because this thread reads them while the master writes
  // them.
  std::atomic<bool> done{false};
  std::atomic<qsizetype> answered{0};
  // accept blocks until the capture, started below, connects.
  std::thread master([&] {
    const int peer = accept(listener, nullptr, nullptr);
    // Requests in bursts, so answers leave while later requests are cut.
    for (int sent = 0; peer >= 0 && sent < kRequests;) {
      QByteArray burst;
      for (int i = 0; i < 100 && sent < kRequests; ++i, ++sent)
        burst += ModbusTcpFrame(uint16_t(sent), QByteArray::fromHex("010300000001"));
      // A short or failed write ends the sending. The reading below then finds fewer answers than
      // expected.
      if (write(peer, burst.constData(), size_t(burst.size())) != burst.size())
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    char buffer[4096];
    pollfd wait{peer, POLLIN, 0};
    // Reads until every answer has arrived or 5 s pass without a byte.
    while (peer >= 0 && answered < kRequests * kAnswerSize && poll(&wait, 1, 5000) > 0) {
      const ssize_t n = read(peer, buffer, sizeof buffer);
      if (n <= 0)
        break;
      answered += n;
    }
    if (peer >= 0)
      close(peer);
    done = true;
  });
  TEnd end;
  const auto capture = Started(options, end);
  // Up to 20 s for 3000 exchanges.
  EXPECT_TRUE(WaitFor([&] { return done.load(); }, 20000));
  master.join();
  // Closed only after the master thread has joined, since that thread used it in accept.
  close(listener);
  EXPECT_EQ(answered.load(), kRequests * kAnswerSize);
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
  capture->Stop();

  // Each transaction's request row, then its answer row, as the log has them.
  std::vector<int> requestAt(kRequests, -1);
  int answers = 0;
  int row = 0;
  // row counts every object, log lines included, so positions are rows of the whole log.
  ASSERT_TRUE(LoadLogFile(options.log, [&](std::unique_ptr<TVexlinDataObject> o) {
    ++row;
    auto *m = dynamic_cast<TVexlinDataBinary_Modbus *>(o.get());
    if (!m)
      return;
    const QByteArray bytes = m->Data().toByteArray();
    // The transaction number is the frame's first two bytes, big-endian, as in the Modbus TCP
    // header.
    const int transaction = uint8_t(bytes[0]) << 8 | uint8_t(bytes[1]);
    // A fatal assertion inside the lambda returns only from the lambda; loading goes on with the
    // next row.
    ASSERT_LT(transaction, kRequests);
    // A received row is a request, so its row is recorded.
    if (m->Direction == spRx) {
      requestAt[transaction] = row;
      return;
    }
    ++answers;
    // A sent row whose request has not yet appeared means the answer was logged first.
    EXPECT_NE(requestAt[transaction], -1) << "the answer to " << transaction << " came first";
    // Each answer must decode as a response without a fault.
    EXPECT_EQ(m->Decoded().Direction, TModbusDirection::Response);
    EXPECT_EQ(m->Decoded().Fault, TModbusFault::None);
  }));
  EXPECT_EQ(answers, kRequests);
}

// Bytes followed by a pause longer than 30 ms form one packet. The pause is ended by a timer, not
// by more data.
TEST_F(HeadlessCaptureTest, SilenceEndsPacketsFromAPeer) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  TCaptureOptions options = Options(QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()));
  options.parser = TCaptureOptions::Gap;
  options.gapMs = 30;
  TEnd end;
  const auto capture = Started(options, end);
  QTcpSocket *peer = Accepted(server);
  ASSERT_TRUE(peer);
  peer->write("first");
  peer->flush();
  ASSERT_TRUE(WaitFor([&] { return capture->BytesReceived() == 5; }));
  Settle(300); // far longer than the pause: the timer closes the packet
  peer->write("sec");
  peer->flush();
  ASSERT_TRUE(WaitFor([&] { return capture->BytesReceived() == 8; }));
  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
  capture->Stop();
  // Two packets: the pause, not the close, ended the first one.
  EXPECT_EQ(Packets(LoadRows(options.log), spRx), QList<QByteArray>({"first", "sec"}));
}

// Both failures are reported by Start itself, with an exit code and an error naming the thing that
// failed.
TEST_F(HeadlessCaptureTest, AMissingPortAndAnUnwritableLogSayWhy) {
  QTcpServer probe; // a port that was free a moment ago
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  // The port is free now, so a connection to it would be refused.
  probe.close();
  {
    TCaptureOptions options = Options(QStringLiteral("serial:/dev/pt-no-such-port"));
    THeadlessCapture capture(options);
    int code = -1;
    QString error;
    // A serial port that does not exist fails in Start with kExitNotOpened, and its path is in the
    // error.
    EXPECT_FALSE(capture.Start(code, error));
    EXPECT_EQ(code, THeadlessCapture::kExitNotOpened);
    EXPECT_TRUE(error.contains(QLatin1String("pt-no-such-port"))) << error.toStdString();
  }
  {
    TCaptureOptions options = Options(QStringLiteral("tcp:127.0.0.1:%1").arg(port));
    // The log's directory does not exist.
    options.log = dir.filePath(QStringLiteral("gone/capture.vexlin.txt"));
    THeadlessCapture capture(options);
    int code = -1;
    QString error;
    // Start fails on the log with kExitLogFailed, before the refused connection could matter.
    EXPECT_FALSE(capture.Start(code, error));
    EXPECT_EQ(code, THeadlessCapture::kExitLogFailed);
    EXPECT_TRUE(error.contains(QLatin1String("gone/capture.vexlin.txt"))) << error.toStdString();
  }
}

// Connections that fail after Start are reported through finished. The reason is the English text
// after "error: ".
TEST_F(HeadlessCaptureTest, AConnectionThatDoesNotComeUpNamesItsReason) {
  // The texts must be in English for the reasons below to match.
  const TEnglishTexts english;
  ASSERT_TRUE(english.Loaded());
  QTcpServer probe; // a port that was free a moment ago
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  // A temporary listener to see whether this host has IPv6 loopback. It is closed again at the end
  // of the statement.
  const bool ipv6 = QTcpServer().listen(QHostAddress::LocalHostIPv6);
  struct {
    QString target;
    QString reason;
  } const cases[] = {
      {QStringLiteral("tcp:127.0.0.1:%1").arg(port), QStringLiteral("connection refused")},
      {QStringLiteral("tcp:[::1]:%1").arg(port), QStringLiteral("connection refused")},
      {QStringLiteral("tcp:device.invalid:%1").arg(port),
       QStringLiteral("no such host device.invalid")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    // The IPv6 case is skipped where IPv6 loopback cannot be used.
    if (c.target.contains(u'[') && !ipv6)
      continue; // no IPv6 loopback here
    // Never the real DNS: the name's lookup finds nothing.
    const auto resolver = std::make_shared<TManualResolver>();
    TEnd end;
    const auto capture = Started(Options(c.target), end, resolver);
    if (c.target.contains(QLatin1String("invalid"))) {
      // Waits until the capture has asked for exactly one name, then answers with no addresses.
      ASSERT_TRUE(WaitFor([&] { return resolver->Hosts().size() == 1; }));
      resolver->Answer({});
    }
    ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
    // A connection that never came up ends with kExitNotOpened, like a port that cannot be opened.
    EXPECT_EQ(end.code, THeadlessCapture::kExitNotOpened);
    EXPECT_TRUE(end.reason.endsWith(QStringLiteral("error: ") + c.reason))
        << end.reason.toStdString();
  }
}

// /dev/full opens, but every write to it fails with ENOSPC. So Start succeeds, and the capture
// ends once it first writes a row.
TEST_F(HeadlessCaptureTest, AFullDiskEndsTheCaptureWithTheReason) {
  if (!QFile::exists(QStringLiteral("/dev/full")))
    GTEST_SKIP() << "no /dev/full here";
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  TCaptureOptions options = Options(QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()));
  options.log = QStringLiteral("/dev/full");
  TEnd end;
  const auto capture = Started(options, end);
  QTcpSocket *peer = Accepted(server);
  ASSERT_TRUE(peer);
  // One frame is enough to make the capture write a row.
  peer->write("*a\x00\x01Z");
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
  // The write failure ends the capture with kExitLogFailed, and the reason names the log.
  EXPECT_EQ(end.code, THeadlessCapture::kExitLogFailed);
  EXPECT_TRUE(end.reason.contains(QLatin1String("/dev/full"))) << end.reason.toStdString();
}

// A UDP capture sends to its remote and cuts what it receives with the suffix parser across
// datagram boundaries. A port already in use makes Start fail.
TEST_F(HeadlessCaptureTest, UdpDatagramsFromTheRemoteAndTheSends) {
  QUdpSocket remote;
  ASSERT_TRUE(remote.bind(QHostAddress::LocalHost, 0));
  // Binding to port 0 and closing again finds a port that was free a moment ago, for the capture
  // to listen on.
  QUdpSocket probe;
  ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
  const quint16 listen = probe.localPort();
  probe.close();
  TCaptureOptions options =
      Options(QStringLiteral("udp:%1:127.0.0.1:%2").arg(listen).arg(remote.localPort()));
  options.parser = TCaptureOptions::Suffix;
  options.suffix = "\n";
  options.sends = {"ping\n"};
  THeadlessCapture capture(options);
  int code = -1;
  QString error;
  // This capture runs on this thread; WaitFor below lets it work.
  ASSERT_TRUE(capture.Start(code, error)) << error.toStdString();
  // The send goes out as one datagram to the remote.
  ASSERT_TRUE(WaitFor([&] { return remote.hasPendingDatagrams(); }));
  QByteArray got(int(remote.pendingDatagramSize()), '\0');
  remote.readDatagram(got.data(), got.size());
  EXPECT_EQ(got, "ping\n");
  // "one\ntw" and "o\n" are 8 bytes in all. The suffix parser joins them across the two datagrams
  // into "one\n" and "two\n".
  remote.writeDatagram("one\ntw", QHostAddress::LocalHost, listen);
  remote.writeDatagram("o\n", QHostAddress::LocalHost, listen);
  ASSERT_TRUE(WaitFor([&] { return capture.BytesReceived() == 8; }));
  // Stopped before the log is read.
  capture.Stop();
  EXPECT_EQ(Packets(LoadRows(options.log), spRx), QList<QByteArray>({"one\n", "two\n"}));

  // The same port taken by another socket: nothing to listen on.
  QUdpSocket taker;
  ASSERT_TRUE(taker.bind(QHostAddress::AnyIPv4, 0));
  // The capture would listen on the port taker holds, so Start must fail with kExitNotOpened and
  // some error text.
  THeadlessCapture busy(Options(QStringLiteral("udp:%1").arg(taker.localPort())));
  EXPECT_FALSE(busy.Start(code, error));
  EXPECT_EQ(code, THeadlessCapture::kExitNotOpened);
  EXPECT_FALSE(error.isEmpty());
}

// A pty whose master plays the device.
struct TPty {
  TPty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
      path = QString::fromLocal8Bit(name);
  }
  ~TPty() {
    CloseMaster();
    if (slave >= 0)
      ::close(slave);
  }
  // Sets master to -1, so closing it a second time, as the destructor does, does nothing.
  void CloseMaster() {
    if (master >= 0)
      ::close(master);
    master = -1;
  }
  int master = -1;
  int slave = -1;
  QString path;
};

// A serial capture applies its settings to the port, sends, cuts by length, and ends cleanly with
// open and close lines when the device goes away.
TEST_F(HeadlessCaptureTest, SerialPortWithItsSettingsUntilTheDeviceGoes) {
  TPty pty;
  ASSERT_FALSE(pty.path.isEmpty());
  // The slave stays open only while the capture has it.
  ::close(pty.slave);
  pty.slave = -1;
  TCaptureOptions options = Options(QStringLiteral("serial:%1:57600,N,8,2").arg(pty.path));
  options.parser = TCaptureOptions::Length;
  options.length = 4;
  options.sends = {QByteArray("\x01\x02", 2)};
  TEnd end;
  const auto capture = Started(options, end);
  termios settings{};
  ASSERT_EQ(::tcgetattr(pty.master, &settings), 0);
  // 57600,N,8,2 gives 8 data bits, no parity and two stop bits: CS8 with CSTOPB set, and neither
  // PARENB nor PARODD.
  EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), tcflag_t(CS8 | CSTOPB));
  char sent[2] = {};
  // The send arrives at the master, which reads as the device.
  ASSERT_TRUE(WaitFor([&] { return ::read(pty.master, sent, 2) == 2; }));
  EXPECT_EQ(QByteArray(sent, 2), QByteArray("\x01\x02", 2));
  // 10 bytes cut into frames of 4: ABCD, EFGH, and IJ, which is logged when the port closes.
  ASSERT_EQ(::write(pty.master, "ABCDEFGHIJ", 10), 10);
  ASSERT_TRUE(WaitFor([&] { return capture->BytesReceived() == 10; }));
  // Closing the master ends the capture with kExitClean, not as a failure.
  pty.CloseMaster(); // unplugged
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }));
  EXPECT_EQ(end.code, THeadlessCapture::kExitClean);
  capture->Stop();
  const std::vector<TLoadedRow> rows = LoadRows(options.log);
  EXPECT_EQ(Packets(rows, spRx), QList<QByteArray>({"ABCD", "EFGH", "IJ"}));
  EXPECT_EQ(Packets(rows, spTx), QList<QByteArray>({QByteArray("\x01\x02", 2)}));
  const QList<QByteArray> lines = Packets(rows, -1);
  ASSERT_FALSE(lines.isEmpty());
  // The first log line is the open, with the speed in it, and the last is the close.
  EXPECT_TRUE(lines.first().startsWith("Serial port open (")) << lines.first().toStdString();
  EXPECT_TRUE(lines.first().contains("57600")) << lines.first().toStdString();
  EXPECT_EQ(lines.last(), "Serial port close");
}

// Writes `bytes` into `fd` from a thread of its own as fast as the other end
// takes them; a socket is written without SIGPIPE. With a window, at most
// that many bytes are ahead of what `taken` says the reader has, so no
// single read of the reader's can be larger. Ends early when destroyed.
class TFlood {
public:
  // fThread is declared last, so it starts only after every other member has been initialized.
  TFlood(int fd, QByteArray bytes, bool socket, std::function<int64_t()> taken = {},
         qsizetype window = 0)
      : fBytes(std::move(bytes)), fTaken(std::move(taken)), fWindow(window),
        fThread([this, fd, socket] { Run(fd, socket); }) {}
  // fStop is checked in each pass of Run. The 50 ms poll limits how long the join can wait.
  ~TFlood() {
    fStop = true;
    fThread.join();
  }
  // True only when every byte was written, not when Run ended early.
  bool Done() const { return fDone; }

private:
  // With fTaken set, each write is limited to the window minus what is in flight. For example,
  // with a 64 KiB window, 100 KiB written and 40 KiB taken, 60 KiB is in flight and at most 4 KiB
  // more may go.
  void Run(int fd, bool socket) {
    qsizetype at = 0;
    while (at < fBytes.size() && !fStop) {
      qsizetype size = fBytes.size() - at;
      if (fTaken) {
        size = std::min(size, fWindow - (at - static_cast<qsizetype>(fTaken())));
        // The reader is a full window behind, so nothing is written until it catches up.
        if (size <= 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
      }
      pollfd room{fd, POLLOUT, 0};
      // Waits for room at most 50 ms, so fStop is checked again even when the reader has stopped.
      if (::poll(&room, 1, 50) <= 0)
        continue;
      const char *data = fBytes.constData() + at;
      // MSG_NOSIGNAL: a closed socket gives an error instead of killing the process with SIGPIPE.
      const ssize_t n = socket ? ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL)
                               : ::write(fd, data, static_cast<size_t>(size));
      // EAGAIN and EINTR retry; any other error ends Run with fDone false.
      if (n > 0)
        at += n;
      else if (errno != EAGAIN && errno != EINTR)
        return;
    }
    fDone = at == fBytes.size();
  }

  const QByteArray fBytes;
  const std::function<int64_t()> fTaken;
  const qsizetype fWindow;
  std::atomic<bool> fStop{false};
  std::atomic<bool> fDone{false};
  std::thread fThread; // last: starts once the rest is ready
};

// Numbered lines, so a byte lost, doubled or moved shows in the log.
QByteArray NumberedLines(qsizetype bytes) {
  QByteArray out;
  out.reserve(bytes + 8);
  for (int i = 0; out.size() < bytes; ++i)
    out.append(QByteArray::number(i).rightJustified(7, '0')).append('\n');
  return out;
}

// All packets in order, to compare with the byte stream that was sent.
QByteArray Joined(const QList<QByteArray> &packets) {
  QByteArray all;
  for (const QByteArray &p : packets)
    all.append(p);
  return all;
}

// Captures whose log writer is slowed so that it falls behind. The backlog limit is 256 KiB.
class SlowDiskCaptureTest : public HeadlessCaptureTest {
protected:
  static constexpr int64_t kLimit = 256 * 1024;
  static constexpr int kGenerousMs = 60000; // sanitizer builds write slowly

  // Frames of 4096 bytes, with the backlog limit set from kLimit.
  TCaptureOptions SlowOptions(const QString &target) {
    TCaptureOptions options = Options(target);
    options.parser = TCaptureOptions::Length;
    options.length = 4096;
    options.backlogBytes = kLimit;
    return options;
  }
  // A capture whose log goes to a disk slower than any sender here.
  std::unique_ptr<THeadlessCapture> StartedSlow(const TCaptureOptions &options, TEnd &end) {
    auto capture = std::make_unique<THeadlessCapture>(options);
    // Each write of the log waits 5 ms before it goes ahead.
    capture->Recorder().BeforeWrite = [](qsizetype) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Same connection as in Started; the resolver is left at its default.
    QObject::connect(capture.get(), &THeadlessCapture::finished,
                     [&end](int code, const QString &why) {
                       end.code = code;
                       end.reason = why;
                     });
    int code = -1;
    QString error;
    EXPECT_TRUE(capture->Start(code, error)) << error.toStdString();
    return capture;
  }
  // Reading paused while the writer was behind, and no further than one
  // read past the limit; every byte is in the log once, in order.
  void ExpectBoundedAndWhole(THeadlessCapture &capture, const TCaptureOptions &options,
                             const QByteArray &sent) {
    // A peak over the limit shows the writer was behind. A peak no larger than the limit plus the
    // largest single read shows reading stopped after that one read.
    const TReceiveBacklog &backlog = capture.Backlog();
    EXPECT_GT(backlog.PeakBehind(), kLimit) << "the writer was never behind";
    EXPECT_LE(backlog.PeakBehind(), kLimit + backlog.LargestReceive());
    EXPECT_EQ(capture.BytesReceived(), sent.size());
    const QByteArray logged = Joined(Packets(LoadRows(options.log), spRx));
    EXPECT_EQ(logged.size(), sent.size());
    // Compared whole, so a byte lost, doubled or moved shows up.
    EXPECT_TRUE(logged == sent) << "the log differs from what was sent";
  }
};

TEST_F(SlowDiskCaptureTest, TcpReadingPausesWhileTheLogIsBehindAndLosesNoByte) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const TCaptureOptions options =
      SlowOptions(QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()));
  TEnd end;
  const auto capture = StartedSlow(options, end);
  QTcpSocket *peer = Accepted(server);
  ASSERT_TRUE(peer);
  // The flood writes to the peer's socket directly, from its own thread.
  const int fd = static_cast<int>(peer->socketDescriptor());
  // The kernel would let one read take megabytes; a window keeps every
  // read small, so only the pause can keep the capture near its limit.
  const QByteArray sent = NumberedLines(2 * 1024 * 1024);
  {
    // At most 64 KiB in flight, measured by the capture's received bytes. No single read can then
    // exceed 64 KiB.
    TFlood flood(
        fd, sent, true, [&capture] { return capture->BytesReceived(); }, 64 * 1024);
    // The block ends only once the flood has joined, so the shutdown below follows the last byte
    // written.
    ASSERT_TRUE(WaitFor([&] { return flood.Done(); }, kGenerousMs));
  }
  ::shutdown(fd, SHUT_WR); // the far end closes once everything is sent
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }, kGenerousMs));
  // The reason is printed if the end is not clean.
  EXPECT_EQ(end.code, THeadlessCapture::kExitClean) << end.reason.toStdString();
  capture->Stop();
  ExpectBoundedAndWhole(*capture, options, sent);
}

TEST_F(SlowDiskCaptureTest, SerialReadingPausesWhileTheLogIsBehindAndLosesNoByte) {
  TPty pty;
  ASSERT_FALSE(pty.path.isEmpty());
  ::close(pty.slave);
  pty.slave = -1;
  // The same limit and frame size as the TCP test, on a pseudo-terminal.
  const TCaptureOptions options = SlowOptions(QStringLiteral("serial:%1:115200").arg(pty.path));
  TEnd end;
  const auto capture = StartedSlow(options, end);
  // A non-blocking master, so a full terminal buffer gives EAGAIN and TFlood's poll and stop
  // checks keep working.
  ASSERT_EQ(::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK), 0);
  const QByteArray sent = NumberedLines(2 * 1024 * 1024);
  {
    // No window: the terminal's own buffer keeps reads small.
    TFlood flood(pty.master, sent, false);
    ASSERT_TRUE(WaitFor([&] { return flood.Done(); }, kGenerousMs));
  }
  // All of it read before the device goes, so the end reads nothing more.
  ASSERT_TRUE(WaitFor([&] { return capture->BytesReceived() == sent.size(); }, kGenerousMs));
  // Closing the master only after every byte has been read, so the close cuts nothing short.
  pty.CloseMaster();
  ASSERT_TRUE(WaitFor([&] { return end.code >= 0; }, kGenerousMs));
  capture->Stop();
  ExpectBoundedAndWhole(*capture, options, sent);
}

// Datagrams the system drops while the capture is not reading are counted, reported in a line and
// shown in the summary.
TEST_F(HeadlessCaptureTest, UdpDatagramsTheSystemDroppedAreCountedInTheSummary) {
  QUdpSocket remote;
  ASSERT_TRUE(remote.bind(QHostAddress::LocalHost, 0));
  QUdpSocket probe;
  ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
  const quint16 listen = probe.localPort();
  probe.close();
  TCaptureOptions options =
      Options(QStringLiteral("udp:%1:127.0.0.1:%2").arg(listen).arg(remote.localPort()));
  options.parser = TCaptureOptions::Length;
  // One 1000-byte datagram is one frame, so logged rows can be counted against datagrams.
  options.length = 1000;
  QStringList lines; // outlives the capture, which reports to the end
  THeadlessCapture capture(options);
  // OnLine gathers the capture's report lines, among them the one about lost datagrams.
  capture.OnLine = [&lines](const QString &line) { lines.append(line); };
  int code = -1;
  QString error;
  ASSERT_TRUE(capture.Start(code, error)) << error.toStdString();
  // Sent while the capture cannot read (it runs on this thread): far more
  // than the system's buffer holds.
  int64_t sent = 0;
  // Counts only datagrams that writeDatagram accepted in full.
  auto send = [&](char fill) {
    if (remote.writeDatagram(QByteArray(1000, fill), QHostAddress::LocalHost, listen) == 1000)
      ++sent;
  };
  // 2000 datagrams of 1000 bytes, sent while the capture, on this thread, does not read.
  for (int i = 0; i < 2000; ++i)
    send(char('a' + i % 26));
  // The system tells its count with the next datagram it queues, which
  // finds room once the capture has read.
  ASSERT_TRUE(WaitFor([&] { return capture.BytesReceived() > 0; }));
  send('z');
  // Every datagram sent is either received, as 1000 bytes, or counted lost.
  ASSERT_TRUE(WaitFor([&] {
    return capture.BytesReceived() / 1000 + capture.DatagramsLost() == sent;
  })) << capture.BytesReceived()
      << " bytes, " << capture.DatagramsLost() << " lost of " << sent;
  const uint32_t lost = capture.DatagramsLost();
  EXPECT_GT(lost, 0u);
  // A report line mentions the loss.
  EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) {
    return l.contains(QLatin1String("datagrams lost"));
  })) << lines.join(u'\n').toStdString();
  capture.Stop();
  // Each datagram received is one row.
  EXPECT_EQ(Packets(LoadRows(options.log), spRx).size(), sent - lost);
  // The summary ends with the time in seconds, then the number lost.
  EXPECT_TRUE(capture.Summary().endsWith(QStringLiteral(" s, %1 datagrams lost").arg(lost)))
      << capture.Summary().toStdString();
}

// A log on a FIFO with no reader is refused by Start with a reason, rather than waiting for a
// reader.
TEST_F(HeadlessCaptureTest, ALogOnAPipeNobodyReadsIsRefusedAtOnce) {
  const TEnglishTexts english;
  ASSERT_TRUE(english.Loaded());
  const QString fifo = dir.filePath(QStringLiteral("log.fifo"));
  // A FIFO that nobody opens for reading.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The serial port does not exist. The expected error is still about the log, so the log is
  // checked first.
  TCaptureOptions options = Options(QStringLiteral("serial:/dev/pt-no-such-port"));
  options.log = fifo;
  int code = -1;
  QString error;
  // On a thread of its own: an open that waits for a reader is released by
  // opening one, and fails the test instead of hanging it.
  auto start = std::async(std::launch::async, [&] {
    THeadlessCapture capture(options);
    const bool started = capture.Start(code, error);
    capture.Stop();
    return started;
  });
  // After 10 s the start is taken as hung: a reader is opened to release it, then the test fails.
  if (start.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int release = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
    start.wait();
    ::close(release);
    FAIL() << "a log on a pipe nobody reads hung the start";
  }
  // get returns whether Start succeeded; code and error were written by the thread.
  EXPECT_FALSE(start.get());
  EXPECT_EQ(code, THeadlessCapture::kExitLogFailed);
  // The reason must be exactly this text, with the FIFO's path.
  EXPECT_EQ(
      error,
      QStringLiteral("the log \"%1\" cannot be written: no program reads the pipe").arg(fifo));
}

} // namespace
