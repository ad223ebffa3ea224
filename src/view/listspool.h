#pragma once

#include "pipeline/rowspool.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TVexlinDataObject;
class TVexlinRows;
struct TVexlinNode;

// The rows of a list beyond its memory budget. The oldest rows' objects go
// to a spool file and their rows keep only the place of the record; when
// the list shows, finds, copies or saves such a row, its object is read back
// and kept among the recently recalled ones.
class TListSpool {
public:
  // Objects read back and kept: a page of rows several times over, so a
  // paint never reads a row twice.
  static constexpr size_t kRecalled = 2048;
  // The newest rows stay in memory: a flood is watched at its end.
  static constexpr size_t kKeepNewest = 65536;

  TListSpool();
  ~TListSpool();
  TListSpool(const TListSpool &) = delete;
  TListSpool &operator=(const TListSpool &) = delete;

  // The object a row shows: its own, or the one read back from the spool;
  // none when the record cannot be read (ErrorText says why). A recalled
  // object lives until kRecalled other rows were read back or Forget.
  TVexlinDataObject *Object(const TVexlinNode &node);

  struct TResult {
    size_t Rows = 0;     // rows whose objects went to the spool
    size_t Freed = 0;    // bytes of memory their objects held
    bool Failed = false; // the spool could not take them: see ErrorText
  };
  // Moves the objects of up to `count` of the oldest rows still in memory,
  // leaving the newest kKeepNewest, to the spool.
  TResult SpoolOldest(TVexlinRows &rows, size_t count);

  // The list is about to drop its `count` oldest rows: the records they
  // leave in the spool give their room back. Returns how many of those rows
  // were in the spool.
  size_t RemovingFront(const TVexlinRows &rows, size_t count);
  // Every row changed or went: recalled objects are forgotten.
  void Forget();
  // The list was cleared.
  void Clear();

  uint64_t Size() const { return fSpool ? fSpool->Size() : 0; }
  size_t SpooledRows() const { return fSpooledRows; }
  QString ErrorText() const { return fSpool ? fSpool->ErrorText() : fOpenError; }

private:
  bool EnsureOpen();

  std::unique_ptr<TRowSpool> fSpool;
  QString fOpenError;
  size_t fCursor = 0; // rows before it are spooled or stay in memory for good
  size_t fSpooledRows = 0;
  // Recalled objects by row, and the rows in the order they were recalled.
  std::unordered_map<const TVexlinNode *, std::unique_ptr<TVexlinDataObject>> fRecalled;
  std::vector<const TVexlinNode *> fRecallOrder;
  size_t fRecallNext = 0;
};
