#pragma once

#include <cstddef>
#include <vector>

class TVexlinDataObject;

// Data objects in push order on their way from a transport thread to the
// list. The chain owns what it holds and destroys what is left; objects leave
// it one by one or in slices from the front. The links live here, not in the
// objects, so a row in the list carries none.
class TDataObjectChain {
public:
  TDataObjectChain() = default;
  // A chain of the one object (none for null).
  explicit TDataObjectChain(TVexlinDataObject *object) { Append(object); }
  ~TDataObjectChain() { Clear(); }
  TDataObjectChain(TDataObjectChain &&other) noexcept { Swap(other); }
  TDataObjectChain &operator=(TDataObjectChain &&other) noexcept;
  TDataObjectChain(const TDataObjectChain &) = delete;
  TDataObjectChain &operator=(const TDataObjectChain &) = delete;

  bool IsEmpty() const { return fItems.empty(); }
  size_t Size() const { return fItems.size() - fFirst; }
  TVexlinDataObject *operator[](size_t index) const { return fItems[fFirst + index]; }
  TVexlinDataObject *Front() const { return fItems[fFirst]; }
  TVexlinDataObject *const *begin() const { return fItems.data() + fFirst; }
  TVexlinDataObject *const *end() const { return fItems.data() + fItems.size(); }

  // Takes `object` (null is ignored); should the chain fail to grow, the
  // object is destroyed, as it belongs to the chain either way.
  void Append(TVexlinDataObject *object) {
    if (object && fItems.size() < fItems.capacity())
      fItems.push_back(object); // there is room: cannot throw
    else
      AppendGrowing(object);
  }
  // Takes every object of `other` after the ones held, leaving `other` empty;
  // into an empty chain that is a swap. Should growing fail, `other` keeps
  // them.
  void Append(TDataObjectChain &&other);

  // Hands the first object out; the caller owns it. Not on an empty chain.
  TVexlinDataObject *TakeFirst() {
    TVexlinDataObject *object = fItems[fFirst];
    if (++fFirst == fItems.size())
      Emptied();
    return object;
  }
  // Hands the first `count` objects out (all when fewer are held) as a
  // chain of their own.
  TDataObjectChain TakeSlice(size_t count);

  // Destroys every object held.
  void Clear();
  // Exchanges contents and storage; never allocates.
  void Swap(TDataObjectChain &other) noexcept;

private:
  void AppendGrowing(TVexlinDataObject *object);
  // Emptied by handing out: the storage stays for the next batch unless a
  // huge batch made it big.
  void Emptied();

  std::vector<TVexlinDataObject *> fItems;
  size_t fFirst = 0; // objects before it were handed out
};
