#pragma once

#include "codecs/modbuspairing.h"

#include <QMetaObject>
#include <cstddef>
#include <cstdint>

class TVexlinDataObject;
class TVexlinTree;

// Pairs the Modbus rows a list is given, in list order, and marks the
// requests left unanswered. The pairing knows each request by its row's
// number since the list was last cleared (rows dropped from its front keep
// theirs), never by a handle: the list moves its older rows' objects to the
// spool and drops rows for room.
class TListPairing {
public:
  explicit TListPairing(TVexlinTree &tree);
  ~TListPairing();
  TListPairing(const TListPairing &) = delete;
  TListPairing &operator=(const TListPairing &) = delete;

  TModbusPairing &Pairing() { return fPairing; }
  const TModbusPairing &Pairing() const { return fPairing; }

  // Pairs `row` (any kind; only Modbus rows pair), which becomes the list's
  // row `ahead` places after its current last one.
  void Pair(TVexlinDataObject &row, size_t ahead);
  // Requests that waited past the timeout by `now` are marked too: a quiet
  // line has no later row to tell.
  void Expire(TDateTime now);
  // Marks and repaints the rows of the requests reported unanswered, those
  // still in memory: the newest rows always are. How many were marked.
  size_t MarkTimedOut();
  // The list was cleared: numbering starts again and no request waits.
  void Cleared();

private:
  TVexlinTree &fTree;
  TModbusPairing fPairing;
  uint64_t fGone = 0; // rows dropped from the list's front since it was cleared
  QMetaObject::Connection fDropped;
};
