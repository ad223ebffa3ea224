#include "view/listpairing.h"

#include "pipeline/datamodbus.h"
#include "view/vexlintree.h"

TListPairing::TListPairing(TVexlinTree &tree) : fTree(tree) {
  fDropped = QObject::connect(&tree, &TVexlinTree::rowsDropped,
                              [this](qint64 count) { fGone += uint64_t(count); });
}

TListPairing::~TListPairing() {
  QObject::disconnect(fDropped);
}

void TListPairing::Pair(TVexlinDataObject &row, size_t ahead) {
  PairModbusRow(row, fPairing, fGone + fTree.RowCount() + ahead);
}

void TListPairing::Expire(TDateTime now) {
  fPairing.Expire(now);
}

size_t TListPairing::MarkTimedOut() {
  size_t marked = 0;
  for (const TModbusPairing::TTimedOut &request : fPairing.TakeTimedOut()) {
    if (request.Tag < fGone || request.Tag - fGone >= fTree.RowCount())
      continue;
    TVexlinNode *node = fTree.NodeAt(size_t(request.Tag - fGone));
    // A spooled row waits on disk as it was: it stays unmarked. The time
    // check guards against rows that went another way than the counted ones.
    TVexlinDataObject *object = node->Data();
    if (!object || object->ClassType() != ClassOf<TVexlinDataBinary_Modbus>() ||
        object->Time != request.Time)
      continue;
    static_cast<TVexlinDataBinary_Modbus *>(object)->SetTimedOut();
    fTree.InvalidateNode(node);
    ++marked;
  }
  return marked;
}

void TListPairing::Cleared() {
  fPairing.Clear();
  fGone = 0;
}
