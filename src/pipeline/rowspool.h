#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TVexlinDataObject;

// The packet list's oldest rows moved out of memory: a file private to the
// user in the cache folder holds their objects while the list keeps their
// places, and reads them back when they are shown, found, copied or saved.
// The file is scratch: deleted when the spool closes, and at the next start
// when a crash left it behind.
class TRowSpool {
public:
  // "$XDG_CACHE_HOME/pelmarterm" (or "~/.cache/pelmarterm").
  static QString DefaultFolder();
  // Deletes the spool files in `folder` that no running process holds;
  // returns how many went.
  static int RemoveStale(const QString &folder = DefaultFolder());
  // Whether an object can go to the spool: the kinds a record rebuilds whole.
  static bool CanSpool(const TVexlinDataObject &object);

  explicit TRowSpool(QString folder = DefaultFolder());
  ~TRowSpool();
  TRowSpool(const TRowSpool &) = delete;
  TRowSpool &operator=(const TRowSpool &) = delete;

  // Creates the folder (mode 0700) and a fresh file in it (0600) that this
  // process holds while it lives; false with ErrorText() when it cannot.
  bool Open();
  bool IsOpen() const;

  // Appends the records of `objects` (each CanSpool) and gives each record's
  // offset in `offsets`. All or nothing: on failure (a full disk, say) the
  // file is as before and ErrorText() says why.
  bool WriteBlock(std::span<const TVexlinDataObject *const> objects, std::vector<int64_t> &offsets);
  // A new object rebuilt from the record at `offset` with its time and
  // direction; null with ErrorText() when the record cannot be read. Reads
  // ahead, so walking the records in order costs few system calls.
  std::unique_ptr<TVexlinDataObject> Read(int64_t offset);

  // The records before `offset` are no longer wanted: the disk space they
  // take is given back (the file keeps its size and offsets).
  void Release(int64_t offset);
  // Forgets every record: the file is emptied (the list was cleared).
  void Clear();

  uint64_t Size() const { return fSize; }
  QString FilePath() const { return fPath; }
  QString ErrorText() const { return fError; }

private:
  // Sets ErrorText() to `why` about the file; false.
  bool Fail(const QString &why);
  // Reads the window so that it holds the `size` bytes at `offset`.
  bool Fill(int64_t offset, qsizetype size);
  // The `size` bytes at `offset` from the window, read when missing; null
  // with ErrorText() when the file does not hold them.
  QByteArrayView Bytes(int64_t offset, qsizetype size);

  QString fFolder;
  QString fPath;
  QString fError;
  int fFile = -1;
  uint64_t fSize = 0;
  int64_t fReleasedTo = 0; // the records before it gave their space back
  // The read-ahead window: bytes of the file from fWindowStart on.
  QByteArray fWindow;
  int64_t fWindowStart = -1;
  // The block being written, kept between blocks to spare its allocation.
  QByteArray fBlock;
};
