/*
 * Tests TRowSpool, which appends blocks of rows to a file and reads each row back by the offset
 * its block returned. The tests check which kinds it takes, that every kind comes back whole in
 * any order, where the file lives and who may read it, that files of ended processes are removed,
 * and that a refused block leaves the file as it was. EveryKind builds one row of each kind and
 * ExpectSameRow compares a read row with its original. Tests that need a full disk run in a forked
 * child with its own mount namespace, where a small tmpfs can be mounted without touching the
 * parent.
 */
#include "codecs/modbusframing.h"
#include "codecs/modbuspairing.h"
#include "codecs/modbusrequest.h"
#include "filesizelimit.h"
#include "pipeline/databinary.h"
#include "pipeline/databinary9bits.h"
#include "pipeline/datalog.h"
#include "pipeline/datamodbus.h"
#include "pipeline/datanetitems.h"
#include "pipeline/datapelmar97.h"
#include "pipeline/rowspool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TRows = std::vector<std::unique_ptr<TVexlinDataObject>>;

// Bytes depend on both the seed and the position, so rows of equal size still differ; seed 1 gives
// 31 at index 0 and 45 at index 2.
QByteArray Pattern(qsizetype size, int seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(seed * 31 + i * 7);
  return bytes;
}

// The spool takes raw const pointers; the rows stay owned by the unique_ptrs and must outlive the
// call.
std::vector<const TVexlinDataObject *> Pointers(const TRows &rows) {
  std::vector<const TVexlinDataObject *> out;
  for (const auto &row : rows)
    out.push_back(row.get());
  return out;
}

// One row of every kind the spool takes, with what each kind could lose: a
// packet without bytes, packets larger than a record head and than the
// read-ahead window, a paired Modbus response, a coloured log line with a
// character outside the code page.
TRows EveryKind() {
  TRows rows;
  rows.emplace_back(new TVexlinDataBinary(QByteArray(), spRx));
  rows.emplace_back(new TVexlinDataBinary(Pattern(70 * 1024, 1), spTx));
  rows.emplace_back(new TVexlinDataBinary_Pelmar97(Pattern(12, 2), spRx));
  TModbusPairing pairing;
  auto *request = new TVexlinDataBinary_Modbus(ModbusRtuFrame(QByteArray::fromHex("110300010002")),
                                               spTx, mbtRTU);
  auto *response = new TVexlinDataBinary_Modbus(
      ModbusRtuFrame(QByteArray::fromHex("11030401020304")), spRx, mbtRTU);
  request->Time = 46000.5;
  // Time counts days, so 25.0 / 86400000.0 puts the response 25 ms after the request.
  response->Time = 46000.5 + 25.0 / 86400000.0;
  // Both halves go through one pairing, so the response records the request it answers;
  // ExpectSameRow checks that this survives the spool.
  request->Pair(pairing);
  response->Pair(pairing);
  rows.emplace_back(request);
  rows.emplace_back(response);
  rows.emplace_back(new TVexlinDataBinary_Modbus(
      ModbusTcpFrame(7, QByteArray::fromHex("010400100001")), spTx, mbtTCP));
  rows.emplace_back(new TVexlinDataLog(QStringLiteral("Připojeno k 127.0.0.1 ✓"), 0x008000));
  rows.emplace_back(new TVexlinDataBinary(Pattern(3 << 20, 3), spRx));
  // Rows still at time zero get distinct, non-round times so an exact comparison catches any loss
  // of precision; row 0 gets 46001.25, row 1 46001.25 + 1/7. The paired Modbus rows keep the times
  // set above.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->Time == 0)
      rows[i]->Time = 46001.25 + static_cast<double>(i) / 7.0;
  return rows;
}

void ExpectSameRow(const TVexlinDataObject &read, const TVexlinDataObject &original) {
  // ASSERT stops here on a class mismatch; otherwise the reference dynamic_casts below would throw
  // std::bad_cast.
  ASSERT_EQ(read.ClassType(), original.ClassType());
  EXPECT_EQ(read.GetText4Save(), original.GetText4Save());
  // EXPECT_EQ on doubles compares exactly, so the spool must keep the time to the last bit.
  EXPECT_EQ(read.Time, original.Time);
  EXPECT_EQ(read.Direction, original.Direction);
  if (const auto *log = dynamic_cast<const TVexlinDataLog *>(&original)) {
    const auto &readLog = dynamic_cast<const TVexlinDataLog &>(read);
    EXPECT_EQ(readLog.Text, log->Text);
    EXPECT_EQ(readLog.TextColor, log->TextColor);
  }
  if (const auto *modbus = dynamic_cast<const TVexlinDataBinary_Modbus *>(&original)) {
    const auto &readModbus = dynamic_cast<const TVexlinDataBinary_Modbus &>(read);
    EXPECT_EQ(readModbus.ModbusType, modbus->ModbusType);
    EXPECT_EQ(readModbus.Paired(), modbus->Paired());
    // The details include the pairing: the answered request and the time.
    EXPECT_EQ(read.GetTextInfo(), original.GetTextInfo());
  }
}

// Writes blocks of packets until the file system refuses one and checks that
// the refused block left nothing behind while every earlier record still
// reads back; then that emptying the spool makes room again. What went wrong,
// or empty.
std::string WriteUntilRefused(TRowSpool &spool, int expectedError) {
  // Each block holds ten packets of 3000 to 3009 bytes, about 30 KB, so a 256 KiB tmpfs or a 200
  // KiB size limit refuses one within the first ten blocks; the 1000-block bound only ends the
  // loop when nothing refuses.
  std::vector<int64_t> written;
  std::vector<QByteArray> writtenBytes;
  for (int block = 0; block < 1000; ++block) {
    TRows rows;
    for (int i = 0; i < 10; ++i)
      rows.emplace_back(new TVexlinDataBinary(Pattern(3000 + i, block * 10 + i), spRx));
    const uint64_t before = spool.Size();
    std::vector<int64_t> offsets;
    if (spool.WriteBlock(Pointers(rows), offsets)) {
      for (size_t i = 0; i < rows.size(); ++i) {
        written.push_back(offsets[i]);
        writtenBytes.push_back(static_cast<TVexlinDataBinary &>(*rows[i]).Data().toByteArray());
      }
      continue;
    }
    if (written.empty())
      return "the first block failed: " + spool.ErrorText().toStdString();
    // Both the spool's own size and the size on disk must still equal the size before the refused
    // block.
    if (spool.Size() != before || QFileInfo(spool.FilePath()).size() != qint64(before))
      return "the refused block changed the file size";
    if (!offsets.empty())
      return "the refused block gave offsets";
    // The error text must carry the system's message for the expected errno (ENOSPC or EFBIG) and
    // the file's path.
    const QString cause = QString::fromLocal8Bit(std::strerror(expectedError));
    if (!spool.ErrorText().contains(cause) || !spool.ErrorText().contains(spool.FilePath()))
      return "the error does not name the file and " + cause.toStdString() + ": " +
             spool.ErrorText().toStdString();
    for (size_t i = 0; i < written.size(); ++i) {
      const auto row = spool.Read(written[i]);
      if (!row || static_cast<TVexlinDataBinary &>(*row).Data() != writtenBytes[i])
        return "record " + std::to_string(i) + " did not read back";
    }
    // Clear must give the space back, so the very rows just refused now fit.
    spool.Clear();
    if (!spool.WriteBlock(Pointers(rows), offsets))
      return "no room after Clear: " + spool.ErrorText().toStdString();
    return {};
  }
  return "no block was refused";
}

// Runs `body` in a child process: its exit status, or 128 + the signal that
// ended it. What it writes to `report` comes back in `message`.
int InChild(const std::function<int(int report)> &body, std::string *message = nullptr) {
  // O_CLOEXEC keeps the pipe out of any program started meanwhile; the parent closes its write end
  // before reading, otherwise read would never see end of file when the child exits.
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0)
    return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // _exit runs no atexit handlers or static destructors, so the child does not flush or tear
    // down the test state it copied from the parent.
    const int status = body(pipe[1]);
    ::_exit(status);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (message)
    *message = text;
  // A child killed by SIGKILL (9) gives 137, which cannot be mistaken for an ordinary exit status
  // below 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Report(int report, const std::string &text) {
  // The result is ignored: a short or failed write only shortens the message the parent prints.
  [[maybe_unused]] const ssize_t n = ::write(report, text.data(), text.size());
}

bool WriteFile(const char *path, const std::string &text) {
  const int file = ::open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  const bool ok = ::write(file, text.data(), text.size()) == ssize_t(text.size());
  ::close(file);
  return ok;
}

// A mount namespace of our own: as root directly, otherwise inside a user
// namespace that maps us to its root.
bool OwnMountNamespace(std::string &why) {
  // Creating a mount namespace needs CAP_SYS_ADMIN; without it a user namespace is made in the
  // same call, in which this process gets that capability.
  if (::unshare(CLONE_NEWNS) == 0)
    return true;
  why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    why += std::string("; unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + std::strerror(errno);
    return false;
  }
  // The kernel refuses an unprivileged gid_map until setgroups is denied, so "deny" must be
  // written first; each map makes inside root stand for this one user or group.
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    why += "; mapping the user namespace failed";
    return false;
  }
  return true;
}

// Exit status the child returns when it cannot set up its file system; the parent turns it into
// GTEST_SKIP instead of a failure.
constexpr int kSkipped = 77;

class RowSpoolTest : public ::testing::Test {
protected:
  // Each test gets a fresh temporary folder, removed with the fixture.
  void SetUp() override { ASSERT_TRUE(fDir.isValid()); }
  QString Path(const QString &relative) const { return fDir.filePath(relative); }

  QTemporaryDir fDir;
};

TEST_F(RowSpoolTest, EveryKindReadsBackWholeInAnyOrder) {
  TRowSpool spool(Path("spool"));
  ASSERT_TRUE(spool.Open()) << spool.ErrorText().toStdString();
  const TRows rows = EveryKind();
  const auto pointers = Pointers(rows);
  for (const TVexlinDataObject *row : pointers)
    ASSERT_TRUE(TRowSpool::CanSpool(*row)) << row->ClassType()->Name;
  // Two blocks: the second one's offsets go on from the first's end.
  std::vector<int64_t> first, second;
  // The second block's first offset equals the size after the first block, so records are laid end
  // to end and offsets are file positions.
  ASSERT_TRUE(spool.WriteBlock(std::span(pointers).first(4), first));
  const uint64_t afterFirst = spool.Size();
  ASSERT_TRUE(spool.WriteBlock(std::span(pointers).subspan(4), second));
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(second.front(), int64_t(afterFirst));
  EXPECT_EQ(QFileInfo(spool.FilePath()).size(), qint64(spool.Size()));
  std::vector<int64_t> offsets = first;
  offsets.insert(offsets.end(), second.begin(), second.end());
  ASSERT_EQ(offsets.size(), rows.size());

  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  auto readInOrder = [&](const char *what) {
    SCOPED_TRACE(what);
    for (size_t i : order) {
      SCOPED_TRACE(rows[i]->ClassType()->Name);
      const auto row = spool.Read(offsets[i]);
      ASSERT_TRUE(row) << spool.ErrorText().toStdString();
      ExpectSameRow(*row, *rows[i]);
    }
  };
  readInOrder("forwards");
  std::reverse(order.begin(), order.end());
  readInOrder("backwards");
  // A fixed permutation of all eight rows, so each read starts away from where the previous one
  // ended.
  order = {3, 7, 0, 6, 1, 5, 2, 4};
  readInOrder("scattered");

  // Emptied, the spool starts again from the beginning.
  spool.Clear();
  EXPECT_EQ(spool.Size(), 0u);
  EXPECT_EQ(QFileInfo(spool.FilePath()).size(), 0);
  // After Clear an old offset no longer reads, and the next block starts at offset 0.
  EXPECT_FALSE(spool.Read(offsets[1]));
  ASSERT_TRUE(spool.WriteBlock(std::span(pointers).subspan(6, 1), first));
  EXPECT_EQ(first, std::vector<int64_t>{0});
  const auto row = spool.Read(0);
  ASSERT_TRUE(row);
  ExpectSameRow(*row, *rows[6]);
}

TEST_F(RowSpoolTest, OnlyKindsARecordRebuildsAreSpooled) {
  TRowSpool spool(Path("spool"));
  ASSERT_TRUE(spool.Open());
  const struct {
    TVexlinDataObjectClass kind;
    bool spooled;
  } cases[] = {
      {ClassOf<TVexlinDataBinary>(), true},
      {ClassOf<TVexlinDataBinary_Pelmar97>(), true},
      {ClassOf<TVexlinDataBinary_Modbus>(), true},
      {ClassOf<TVexlinDataLog>(), true},
      // Menu rows hold callbacks; the rest have not said what they need.
      {ClassOf<TVexlinDataLantronixScanItem>(), false},
      {ClassOf<TVexlinDataArpTableItem>(), false},
      {ClassOf<TVexlinDataNetInterface>(), false},
      {ClassOf<TVexlinDataBinary9Bits>(), false},
      {ClassOf<TVexlinDataObject>(), false},
  };
  for (const auto &c : cases) {
    // Create makes a default object of the kind, which is all CanSpool needs to decide.
    const std::unique_ptr<TVexlinDataObject> object(c.kind->Create());
    EXPECT_EQ(TRowSpool::CanSpool(*object), c.spooled) << c.kind->Name;
    // A block holding one that cannot go is refused whole.
    TRows rows = EveryKind();
    // Placed third, so a refused block must also drop the spoolable rows written ahead of it.
    rows.emplace(rows.begin() + 2, c.kind->Create());
    std::vector<int64_t> offsets;
    const uint64_t before = spool.Size();
    EXPECT_EQ(spool.WriteBlock(Pointers(rows), offsets), c.spooled) << c.kind->Name;
    if (!c.spooled) {
      EXPECT_EQ(spool.Size(), before);
      EXPECT_EQ(QFileInfo(spool.FilePath()).size(), qint64(before));
      EXPECT_TRUE(offsets.empty());
      // The error names the kind that could not go, so the user can tell which row stopped the
      // block.
      EXPECT_TRUE(spool.ErrorText().contains(QLatin1StringView(c.kind->Name)))
          << spool.ErrorText().toStdString();
    }
  }
}

TEST_F(RowSpoolTest, TheFileIsPrivateToTheUserAndGoesWithTheSpool) {
  // DefaultFolder follows XDG_CACHE_HOME; the variable is put back right after so no later test
  // sees the temporary folder.
  const QByteArray saved = qgetenv("XDG_CACHE_HOME");
  const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(Path("cache")));
  const QString folder = TRowSpool::DefaultFolder();
  if (wasSet)
    qputenv("XDG_CACHE_HOME", saved);
  else
    qunsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(folder, Path("cache/pelmarterm"));

  QString path;
  {
    TRowSpool spool(folder);
    ASSERT_TRUE(spool.Open()) << spool.ErrorText().toStdString();
    path = spool.FilePath();
    const QFileInfo file(path);
    EXPECT_EQ(file.path(), folder);
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("spool-%1-").arg(::getpid())))
        << path.toStdString();
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".bin")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The folder is readable only by its user (0700) and the file only by its user (0600).
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A second spool in the same folder gets a file of its own.
    TRowSpool other(folder);
    ASSERT_TRUE(other.Open());
    EXPECT_NE(other.FilePath(), path);
  }
  // Leaving the scope destroys both spools, and each takes its file with it, so the folder ends
  // empty.
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QDir(folder).isEmpty());
}

// "plain" is a regular file, so no folder can be made below it and Open must fail, naming the
// path; writes and reads after a failed Open fail too.
TEST_F(RowSpoolTest, AFolderThatCannotBeMadeIsAnError) {
  QFile file(Path("plain"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TRowSpool spool(Path("plain/spool"));
  EXPECT_FALSE(spool.Open());
  EXPECT_FALSE(spool.IsOpen());
  EXPECT_TRUE(spool.ErrorText().contains(Path("plain/spool"))) << spool.ErrorText().toStdString();
  std::vector<int64_t> offsets;
  const TRows rows = EveryKind();
  EXPECT_FALSE(spool.WriteBlock(Pointers(rows), offsets));
  EXPECT_FALSE(spool.Read(0));
}

TEST_F(RowSpoolTest, RemoveStaleDeletesOnlyTheFilesOfEndedProcesses) {
  const QString folder = Path("spool");
  // A process that dies with its spool open, as in a crash.
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  // The child opens a spool, reports its path and then waits until it is killed, so its destructor
  // never runs and the file stays behind as after a crash.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    TRowSpool spool(folder);
    // "-" is sent when Open fails so the parent still reads a full line, and the existence check
    // below fails on that name.
    const QByteArray path = spool.Open() ? QFile::encodeName(spool.FilePath()) : QByteArray("-");
    Report(report[1], path.toStdString() + "\n");
    for (;;)
      ::pause();
  }
  ::close(report[1]);
  std::string orphan;
  char c;
  // Reading one byte at a time stops exactly at the newline, without waiting for the child to end.
  while (::read(report[0], &c, 1) == 1 && c != '\n')
    orphan += c;
  ::close(report[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(orphan))) << orphan;

  TRowSpool live(folder);
  ASSERT_TRUE(live.Open());
  QFile unrelated(Path("spool/notes.txt"));
  ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
  unrelated.close();

  // One file is removed, the orphan's; the live spool's file and a file that is not a spool stay,
  // a second call finds nothing and a missing folder counts as nothing to remove.
  EXPECT_EQ(TRowSpool::RemoveStale(folder), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(orphan)));
  EXPECT_TRUE(QFile::exists(live.FilePath()));
  EXPECT_TRUE(QFile::exists(Path("spool/notes.txt")));
  EXPECT_EQ(TRowSpool::RemoveStale(folder), 0);
  EXPECT_EQ(TRowSpool::RemoveStale(Path("missing")), 0);
  // The live spool still works.
  std::vector<int64_t> offsets;
  const TRows rows = EveryKind();
  EXPECT_TRUE(live.WriteBlock(Pointers(rows), offsets));
}

TEST_F(RowSpoolTest, AFullDiskRefusesTheWholeBlockAndLosesNothingWritten) {
  // A 256 KiB file system of our own, mounted in a child's mount namespace.
  const QByteArray mountPoint = QFile::encodeName(Path("small"));
  ASSERT_TRUE(QDir().mkpath(Path("small")));
  std::string message;
  const int status = InChild(
      [&](int report) {
        std::string why;
        if (!OwnMountNamespace(why)) {
          Report(report, why);
          return kSkipped;
        }
        // Making every mount under / private stops the tmpfs from propagating back to the parent's
        // namespace where / is shared.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") != 0) {
          Report(report, std::string("mounting a tmpfs: ") + std::strerror(errno));
          return kSkipped;
        }
        int result = 0;
        {
          // Under the tmpfs, so the spool's writes hit its 256 KiB size; Open makes the "cache"
          // folder there.
          TRowSpool spool(Path("small/cache"));
          if (!spool.Open()) {
            Report(report, spool.ErrorText().toStdString());
            return 1;
          }
          const std::string fault = WriteUntilRefused(spool, ENOSPC);
          Report(report, fault);
          result = fault.empty() ? 0 : 1;
        }
        ::umount(mountPoint.constData());
        return result;
      },
      &message);
  if (status == kSkipped)
    GTEST_SKIP() << "no mount namespace for a small tmpfs: " << message;
  EXPECT_EQ(status, 0) << message;
}

TEST_F(RowSpoolTest, AFileSizeLimitRefusesTheWholeBlockAndLosesNothingWritten) {
  TRowSpool spool(Path("spool"));
  ASSERT_TRUE(spool.Open());
  std::string fault;
  {
    // While the limit lives, a write past 200 KiB fails with EFBIG, the error WriteUntilRefused is
    // told to expect.
    TFileSizeLimit limit(200 * 1024);
    fault = WriteUntilRefused(spool, EFBIG);
  }
  EXPECT_EQ(fault, "");
}

TEST_F(RowSpoolTest, AWrongOffsetOrACutFileFailsCleanly) {
  TRowSpool spool(Path("spool"));
  // Reading before Open fails and still leaves an error text.
  EXPECT_FALSE(spool.Read(0));
  EXPECT_FALSE(spool.ErrorText().isEmpty());
  ASSERT_TRUE(spool.Open());
  TRows rows;
  for (int i = 0; i < 6; ++i)
    rows.emplace_back(new TVexlinDataBinary_Pelmar97(Pattern(12 + i, i), spRx));
  rows.emplace_back(new TVexlinDataLog(QStringLiteral("řádek"), 0xFF));
  rows.emplace_back(new TVexlinDataBinary_Modbus(
      ModbusRtuFrame(QByteArray::fromHex("110300010002")), spTx, mbtRTU));
  std::vector<int64_t> offsets;
  ASSERT_TRUE(spool.WriteBlock(Pointers(rows), offsets));
  const int64_t size = int64_t(spool.Size());
  // A payload its kind refuses: a Modbus type that does not exist.
  {
    QFile file(spool.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The last record is the Modbus row; byte 20 of it gets 7, which the test's own comment calls
    // a Modbus type that does not exist, so only that record fails to load.
    ASSERT_TRUE(file.seek(offsets.back() + 20));
    ASSERT_EQ(file.write("\x07", 1), 1);
  }

  // Every offset that is not a record's start, within the file and beyond.
  for (int64_t offset = -3; offset < size + 30; ++offset) {
    if (std::find(offsets.begin(), offsets.end(), offset) != offsets.end())
      continue;
    EXPECT_FALSE(spool.Read(offset)) << offset;
    EXPECT_TRUE(spool.ErrorText().contains(QString::number(offset))) << offset;
  }
  // All records but the altered last one still read back unchanged.
  for (size_t i = 0; i + 1 < offsets.size(); ++i) {
    const auto row = spool.Read(offsets[i]);
    ASSERT_TRUE(row) << i;
    ExpectSameRow(*row, *rows[i]);
  }
  EXPECT_FALSE(spool.Read(offsets.back()));
  EXPECT_TRUE(spool.ErrorText().contains(QStringLiteral("does not load")))
      << spool.ErrorText().toStdString();

  // A file cut short behind the spool's back.
  TRowSpool cut(Path("spool"));
  ASSERT_TRUE(cut.Open());
  ASSERT_TRUE(cut.WriteBlock(Pointers(rows), offsets));
  // The file now ends 25 bytes into record 3: record 5 lies wholly beyond the end, record 3 is
  // cut, and record 2 is still whole.
  ASSERT_EQ(::truncate(QFile::encodeName(cut.FilePath()).constData(), offsets[3] + 25), 0);
  EXPECT_FALSE(cut.Read(offsets[5]));
  EXPECT_TRUE(cut.ErrorText().contains(QStringLiteral("ends before")))
      << cut.ErrorText().toStdString();
  EXPECT_FALSE(cut.Read(offsets[3]));
  const auto before = cut.Read(offsets[2]);
  ASSERT_TRUE(before) << cut.ErrorText().toStdString();
  ExpectSameRow(*before, *rows[2]);
}

} // namespace
