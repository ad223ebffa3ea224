#include "pipeline/dataobjectqueue.h"

#include "pipeline/dataobject.h"
#include "pipeline/dataobjectregistry.h"

#include <mutex>

namespace {

std::mutex csVexlinDataObjects;
TDataObjectChain fVexlinDataObjects;
// Read under the lock and called outside it.
std::function<void()> handle_WM_VexlinDataObject;

// Appends under the lock and notifies outside it when the queue was empty.
template <class Add> void Enqueue(Add &&add) {
  std::function<void()> notify;
  {
    std::lock_guard lock(csVexlinDataObjects);
    const bool wasEmpty = fVexlinDataObjects.IsEmpty();
    add(fVexlinDataObjects);
    if (wasEmpty && !fVexlinDataObjects.IsEmpty())
      notify = handle_WM_VexlinDataObject;
  }
  if (notify)
    notify();
}

} // namespace

void VexlinDataObjects_Initialize() {
  TDataObjectChain left;
  {
    std::lock_guard lock(csVexlinDataObjects);
    handle_WM_VexlinDataObject = nullptr;
    left.Swap(fVexlinDataObjects);
    TVexlinDataObject::LeftDataOffset = 0;
  }
}

void VexlinDataObjects_Finalize() {
  {
    TDataObjectChain left;
    {
      std::lock_guard lock(csVexlinDataObjects);
      handle_WM_VexlinDataObject = nullptr;
      left.Swap(fVexlinDataObjects);
    }
    // Destroyed outside the lock: a destructor may push.
  }
  ClearDataObjectClasses();
}

void VexlinDataObject_SetTarget(std::function<void()> notify) {
  std::function<void()> pending;
  {
    std::lock_guard lock(csVexlinDataObjects);
    handle_WM_VexlinDataObject = std::move(notify);
    // Pushes made before there was a target notified nobody; the new target
    // hears of them now, or later pushes would never notify either.
    if (!fVexlinDataObjects.IsEmpty())
      pending = handle_WM_VexlinDataObject;
  }
  if (pending)
    pending();
}

void VexlicDataObject_PUSH(TVexlinDataObject *tdo) {
  if (tdo)
    Enqueue([tdo](TDataObjectChain &queue) { queue.Append(tdo); });
}

void VexlinDataObject_PUSHChain(TDataObjectChain &&chain) {
  if (!chain.IsEmpty())
    Enqueue([&chain](TDataObjectChain &queue) { queue.Append(std::move(chain)); });
}

bool VexlinDataObject_POP(TDataObjectChain &chain) {
  // Into an empty chain the queue is swapped under the lock; otherwise it is
  // swapped out first and appended outside the lock.
  TDataObjectChain taken;
  TDataObjectChain &into = chain.IsEmpty() ? chain : taken;
  {
    std::lock_guard lock(csVexlinDataObjects);
    into.Swap(fVexlinDataObjects);
  }
  if (into.IsEmpty())
    return false;
  if (&into == &taken)
    chain.Append(std::move(taken));
  return true;
}
