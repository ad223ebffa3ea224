// Modbus RTU across the links engineers really use, read by the capture: a
// USB serial adapter that hands every frame over in two pieces (mbpoll
// polling a pymodbus server through it), ten thousand random reads of the
// simulator from a raw master, and RTU requests tunnelled over TCP in
// segments. The peers are tests/peers/rtu_links.py and mbpoll; each run
// prints its seed, and PT_LINKS_SEED=N repeats one. PT_SKIP_PEERS=1 skips
// these where the peers cannot be installed; otherwise a missing peer fails
// with what to install.
#include "codecs/modbusframing.h"
#include "peerscript.h"
#include "pipeline/datamodbus.h"
#include "pipeline/logfile.h"
#include "pipeline/responderstore.h"
#include "waitfor.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

uint32_t Seed() {
  bool ok = false;
  const uint32_t seed = qEnvironmentVariable("PT_LINKS_SEED").toUInt(&ok);
  return ok ? seed : std::random_device{}();
}

// One frame the peer put on the line, in the order it did.
struct TLineFrame {
  char side;        // 'C' client (master), 'S' server; 'Q' request, 'A' answer
  QByteArray bytes; // the whole frame
  int cut = 0;      // the relay: the bytes of the first piece
  double heldMs = 0;
};

// A run of rtu_links.py until the test ends.
class TLinkPeer : public TPeerScript {
public:
  bool Start(const QStringList &arguments) {
    return StartScript("rtu_links.py", arguments,
                       [&] { return Read(), fValues.contains(QStringLiteral("READY")); });
  }
  void Say(const char *line) { fProcess.write(line), fProcess.write("\n"); }
  // Every value given under `name`, in order.
  QStringList Values(const QString &name) {
    Read();
    return fValues.value(name);
  }
  QString Value(const QString &name) { return Values(name).value(0); }
  const std::vector<TLineFrame> &Frames() {
    Read();
    return fFrames;
  }
  // "X" (unanswered) and "W" (wrong answer) lines, and standard error.
  QString Complaints() {
    Read();
    return fComplaints + QString::fromLocal8Bit(fProcess.readAllStandardError());
  }

private:
  void Read() {
    while (fProcess.canReadLine()) {
      const QString line = QString::fromLatin1(fProcess.readLine()).trimmed();
      const QStringList words = line.split(u' ');
      const QString &name = words.first();
      if (name == u"F" && words.size() == 5)
        fFrames.push_back({words[1].at(0).toLatin1(), QByteArray::fromHex(words[2].toLatin1()),
                           words[3].toInt(), words[4].toDouble()});
      else if ((name == u"Q" || name == u"A") && words.size() == 2)
        fFrames.push_back({name.at(0).toLatin1(), QByteArray::fromHex(words[1].toLatin1())});
      else if (name == u"X" || name == u"W")
        fComplaints += line + u'\n';
      else
        fValues[name].append(words.mid(1).join(u' '));
    }
  }
  QHash<QString, QStringList> fValues;
  std::vector<TLineFrame> fFrames;
  QString fComplaints;
};

// `pelmarterm --capture`, logging to a file of its own.
class TCapture {
public:
  explicit TCapture(QString log) : fLog(std::move(log)) {}
  ~TCapture() { Stop(); }
  // Starts it and waits until the transport is open (its first line on
  // standard error), so nothing sent to it is lost.
  bool Start(const QString &target, const QStringList &more) {
    fProcess.start(QStringLiteral(PT_PROGRAM),
                   QStringList{"--capture", target, "--parser", "modbus-rtu", "--log", fLog} +
                       more);
    return fProcess.waitForStarted(5000) &&
           WaitFor(
               [&] {
                 fErrors += fProcess.readAllStandardError();
                 return !fErrors.isEmpty() || fProcess.state() == QProcess::NotRunning;
               },
               10000) &&
           fProcess.state() == QProcess::Running;
  }
  // Ends it as Ctrl+C does; its exit code.
  int Stop() {
    if (fProcess.state() != QProcess::NotRunning) {
      fProcess.terminate();
      if (!fProcess.waitForFinished(10000))
        fProcess.kill(), fProcess.waitForFinished(3000);
      fErrors += fProcess.readAllStandardError();
    }
    return fProcess.exitStatus() == QProcess::NormalExit ? fProcess.exitCode() : -1;
  }
  QString Errors() const { return QString::fromLocal8Bit(fErrors); }
  const QString &Log() const { return fLog; }

private:
  QString fLog;
  QProcess fProcess;
  QByteArray fErrors;
};

// A packet row of a log: a Modbus row or not, its direction and bytes.
struct TLogRow {
  bool modbus = false;
  int direction = spRx;
  QByteArray bytes;
};

std::vector<TLogRow> PacketRows(const QString &log) {
  std::vector<TLogRow> rows;
  EXPECT_TRUE(LoadLogFile(log, [&](std::unique_ptr<TVexlinDataObject> o) {
    if (auto *b = dynamic_cast<TVexlinDataBinary *>(o.get()))
      rows.push_back({dynamic_cast<TVexlinDataBinary_Modbus *>(b) != nullptr, b->Direction,
                      b->Data().toByteArray()});
  })) << log.toStdString();
  return rows;
}

QString Describe(const TLineFrame &frame) {
  QString text =
      QString(QLatin1Char(frame.side)) + u' ' + QString::fromLatin1(frame.bytes.toHex(' '));
  if (frame.heldMs > 0)
    text += QStringLiteral(" (held %1 ms after byte %2)").arg(frame.heldMs).arg(frame.cut);
  return text;
}

QString Describe(const TLogRow &row) {
  return QString::fromLatin1(row.modbus ? "mbs " : "bin ") +
         (row.direction == spRx ? "rx " : "tx ") + QString::fromLatin1(row.bytes.toHex(' '));
}

// Every frame is exactly one Modbus row of its bytes whose CRC holds, in
// order, and no other rows: received, or, for the simulator's log
// (`answersSent`), its answers sent. Says where the rows first go astray.
void ExpectOneRowPerFrame(const std::vector<TLogRow> &rows, const std::vector<TLineFrame> &frames,
                          bool answersSent = false) {
  size_t misframed = 0;
  QString first;
  const size_t n = std::max(rows.size(), frames.size());
  for (size_t i = 0; i < n; ++i) {
    const int direction = answersSent && i < frames.size() && frames[i].side == 'A' ? spTx : spRx;
    const bool good = i < rows.size() && i < frames.size() && rows[i].modbus &&
                      rows[i].direction == direction && rows[i].bytes == frames[i].bytes &&
                      ModbusFrameFault(rows[i].bytes, mbtRTU).Kind == TModbusFrameFault::None;
    if (good || misframed++)
      continue;
    for (size_t k = i > 2 ? i - 2 : 0; k < std::min(i + 4, n); ++k)
      first += QStringLiteral("  %1: frame %2\n      row %3\n")
                   .arg(k)
                   .arg(k < frames.size() ? Describe(frames[k]) : QStringLiteral("-"))
                   .arg(k < rows.size() ? Describe(rows[k]) : QStringLiteral("-"));
  }
  EXPECT_EQ(misframed, 0u) << rows.size() << " rows for " << frames.size()
                           << " frames; where they first differ:\n"
                           << first.toStdString();
}

class ModbusLinks : public testing::Test {
protected:
  void SetUp() override {
    const QString missing =
        MissingModbusPeers("pymodbus.server, serial", "python3-pymodbus and python3-serial");
    if (!missing.isEmpty()) {
      if (qgetenv("PT_SKIP_PEERS") == "1")
        GTEST_SKIP() << missing.toStdString();
      FAIL() << missing.toStdString();
    }
    ASSERT_TRUE(dir.isValid());
    seed = Seed();
    RecordProperty("seed", std::to_string(seed));
  }
  QString File(const char *name) const { return dir.filePath(QLatin1String(name)); }
  std::string Repeat() const {
    return "seed " + std::to_string(seed) + " (PT_LINKS_SEED=" + std::to_string(seed) +
           " repeats it)";
  }

  QTemporaryDir dir;
  uint32_t seed = 0;
};

// --- a USB serial adapter ----------------------------------------------------

// mbpoll as the master, each run one poll: the four reads, the writes (the
// values follow the port), and reads of what was written.
const struct {
  QStringList options;
  QStringList values;
} kPolls[] = {
    {{"-t", "4", "-r", "1", "-c", "10"}, {}}, {{"-t", "3", "-r", "2", "-c", "5"}, {}},
    {{"-t", "0", "-r", "1", "-c", "16"}, {}}, {{"-t", "1", "-r", "3", "-c", "9"}, {}},
    {{"-t", "4", "-r", "7"}, {"4242"}},       {{"-t", "4", "-r", "8"}, {"17", "18"}},
    {{"-t", "0", "-r", "2"}, {"1"}},          {{"-t", "0", "-r", "4"}, {"0", "1", "1"}},
    {{"-t", "4", "-r", "6", "-c", "4"}, {}},  {{"-t", "0", "-r", "1", "-c", "6"}, {}},
    {{"-t", "3", "-r", "1", "-c", "1"}, {}},  {{"-t", "1", "-r", "1", "-c", "16"}, {}},
};

class UsbAdapterRelay : public ModbusLinks, public testing::WithParamInterface<int> {
protected:
  // Runs the polls through the relay and returns the frames it passed on,
  // with a capture on each tap (extra arguments per capture).
  std::vector<TLineFrame> Converse(TLinkPeer &relay, const QList<QStringList> &captureExtras,
                                   std::vector<std::unique_ptr<TCapture>> &captures) {
    const int speed = GetParam();
    EXPECT_TRUE(relay.Start({"relay", QString::number(seed), QString::number(speed),
                             QString::number(captureExtras.size())}))
        << relay.Complaints().toStdString();
    const QStringList taps = relay.Values(QStringLiteral("TAP"));
    if (taps.size() != captureExtras.size())
      return {};
    for (qsizetype i = 0; i < taps.size(); ++i) {
      captures.push_back(
          std::make_unique<TCapture>(dir.filePath(QStringLiteral("tap%1.txt").arg(i))));
      EXPECT_TRUE(captures.back()->Start(
          QStringLiteral("serial:%1:%2,N,8,1").arg(taps[i]).arg(speed), captureExtras[i]))
          << captures.back()->Errors().toStdString();
    }
    const QString line = relay.Value(QStringLiteral("CLIENT"));
    for (const auto &poll : kPolls) {
      QProcess mbpoll;
      mbpoll.setProcessChannelMode(QProcess::MergedChannels);
      mbpoll.start(QStringLiteral("mbpoll"), QStringList{"-m", "rtu", "-b", QString::number(speed),
                                                         "-P", "none", "-a", "1", "-1", "-o", "2"} +
                                                 poll.options + QStringList{line} + poll.values);
      EXPECT_TRUE(mbpoll.waitForFinished(20000));
      EXPECT_EQ(mbpoll.exitCode(), 0)
          << (poll.options + poll.values).join(u' ').toStdString() << "\n"
          << mbpoll.readAll().toStdString();
    }
    // Every request and every answer passed on, then what the captures read
    // is closed by their end.
    EXPECT_TRUE(WaitFor([&] { return relay.Frames().size() >= 2 * std::size(kPolls); }, 10000));
    Settle(300);
    for (auto &capture : captures)
      EXPECT_EQ(capture->Stop(), 0) << capture->Errors().toStdString();
    return relay.Frames();
  }
};

TEST_P(UsbAdapterRelay, EveryFrameIsOneModbusRowWhateverTheAdapterHoldsBack) {
  SCOPED_TRACE(Repeat());
  TLinkPeer relay;
  std::vector<std::unique_ptr<TCapture>> captures;
  const std::vector<TLineFrame> frames = Converse(relay, {{}}, captures);
  ASSERT_EQ(frames.size(), 2 * std::size(kPolls)) << relay.Complaints().toStdString();
  ASSERT_EQ(captures.size(), 1u);
  ExpectOneRowPerFrame(PacketRows(captures[0]->Log()), frames);
}

// With the strict setting a pause of 1.5 characters inside a frame cuts it,
// as the standard has it: every frame held back longer than that shows as a
// row of its first piece whose check fails.
TEST_P(UsbAdapterRelay, StrictPausesMarkTheHeldBackFrames) {
  SCOPED_TRACE(Repeat());
  QProcess help;
  help.start(QStringLiteral(PT_PROGRAM), {QStringLiteral("--help")});
  ASSERT_TRUE(help.waitForFinished(10000));
  if (!help.readAllStandardOutput().contains("--modbus-strict"))
    GTEST_SKIP() << "the capture has no --modbus-strict yet";
  TLinkPeer relay;
  std::vector<std::unique_ptr<TCapture>> captures;
  const std::vector<TLineFrame> frames =
      Converse(relay, {{}, {QStringLiteral("--modbus-strict")}}, captures);
  ASSERT_EQ(frames.size(), 2 * std::size(kPolls)) << relay.Complaints().toStdString();
  ASSERT_EQ(captures.size(), 2u);
  const std::vector<TLogRow> rows = PacketRows(captures[1]->Log());
  // 1.5 characters are under 2 ms at these speeds; a pause of 5 ms is
  // one whatever the scheduler does.
  int held = 0, marked = 0;
  QString unmarked;
  for (const TLineFrame &frame : frames) {
    if (frame.heldMs < 5)
      continue;
    ++held;
    const QByteArray piece = frame.bytes.left(frame.cut);
    const bool found = std::any_of(rows.begin(), rows.end(), [&](const TLogRow &row) {
      return row.bytes == piece &&
             (!row.modbus || ModbusFrameFault(row.bytes, mbtRTU).Kind != TModbusFrameFault::None);
    });
    if (found)
      ++marked;
    else
      unmarked += Describe(frame) + u'\n';
  }
  EXPECT_GT(held, 0);
  EXPECT_EQ(marked, held) << "not cut:\n" << unmarked.toStdString();
  // The tolerant capture beside it read the same line whole.
  ExpectOneRowPerFrame(PacketRows(captures[0]->Log()), frames);
}

INSTANTIATE_TEST_SUITE_P(Speeds, UsbAdapterRelay, testing::Values(9600, 115200),
                         [](const auto &info) { return std::to_string(info.param) + "Bd"; });

// --- the simulator polled by a raw master ------------------------------------

// The unit the simulator answers; the master asks others too.
constexpr uint8_t kUnit = 17;

// The device's table as rtu_links.py expects it: every table from 0 to 799,
// registers (address * 7 + function * 1000 + 3), coils and inputs on where
// (address * 5 + function) % 3 == 0, the function being the one that reads
// the table.
QString WriteDeviceFile(const QString &name) {
  TResponderSettings rig;
  rig.device.enabled = true;
  rig.device.unit = kUnit;
  for (uint16_t a = 0; a < 800; ++a) {
    rig.device.tables[mtCoils][a] = {uint16_t((a * 5 + 1) % 3 == 0), {}};
    rig.device.tables[mtDiscreteInputs][a] = {uint16_t((a * 5 + 2) % 3 == 0), {}};
    rig.device.tables[mtHoldingRegisters][a] = {uint16_t(a * 7 + 3000 + 3), {}};
    rig.device.tables[mtInputRegisters][a] = {uint16_t(a * 7 + 4000 + 3), {}};
  }
  QString error;
  EXPECT_TRUE(SaveResponderFile(name, rig, error)) << error.toStdString();
  return name;
}

// The master's "DONE sent answered unanswered wrong".
struct TTally {
  int sent = -1, answered = -1, unanswered = -1, wrong = -1;
};

bool WaitDone(TLinkPeer &master, TTally &tally, int ms) {
  if (!WaitFor([&] { return !master.Value(QStringLiteral("DONE")).isEmpty(); }, ms))
    return false;
  const QStringList n = master.Value(QStringLiteral("DONE")).split(u' ');
  tally = {n.value(0).toInt(), n.value(1).toInt(), n.value(2).toInt(), n.value(3).toInt()};
  return true;
}

// What the simulator logs: each request it read as a received row, then
// its answer as a sent row.
void ExpectSimulatorRows(const QString &log, const std::vector<TLineFrame> &frames) {
  SCOPED_TRACE("simulator");
  ExpectOneRowPerFrame(PacketRows(log), frames, true);
}

// Ten thousand reads, one in forty of them a request whose first 7 bytes
// are a response with a good CRC: the simulator answers every one of its
// unit with what its table holds, and a monitor on the line reads every
// request and answer as one row.
TEST_F(ModbusLinks, TenThousandRandomReadsOfTheSimulator) {
  SCOPED_TRACE(Repeat());
  const QString device = WriteDeviceFile(File("device.xml"));
  TLinkPeer master;
  // A pty keeps no speed; a fast line keeps the silence before each answer
  // and the time the master leaves each frame on the line short.
  const QString speed = QStringLiteral("921600");
  ASSERT_TRUE(
      master.Start({"master", QString::number(seed), "10000", QString::number(kUnit), speed}))
      << master.Complaints().toStdString();
  TCapture simulator(File("simulator.txt")), monitor(File("monitor.txt"));
  ASSERT_TRUE(simulator.Start("serial:" + master.Value(QStringLiteral("DEVICE")) + ':' + speed,
                              {"--respond", device}))
      << simulator.Errors().toStdString();
  ASSERT_TRUE(monitor.Start("serial:" + master.Value(QStringLiteral("TAP")) + ':' + speed, {}))
      << monitor.Errors().toStdString();
  master.Say("GO");
  TTally tally;
  ASSERT_TRUE(WaitDone(master, tally, 240000)) << master.Complaints().toStdString();
  EXPECT_EQ(tally.sent, 10000);
  EXPECT_EQ(tally.unanswered, 0) << master.Complaints().toStdString();
  EXPECT_EQ(tally.wrong, 0) << master.Complaints().toStdString();
  Settle(300);
  EXPECT_EQ(simulator.Stop(), 0) << simulator.Errors().toStdString();
  EXPECT_EQ(monitor.Stop(), 0) << monitor.Errors().toStdString();
  const std::vector<TLineFrame> &frames = master.Frames();
  {
    SCOPED_TRACE("monitor");
    ExpectOneRowPerFrame(PacketRows(monitor.Log()), frames);
  }
  ExpectSimulatorRows(simulator.Log(), frames);
}

// --- RTU tunnelled over TCP --------------------------------------------------

// A serial-to-Ethernet converter passes a frame on in segments as they
// come; on TCP the frames go by length and CRC alone.
TEST_F(ModbusLinks, RtuOverTcpInSegments) {
  SCOPED_TRACE(Repeat());
  const QString device = WriteDeviceFile(File("device.xml"));
  TLinkPeer master;
  ASSERT_TRUE(master.Start({"tcp", QString::number(seed), "300", QString::number(kUnit)}))
      << master.Complaints().toStdString();
  TCapture simulator(File("simulator.txt"));
  ASSERT_TRUE(simulator.Start("tcp:127.0.0.1:" + master.Value(QStringLiteral("PORT")),
                              {"--respond", device}))
      << simulator.Errors().toStdString();
  TTally tally;
  ASSERT_TRUE(WaitDone(master, tally, 120000)) << master.Complaints().toStdString();
  EXPECT_EQ(tally.sent, 300);
  EXPECT_EQ(tally.unanswered, 0) << master.Complaints().toStdString();
  EXPECT_EQ(tally.wrong, 0) << master.Complaints().toStdString();
  Settle(300);
  EXPECT_EQ(simulator.Stop(), 0) << simulator.Errors().toStdString();
  ExpectSimulatorRows(simulator.Log(), master.Frames());
}

} // namespace
