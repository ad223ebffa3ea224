#include "pipeline/dataobjectchain.h"

#include "pipeline/dataobject.h"

#include <utility>

namespace {

// A parse run usually cuts a few packets: one allocation covers them.
constexpr size_t kFirstCapacity = 8;
// Storage kept by an emptied chain for the next batch; a batch of millions
// taken once does not pin its storage for good.
constexpr size_t kKeptCapacity = size_t(1) << 16;

} // namespace

TDataObjectChain &TDataObjectChain::operator=(TDataObjectChain &&other) noexcept {
  if (this != &other) {
    Clear();
    Swap(other);
  }
  return *this;
}

// The slow path of Append: a null object, or no room left.
void TDataObjectChain::AppendGrowing(TVexlinDataObject *object) {
  if (!object)
    return;
  try {
    if (fItems.capacity() == 0)
      fItems.reserve(kFirstCapacity);
    fItems.push_back(object);
  } catch (...) {
    delete object;
    throw;
  }
}

void TDataObjectChain::Append(TDataObjectChain &&other) {
  if (this == &other || other.IsEmpty())
    return;
  if (IsEmpty()) {
    Swap(other);
    return;
  }
  fItems.insert(fItems.end(), other.begin(), other.end());
  other.Emptied();
}

TDataObjectChain TDataObjectChain::TakeSlice(size_t count) {
  TDataObjectChain slice;
  if (count >= Size()) {
    slice.Swap(*this);
    return slice;
  }
  slice.fItems.assign(begin(), begin() + count);
  fFirst += count;
  return slice;
}

void TDataObjectChain::Clear() {
  for (TVexlinDataObject *object : *this)
    delete object;
  Emptied();
}

void TDataObjectChain::Swap(TDataObjectChain &other) noexcept {
  fItems.swap(other.fItems);
  std::swap(fFirst, other.fFirst);
}

void TDataObjectChain::Emptied() {
  fFirst = 0;
  if (fItems.capacity() > kKeptCapacity)
    std::vector<TVexlinDataObject *>().swap(fItems);
  else
    fItems.clear();
}
