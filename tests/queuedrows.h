#pragma once

#include "pipeline/databinary.h"
#include "pipeline/dataobjectchain.h"
#include "pipeline/dataobjectqueue.h"

#include <QByteArray>
#include <vector>

// The bytes of the packet rows waiting in the queue for the view, taken
// off it, in queue order.
inline std::vector<QByteArray> TakeQueuedRowBytes() {
  std::vector<QByteArray> out;
  TDataObjectChain chain;
  if (VexlinDataObject_POP(chain))
    for (const TVexlinDataObject *o : chain)
      out.push_back(static_cast<const TVexlinDataBinary *>(o)->Data().toByteArray());
  return out;
}
