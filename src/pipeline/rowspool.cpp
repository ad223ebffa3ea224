#include "pipeline/rowspool.h"

#include "base/datafolder.h"
#include "pipeline/databinary.h"
#include "pipeline/datalog.h"
#include "pipeline/datamodbus.h"
#include "pipeline/dataobject.h"
#include "pipeline/datapelmar97.h"
#include "pipeline/spoolbytes.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record: its head, then the payload the object made.
//   magic u16 | class u8 | direction u8 | payload length u32 | time u64 | check u32
// The check covers the head and the record's own offset, so reading at a
// wrong offset (the middle of a record, past a cut) is caught instead of
// rebuilding garbage.
constexpr uint16_t kMagic = 0x5053; // "SP" read as little-endian
constexpr qsizetype kHeadSize = 2 + 1 + 1 + 4 + 8 + 4;
// Bytes read ahead at a time: walking the records in order costs one
// pread() per window.
constexpr qsizetype kWindowSize = 1 << 20;
// A block is written in pieces of about this size, so a block of large
// packets does not double its size in memory on the way out.
constexpr qsizetype kWriteChunk = 8 << 20;

uint32_t HeadCheck(const char *head, int64_t offset) {
  // FNV-1a over the head's first 16 bytes and the offset.
  uint32_t hash = 2166136261u;
  auto mix = [&hash](const char *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash ^= static_cast<uint8_t>(bytes[i]);
      hash *= 16777619u;
    }
  };
  mix(head, kHeadSize - 4);
  mix(reinterpret_cast<const char *>(&offset), sizeof offset);
  return hash;
}

// The kinds met so far, process-wide: a record names its kind by index.
class TSpoolClasses {
public:
  static TSpoolClasses &Instance() {
    static TSpoolClasses classes;
    return classes;
  }
  // -1 when the table is full.
  int IndexOf(TVexlinDataObjectClass kind) {
    const std::lock_guard lock(fLock);
    for (size_t i = 0; i < fKinds.size(); ++i)
      if (fKinds[i] == kind)
        return static_cast<int>(i);
    if (fKinds.size() > std::numeric_limits<uint8_t>::max())
      return -1;
    fKinds.push_back(kind);
    return static_cast<int>(fKinds.size()) - 1;
  }
  TVexlinDataObjectClass At(size_t index) {
    const std::lock_guard lock(fLock);
    return index < fKinds.size() ? fKinds[index] : nullptr;
  }

private:
  std::mutex fLock;
  std::vector<TVexlinDataObjectClass> fKinds;
};

// The kinds whose record rebuilds the row whole. The menu rows hold
// callbacks into their owners and stay in memory; a kind not listed here
// has not said what it needs, so it stays too.
bool SpoolableKind(TVexlinDataObjectClass kind) {
  static const TVexlinDataObjectClass kinds[] = {
      ClassOf<TVexlinDataBinary>(), ClassOf<TVexlinDataBinary_Pelmar97>(),
      ClassOf<TVexlinDataBinary_Modbus>(), ClassOf<TVexlinDataLog>()};
  for (TVexlinDataObjectClass k : kinds)
    if (k == kind)
      return true;
  return false;
}

QString SystemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Whole `size` bytes at `offset`, through short writes and signals.
bool WriteAll(int file, const char *data, qsizetype size, int64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(file, data, static_cast<size_t>(size), offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= n;
    offset += n;
  }
  return true;
}

// Up to `size` bytes at `offset`; fewer only where the file ends.
qsizetype ReadAll(int file, char *data, qsizetype size, int64_t offset) {
  qsizetype done = 0;
  while (done < size) {
    const ssize_t n = ::pread(file, data + done, static_cast<size_t>(size - done), offset + done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

// Every missing folder of `path` made private to the user, as the cache
// folders should be.
bool MakeFolder(const QString &path) {
  const QString clean = QDir::cleanPath(path);
  const QString parent = QFileInfo(clean).path();
  if (parent != clean && !QFileInfo(parent).isDir() && !MakeFolder(parent))
    return false;
  const QByteArray native = QFile::encodeName(clean);
  if (::mkdir(native.constData(), 0700) == 0)
    return true;
  if (errno != EEXIST)
    return false;
  struct stat st {};
  if (::stat(native.constData(), &st) != 0)
    return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

} // namespace

QString TRowSpool::DefaultFolder() {
  QString folder = CacheFolder();
  folder.chop(1); // the trailing '/'
  return folder;
}

bool TRowSpool::CanSpool(const TVexlinDataObject &object) {
  return SpoolableKind(object.ClassType());
}

int TRowSpool::RemoveStale(const QString &folder) {
  int removed = 0;
  const QDir dir(folder);
  const QStringList names =
      dir.entryList({QStringLiteral("spool-*.bin")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : names) {
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    const int file = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
      continue;
    // A live spool holds its lock until it closes; one we get is an orphan's.
    if (::flock(file, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
      ++removed;
    ::close(file);
  }
  return removed;
}

TRowSpool::TRowSpool(QString folder) : fFolder(std::move(folder)) {}

TRowSpool::~TRowSpool() {
  if (fFile < 0)
    return;
  ::unlink(QFile::encodeName(fPath).constData());
  ::close(fFile);
}

bool TRowSpool::IsOpen() const {
  return fFile >= 0;
}

bool TRowSpool::Fail(const QString &why) {
  fError = fPath.isEmpty() ? QStringLiteral("the spool folder %1: %2").arg(fFolder, why)
                           : QStringLiteral("the spool file %1: %2").arg(fPath, why);
  return false;
}

bool TRowSpool::Open() {
  if (fFile >= 0)
    return true;
  if (!MakeFolder(fFolder))
    return Fail(SystemError(errno));
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString name = QStringLiteral("spool-%1-%2.bin")
                             .arg(::getpid())
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
    fPath = QDir(fFolder).filePath(name);
    const int file = ::open(QFile::encodeName(fPath).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
      if (errno == EEXIST)
        continue;
      const int error = errno;
      Fail(SystemError(error));
      fPath.clear();
      return false;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::unlink(QFile::encodeName(fPath).constData());
      ::close(file);
      Fail(SystemError(error));
      fPath.clear();
      return false;
    }
    // Between the creation and the lock, another process cleaning up may
    // have taken the file for an orphan and deleted it: then another name.
    struct stat held {
    }, named{};
    if (::fstat(file, &held) != 0 || ::stat(QFile::encodeName(fPath).constData(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
      ::close(file);
      continue;
    }
    fFile = file;
    fSize = 0;
    fError.clear();
    return true;
  }
  fPath.clear();
  return Fail(SystemError(EEXIST));
}

bool TRowSpool::WriteBlock(std::span<const TVexlinDataObject *const> objects,
                           std::vector<int64_t> &offsets) {
  offsets.clear();
  if (fFile < 0)
    return Fail(QStringLiteral("not open"));
  const int64_t start = static_cast<int64_t>(fSize);
  int64_t written = start; // the file's end so far
  fBlock.resize(0);        // keeps the allocation
  offsets.reserve(objects.size());
  auto undo = [&](const QString &why) {
    offsets.clear();
    fBlock.clear();
    // The file as before: an error mid-block may have left a part of it.
    while (::ftruncate(fFile, start) != 0 && errno == EINTR) {
    }
    return Fail(why);
  };
  // Blocks are mostly of one kind: the table is asked when the kind changes.
  TVexlinDataObjectClass lastClass = nullptr;
  int kind = -1;
  for (const TVexlinDataObject *object : objects) {
    if (object->ClassType() != lastClass) {
      lastClass = object->ClassType();
      if (!SpoolableKind(lastClass))
        return undo(QStringLiteral("a row of the kind %1 cannot be spooled")
                        .arg(QLatin1StringView(lastClass->Name)));
      kind = TSpoolClasses::Instance().IndexOf(lastClass);
    }
    if (kind < 0)
      return undo(QStringLiteral("too many kinds of rows"));
    const int64_t offset = written + fBlock.size();
    const qsizetype headAt = fBlock.size();
    fBlock.resize(headAt + kHeadSize);
    object->AppendSpoolRecord(fBlock);
    const qsizetype payload = fBlock.size() - headAt - kHeadSize;
    if (payload > std::numeric_limits<uint32_t>::max())
      return undo(QStringLiteral("a row of %1 bytes is too long").arg(payload));
    char *head = fBlock.data() + headAt;
    StoreSpoolValue(head, kMagic);
    StoreSpoolValue(head, static_cast<uint8_t>(kind));
    StoreSpoolValue(head, static_cast<uint8_t>(object->Direction));
    StoreSpoolValue(head, static_cast<uint32_t>(payload));
    StoreSpoolValue(head, object->Time);
    StoreSpoolValue(head, HeadCheck(fBlock.constData() + headAt, offset));
    offsets.push_back(offset);
    if (fBlock.size() >= kWriteChunk) {
      if (!WriteAll(fFile, fBlock.constData(), fBlock.size(), written))
        return undo(SystemError(errno));
      written += fBlock.size();
      fBlock.resize(0);
    }
  }
  if (!WriteAll(fFile, fBlock.constData(), fBlock.size(), written))
    return undo(SystemError(errno));
  written += fBlock.size();
#ifdef SYNC_FILE_RANGE_WRITE
  // Writing back starts now, block by block: left to pile up, gigabytes of
  // dirty pages make the kernel hold a later write for a long moment.
  ::sync_file_range(fFile, int64_t(fSize), written - int64_t(fSize), SYNC_FILE_RANGE_WRITE);
#endif
  fSize = static_cast<uint64_t>(written);
  // A large block's buffer is not kept for the next one.
  if (fBlock.capacity() > 2 * kWriteChunk)
    fBlock = QByteArray();
  return true;
}

bool TRowSpool::Fill(int64_t offset, qsizetype size) {
  // Walking back (scrolling up), the window ends at the record instead of
  // starting there, so that direction reads ahead too.
  int64_t start = offset;
  if (fWindowStart >= 0 && offset < fWindowStart)
    start = qMax<int64_t>(0, offset + size - kWindowSize);
  const int64_t available = static_cast<int64_t>(fSize) - start;
  const qsizetype want = static_cast<qsizetype>(
      qMin<int64_t>(qMax<int64_t>(offset - start + size, kWindowSize), available));
  fWindow.resize(want);
  const qsizetype got = ReadAll(fFile, fWindow.data(), want, start);
  if (got < 0) {
    const int error = errno;
    fWindow.clear();
    fWindowStart = -1;
    return Fail(SystemError(error));
  }
  fWindow.resize(got);
  fWindowStart = start;
  if (start + got < offset + size)
    return Fail(QStringLiteral("the file ends before the record at offset %1").arg(offset));
  return true;
}

QByteArrayView TRowSpool::Bytes(int64_t offset, qsizetype size) {
  const bool inWindow =
      fWindowStart >= 0 && offset >= fWindowStart && offset + size <= fWindowStart + fWindow.size();
  if (!inWindow && !Fill(offset, size))
    return {};
  return QByteArrayView(fWindow).sliced(offset - fWindowStart, size);
}

std::unique_ptr<TVexlinDataObject> TRowSpool::Read(int64_t offset) {
  if (fFile < 0) {
    Fail(QStringLiteral("not open"));
    return nullptr;
  }
  auto bad = [&] {
    Fail(QStringLiteral("no record at offset %1").arg(offset));
    return nullptr;
  };
  if (offset < 0 || offset > static_cast<int64_t>(fSize) - kHeadSize)
    return bad();
  const QByteArrayView head = Bytes(offset, kHeadSize);
  if (head.isNull())
    return nullptr;
  const char *at = head.data();
  const auto magic = TakeSpoolValue<uint16_t>(at);
  const auto kind = TakeSpoolValue<uint8_t>(at);
  const auto direction = TakeSpoolValue<uint8_t>(at);
  const auto payload = TakeSpoolValue<uint32_t>(at);
  const auto time = TakeSpoolValue<TDateTime>(at);
  const auto check = TakeSpoolValue<uint32_t>(at);
  if (magic != kMagic || check != HeadCheck(head.data(), offset) || direction > spTx ||
      payload > static_cast<int64_t>(fSize) - offset - kHeadSize)
    return bad();
  const TVexlinDataObjectClass type = TSpoolClasses::Instance().At(kind);
  if (!type)
    return bad();
  const QByteArrayView record = Bytes(offset, kHeadSize + payload);
  if (record.isNull())
    return nullptr;
  std::unique_ptr<TVexlinDataObject> object(type->Create());
  object->Time = time;
  object->Direction = static_cast<TspDirection>(direction);
  if (!object->LoadSpoolRecord(record.sliced(kHeadSize))) {
    Fail(QStringLiteral("the record at offset %1 does not load").arg(offset));
    return nullptr;
  }
  return object;
}

void TRowSpool::Release(int64_t offset) {
  offset = std::min<int64_t>(offset, int64_t(fSize));
  if (fFile < 0 || offset <= fReleasedTo)
    return;
#ifdef FALLOC_FL_PUNCH_HOLE
  // Best effort: a file system without holes keeps the space until Clear.
  if (::fallocate(fFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, fReleasedTo,
                  offset - fReleasedTo) != 0)
    return;
#endif
  fReleasedTo = offset;
}

void TRowSpool::Clear() {
  fReleasedTo = 0;
  fWindow = QByteArray();
  fWindowStart = -1;
  if (fFile < 0)
    return;
  while (::ftruncate(fFile, 0) != 0 && errno == EINTR) {
  }
  fSize = 0;
}
