/*
 * Moves the objects of a list's oldest rows into a spool file and hands them back on demand.
 * SpoolOldest writes eligible rows past a cursor as one block, deletes their objects and stores
 * each record's offset in its node; Object reads a spooled row back and keeps it in a ring of
 * kRecalled slots keyed by node. RemovingFront reads the rows it is given, so it has to run while
 * the front rows are still in the list. The spool file opens on first use, and a failed open keeps
 * its error text for ErrorText.
 */
#include "view/listspool.h"

#include "pipeline/dataobject.h"
#include "view/rowmemory.h"
#include "view/vexlinrows.h"

TListSpool::TListSpool() = default;
TListSpool::~TListSpool() = default;

TVexlinDataObject *TListSpool::Object(const TVexlinNode &node) {
  if (!node.IsSpooled())
    return node.Data();
  if (const auto it = fRecalled.find(&node); it != fRecalled.end())
    return it->second.get();
  if (!fSpool)
    return nullptr;
  std::unique_ptr<TVexlinDataObject> object = fSpool->Read(node.SpoolOffset());
  if (!object)
    return nullptr;
  // The slot of the longest recalled row is taken over.
  if (fRecallOrder.size() < kRecalled) {
    fRecallOrder.push_back(&node);
  } else {
    // Erasing destroys the evicted object, so a pointer an earlier Object call returned for that
    // node is no longer valid.
    fRecalled.erase(fRecallOrder[fRecallNext]);
    fRecallOrder[fRecallNext] = &node;
    fRecallNext = (fRecallNext + 1) % kRecalled;
  }
  return fRecalled.emplace(&node, std::move(object)).first->second.get();
}

bool TListSpool::EnsureOpen() {
  if (fSpool)
    return true;
  auto spool = std::make_unique<TRowSpool>();
  if (!spool->Open()) {
    fOpenError = spool->ErrorText();
    return false;
  }
  fSpool = std::move(spool);
  return true;
}

TListSpool::TResult TListSpool::SpoolOldest(TVexlinRows &rows, size_t count) {
  TResult result;
  // With 70000 rows, end is 70000 - 65536 = 4464 and only rows before it can spool; with 65536
  // rows or fewer, end is 0 and nothing spools.
  const size_t end = rows.Count() > kKeepNewest ? rows.Count() - kKeepNewest : 0;
  if (fCursor >= end)
    return result;
  if (!EnsureOpen()) {
    result.Failed = true;
    return result;
  }
  // Rows with children or with kinds no record rebuilds stay in memory.
  std::vector<TVexlinNode *> nodes;
  std::vector<const TVexlinDataObject *> objects;
  size_t to = fCursor;
  // `count` limits the objects written, not the rows looked at; skipped rows still move the cursor
  // past them for good.
  for (; to < end && objects.size() < count; ++to) {
    TVexlinNode *node = rows.At(to);
    const TVexlinDataObject *object = node->Data();
    if (object && !node->HasChildren() && TRowSpool::CanSpool(*object)) {
      nodes.push_back(node);
      objects.push_back(object);
    }
  }
  std::vector<int64_t> offsets;
  if (!fSpool->WriteBlock(objects, offsets)) {
    result.Failed = true;
    return result;
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The node stays in the list, so its size is taken off the row's memory.
    result.Freed += RowMemory(*objects[i]) - sizeof(TVexlinNode);
    delete objects[i];
    nodes[i]->SetSpoolOffset(offsets[i]);
  }
  fCursor = to;
  fSpooledRows += nodes.size();
  result.Rows = nodes.size();
  return result;
}

size_t TListSpool::RemovingFront(const TVexlinRows &rows, size_t count) {
  Forget();
  size_t spooled = 0;
  for (size_t r = 0; r < count && r < rows.Count(); ++r)
    spooled += rows.At(r)->IsSpooled() ? 1 : 0;
  fSpooledRows -= spooled;
  // The cursor shifts with the rows: at 100, dropping 30 leaves it at 70.
  fCursor = fCursor > count ? fCursor - count : 0;
  if (!fSpool)
    return spooled;
  // With no spooled row left, the whole spool is emptied instead of releasing records.
  if (fSpooledRows == 0) {
    fSpool->Clear();
    return spooled;
  }
  // Records are in row order: the rows that stay start at the first spooled
  // one after those that go.
  for (size_t r = count; r < rows.Count(); ++r) {
    if (const TVexlinNode *node = rows.At(r); node->IsSpooled()) {
      fSpool->Release(node->SpoolOffset());
      break;
    }
  }
  return spooled;
}

void TListSpool::Forget() {
  fRecalled.clear();
  fRecallOrder.clear();
  fRecallNext = 0;
}

void TListSpool::Clear() {
  Forget();
  fCursor = 0;
  fSpooledRows = 0;
  if (fSpool)
    fSpool->Clear();
}
