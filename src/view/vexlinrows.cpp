/*
 * Keeps the rows of a tree list and their vertical layout: top-level rows sit in fixed-size chunks
 * reached by index or by address, and child rows are heap nodes owned by their parent's links. A
 * top-level row has no room for links, so one that gets children gets an entry in a process-wide
 * table keyed by its address; that entry is rekeyed when the row moves and released when the row
 * is emptied or removed. Any change to a visible row's extent (height, expansion, filter, added or
 * removed child) becomes a delta on its root's slot in fIndex, or a full RebuildIndex after
 * top-level rows go. Top, AtY and NextVisible combine the per-block sums with a walk over one
 * block and down the tree. Measuring is lazy: a row counts as measured when its Epoch equals
 * fEpoch.
 */
#include "view/vexlinrows.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

TVexlinNodeLinks::TVexlinNodeLinks() = default;
TVexlinNodeLinks::~TVexlinNodeLinks() = default;

namespace {

// The links of the top-level rows that have children, of every TVexlinRows:
// a row has room only for its kind, and must find its links by itself. Rows
// of different lists may live on different threads, hence the lock; a list
// changes only its own entries, whose addresses stay put while others come
// and go.
struct TSharedLinkTable {
  std::mutex Mutex;
  // Keyed by the address of a top-level row; an entry exists only while that row's link kind is
  // Shared.
  std::unordered_map<const TVexlinNode *, TVexlinNodeLinks> Links;
};

// Never destroyed: rows of static lists may release their links at exit.
TSharedLinkTable &SharedTable() {
  // A function-local static is initialised once even when the first calls come from several
  // threads, so every list gets the same table.
  static auto *table = new TSharedLinkTable;
  return *table;
}

} // namespace

// Only for a row whose link kind is Shared: the entry is assumed to exist. The reference stays
// usable after the lock is released, because map nodes keep their addresses.
const TVexlinNodeLinks &TVexlinNode::SharedLinks(const TVexlinNode *node) {
  TSharedLinkTable &table = SharedTable();
  std::lock_guard lock(table.Mutex);
  return table.Links.find(node)->second;
}

TVexlinRows::TVexlinRows(int defaultHeight) : fDefaultHeight(defaultHeight) {}

TVexlinRows::~TVexlinRows() {
  // ReleaseSharedLinks lowers fSharedCount, so the scan stops after the last row with children and
  // is skipped entirely when there is none.
  for (size_t r = 0; fSharedCount > 0 && r < fCount; ++r)
    ReleaseSharedLinks(*At(r));
}

// Child rows carry their links inline. A top-level row either already has a table entry or, on
// first use, is switched to Shared, counted, and given a default entry by operator[]. The kind
// check and the change are made under the lock.
TVexlinNodeLinks &TVexlinRows::MutableLinks(TVexlinNode &node) {
  using Kind = TVexlinNode::TLinkKind;
  if (node.LinkKind() == Kind::Inline)
    return static_cast<TVexlinChildNode &>(node).ChildLinks;
  TSharedLinkTable &table = SharedTable();
  std::lock_guard lock(table.Mutex);
  if (node.LinkKind() == Kind::Shared)
    return table.Links.find(&node)->second;
  node.SetLinkKind(Kind::Shared);
  // The count tells the destructor and MemoryUsage how many entries this list holds.
  ++fSharedCount;
  return table.Links[&node];
}

// Rows without a table entry (plain top-level rows and inline children) are left alone.
void TVexlinRows::ReleaseSharedLinks(TVexlinNode &node) {
  if (node.LinkKind() != TVexlinNode::TLinkKind::Shared)
    return;
  node.SetLinkKind(TVexlinNode::TLinkKind::None);
  --fSharedCount;
  TSharedLinkTable &table = SharedTable();
  // Declared before the locked block so the extracted entry, which owns the children, outlives the
  // lock.
  decltype(table.Links)::node_type entry;
  {
    std::lock_guard lock(table.Mutex);
    entry = table.Links.extract(&node);
  }
  // The children are destroyed here, outside the lock.
}

// Used after a row's contents moved to another slot. The extracted handle lets the key change
// without reallocating. Each direct child is repointed at the new address; otherwise its Parent
// would name the old slot, which now holds a different row.
void TVexlinRows::MoveSharedLinks(const TVexlinNode &from, TVexlinNode &to) {
  TSharedLinkTable &table = SharedTable();
  std::lock_guard lock(table.Mutex);
  auto entry = table.Links.extract(&from);
  entry.key() = &to;
  for (const auto &child : entry.mapped().Children)
    child->ChildLinks.Parent = &to;
  table.Links.insert(std::move(entry));
}

// A new chunk is allocated only when fCount reaches the end of the last chunk. Example: fCount
// 16384 gives chunk 1; with one chunk allocated, chunk 1 is created and the row goes to slot 0 of
// it.
TVexlinNode *TVexlinRows::NewTopSlot() {
  const size_t chunk = fCount >> kChunkShift;
  if (chunk == fChunks.size()) {
    fChunks.push_back(std::make_unique<TVexlinNode[]>(kChunkRows));
    // The chunk's start address is registered so TopIndex can map a row pointer back to its index.
    fChunkByAddress.emplace(reinterpret_cast<uintptr_t>(fChunks.back().get()), chunk);
  }
  return &fChunks[chunk][fCount++ & (kChunkRows - 1)];
}

TVexlinNode *TVexlinRows::Append(TVexlinDataObject *data) {
  TVexlinNode *node = NewTopSlot();
  node->SetData(data);
  node->Height = fDefaultHeight;
  // Epoch 0 means unmeasured, so the first Measure asks the measurer. Until then the row counts
  // with the default height.
  node->Epoch = 0;
  node->Expanded = false;
  // A row the filter rejects takes no space: Extent returns 0 for it, and that is what the index
  // receives.
  node->Hidden = fFilter && !fFilter(*node);
  fIndex.Append(Extent(*node));
  return node;
}

// A null parent makes a top-level row. The root's extent is taken before and after, because the
// new child and any ancestors it brings back can change what the root occupies. Example: a
// collapsed, shown root of 16 stays 16, so the delta is 0.
TVexlinNode *TVexlinRows::AddChild(TVexlinNode *parent, TVexlinDataObject *data) {
  if (!parent)
    return Append(data);
  auto child = std::make_unique<TVexlinChildNode>();
  child->SetLinkKind(TVexlinNode::TLinkKind::Inline);
  child->ChildLinks.Parent = parent;
  child->SetData(data);
  child->Height = fDefaultHeight;
  child->Hidden = fFilter && !fFilter(*child);
  TVexlinNode *result = child.get();
  TVexlinNode &root = *Root(*parent);
  const int64_t before = Extent(root);
  // May turn a plain top-level parent into a Shared one; the child is owned by the parent's links
  // from here on.
  MutableLinks(*parent).Children.push_back(std::move(child));
  ++fChildCount;
  // A kept child brings its filtered-out ancestors back.
  for (TVexlinNode *p = result->Hidden ? nullptr : parent; p && p->Hidden; p = p->Parent())
    p->Hidden = false;
  // Does nothing when the root is not a top-level row of this list.
  ChangeExtent(root, Extent(root) - before);
  return result;
}

TVexlinNode *TVexlinRows::At(size_t index) const {
  if (index >= fCount)
    return nullptr;
  return &fChunks[index >> kChunkShift][index & (kChunkRows - 1)];
}

// upper_bound finds the first chunk that starts after the address, so its predecessor is the only
// chunk that could hold the row. Addresses past that chunk or off a slot boundary, such as heap
// child nodes, give -1. Example: a row at slot 5 of chunk 2 gives 2*16384+5 = 32773.
ptrdiff_t TVexlinRows::TopIndex(const TVexlinNode *node) const {
  const auto address = reinterpret_cast<uintptr_t>(node);
  auto it = fChunkByAddress.upper_bound(address);
  if (it == fChunkByAddress.begin())
    return -1;
  --it;
  const uintptr_t offset = address - it->first;
  if (offset >= kChunkRows * sizeof(TVexlinNode) || offset % sizeof(TVexlinNode) != 0)
    return -1;
  const size_t index = it->second * kChunkRows + offset / sizeof(TVexlinNode);
  // Rejects the unused tail slots of the last chunk.
  return index < fCount ? static_cast<ptrdiff_t>(index) : -1;
}

// Top-level rows are found by address; a child is found by a linear scan of its siblings.
ptrdiff_t TVexlinRows::IndexOf(const TVexlinNode *node) const {
  if (!node)
    return -1;
  const TVexlinNode *parent = node->Parent();
  if (!parent)
    return TopIndex(node);
  const auto &children = parent->Links()->Children;
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].get() == node)
      return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

TVexlinNode *TVexlinRows::Root(const TVexlinNode &node) const {
  const TVexlinNode *n = &node;
  while (n->Parent())
    n = n->Parent();
  return const_cast<TVexlinNode *>(n);
}

bool TVexlinRows::Contains(const TVexlinNode *node) const {
  return node && TopIndex(Root(*node)) >= 0;
}

// Top-level rows and null have depth 0.
int TVexlinRows::Depth(const TVexlinNode *node) const {
  int depth = 0;
  for (const TVexlinNode *p = node ? node->Parent() : nullptr; p; p = p->Parent())
    ++depth;
  return depth;
}

bool TVexlinRows::IsVisible(const TVexlinNode &node) const {
  if (node.Hidden)
    return false;
  for (const TVexlinNode *p = node.Parent(); p; p = p->Parent()) {
    if (!p->Expanded || p->Hidden)
      return false;
  }
  return true;
}

// Recursive: a hidden row is 0, and children count only when the row is expanded. Example: an
// expanded row of 16 with shown collapsed children of 16 and 20 gives 52.
int64_t TVexlinRows::Extent(const TVexlinNode &node) const {
  if (node.Hidden)
    return 0;
  int64_t extent = node.Height;
  if (node.Expanded) {
    for (size_t i = 0; i < node.ChildCount(); ++i)
      extent += Extent(*node.Child(i));
  }
  return extent;
}

// The index holds one extent per top-level row, so every change is charged to the root's slot.
void TVexlinRows::ChangeExtent(const TVexlinNode &node, int64_t delta) {
  const ptrdiff_t top = TopIndex(Root(node));
  if (top >= 0)
    fIndex.Add(static_cast<size_t>(top), delta);
}

void TVexlinRows::SetHeight(TVexlinNode &node, int height) {
  // Computed in 64 bits so the difference of two ints cannot overflow.
  const int64_t delta = int64_t(height) - node.Height;
  node.Height = height;
  // A row that is not visible adds nothing to its root's extent, so only its stored height
  // changes.
  if (delta != 0 && IsVisible(node))
    ChangeExtent(node, delta);
}

int TVexlinRows::MeasuredHeight(TVexlinNode &node) const {
  // With no measurer the default height is used; either way the value is kept within 0 and
  // kMaxHeight.
  return std::clamp(fMeasurer ? fMeasurer(node) : fDefaultHeight, 0, TVexlinNode::kMaxHeight);
}

bool TVexlinRows::Measure(TVexlinNode &node) {
  // Already measured in this epoch: no call to the measurer and no change.
  if (node.Epoch == fEpoch)
    return false;
  const int height = MeasuredHeight(node);
  // Marked before SetHeight so an unchanged height still counts as measured.
  node.Epoch = fEpoch;
  if (height == node.Height)
    return false;
  SetHeight(node, height);
  return true;
}

void TVexlinRows::MarkAllUnmeasured() {
  // Epochs run 1 to 127. When the counter reaches 128, rows may hold any of those values,
  // including the one it would restart at. Every mark is cleared in one full walk and counting
  // restarts at 1. Example: 127 → 128 → all marks 0, fEpoch 1.
  if (++fEpoch != kEpochs)
    return;
  // The epoch wrapped: old marks could look current, so clear them all.
  ForEachNode([](TVexlinNode &n) { n.Epoch = 0; });
  fEpoch = 1;
}

size_t TVexlinRows::MeasureRange(size_t from, size_t limit) {
  // The returned end lets a caller resume in the next slice.
  const size_t end = std::min(fCount, from + limit);
  // Deltas of plain rows are summed per block: one index update per block.
  TBlockedHeightChanges changes(fIndex);
  for (size_t r = from; r < end; ++r) {
    TVexlinNode &node = *At(r);
    // Rows with children go through Measure, which updates the index per change. Every child is
    // measured, including collapsed or hidden ones; SetHeight updates the index only for those
    // that are visible.
    if (node.LinkKind() != TVexlinNode::TLinkKind::None) {
      Measure(node);
      // Declared as std::function so the lambda can call itself through the captured reference.
      std::function<void(TVexlinNode &)> children = [&](TVexlinNode &n) {
        for (size_t i = 0; i < n.ChildCount(); ++i) {
          Measure(*n.Child(i));
          children(*n.Child(i));
        }
      };
      children(node);
      continue;
    }
    if (node.Epoch == fEpoch)
      continue;
    const int height = MeasuredHeight(node);
    node.Epoch = fEpoch;
    // A hidden row occupies nothing in the index, so its new height is stored without a delta.
    if (!node.Hidden)
      changes.Add(r, height - node.Height);
    node.Height = height;
  }
  return end;
}

// The children's extents are added or removed as a block. Example: shown children of 16 and 20
// under a visible row give +36 on expand and -36 on collapse. A row that is not visible needs no
// index change now; an ancestor's later expansion counts its subtree through Extent.
void TVexlinRows::SetExpanded(TVexlinNode &node, bool expanded) {
  if (node.Expanded == expanded)
    return;
  int64_t children = 0;
  for (size_t i = 0; i < node.ChildCount(); ++i)
    children += Extent(*node.Child(i));
  node.Expanded = expanded;
  if (children != 0 && IsVisible(node))
    ChangeExtent(node, expanded ? children : -children);
}

// Built in three steps: the top of the root's block from the index, plus the extents of the
// earlier top-level rows in that block, plus, going down the path, each ancestor's own height and
// the extents of its children before the next row on the path.
int64_t TVexlinRows::Top(const TVexlinNode &node) const {
  if (!IsVisible(node))
    return -1;
  std::vector<const TVexlinNode *> path; // node .. root
  for (const TVexlinNode *n = &node; n; n = n->Parent())
    path.push_back(n);
  const ptrdiff_t rootIndex = TopIndex(path.back());
  if (rootIndex < 0)
    return -1;
  const size_t block = static_cast<size_t>(rootIndex) / TRowHeightIndex::kBlockRows;
  int64_t y = fIndex.BlockTop(block);
  for (size_t r = block * TRowHeightIndex::kBlockRows; r < static_cast<size_t>(rootIndex); ++r)
    y += Extent(*At(r));
  for (size_t k = path.size() - 1; k > 0; --k) {
    const TVexlinNode *current = path[k];
    const TVexlinNode *next = path[k - 1];
    y += current->Height;
    for (size_t i = 0; i < current->ChildCount() && current->Child(i) != next; ++i)
      y += Extent(*current->Child(i));
  }
  return y;
}

TVexlinNode *TVexlinRows::AtY(int64_t y, int64_t *top) const {
  // A position outside the content has no row.
  if (y < 0 || y >= fIndex.Total())
    return nullptr;
  int64_t rowTop = 0;
  // BlockAt finds the block containing y and sets rowTop to its top; the scan then finds the
  // top-level row whose extent covers y.
  size_t r = fIndex.BlockAt(y, rowTop) * TRowHeightIndex::kBlockRows;
  TVexlinNode *node = nullptr;
  for (; r < fCount; ++r) {
    const int64_t extent = Extent(*At(r));
    if (y < rowTop + extent) {
      node = At(r);
      break;
    }
    rowTop += extent;
  }
  // While y lies below the row's own height, it falls inside one of its expanded children. Hidden
  // children have extent 0 and are never chosen. Example: a root at 100 with height 16 and
  // children of 20 and 30, with y 140: the first child spans 116 to 136, so the second is chosen,
  // with top 136.
  while (node && y >= rowTop + node->Height) {
    rowTop += node->Height;
    TVexlinNode *inside = nullptr;
    for (size_t i = 0; i < node->ChildCount(); ++i) {
      const int64_t extent = Extent(*node->Child(i));
      if (y < rowTop + extent) {
        inside = node->Child(i);
        break;
      }
      rowTop += extent;
    }
    node = inside;
  }
  if (node && top)
    *top = rowTop;
  return node;
}

// Pre-order walk over the visible rows. Children are entered only on an expanded row. After a
// hidden row descend is false, so its children are skipped too; a shown child would have kept that
// row shown.
TVexlinNode *TVexlinRows::NextVisible(const TVexlinNode &node) const {
  const TVexlinNode *current = &node;
  bool descend = true;
  for (;;) {
    TVexlinNode *next = nullptr;
    if (descend && current->Expanded && current->HasChildren()) {
      next = current->Child(0);
    } else {
      // The next sibling of the row or of its nearest ancestor that has one.
      while (const TVexlinNode *parent = current->Parent()) {
        // IndexOf scans the siblings, so each step up costs the parent's child count.
        const ptrdiff_t i = IndexOf(current);
        if (i >= 0 && static_cast<size_t>(i) + 1 < parent->ChildCount()) {
          next = parent->Child(static_cast<size_t>(i) + 1);
          break;
        }
        current = parent;
      }
      if (!next) {
        // Long runs of filtered-out top-level rows are skipped through the index.
        const ptrdiff_t i = TopIndex(current);
        return i >= 0 ? ShownTopFrom(static_cast<size_t>(i) + 1) : nullptr;
      }
    }
    if (!next->Hidden)
      return next;
    current = next;
    descend = false;
  }
}

// First checks the rows up to the next block boundary one by one, then lets the index jump over
// blocks whose rows take up no space.
TVexlinNode *TVexlinRows::ShownTopFrom(size_t from) const {
  const size_t kBlock = TRowHeightIndex::kBlockRows;
  size_t r = from;
  for (; r < fCount && r % kBlock != 0; ++r)
    if (Extent(*At(r)) > 0)
      return At(r);
  if (r >= fCount)
    return nullptr;
  // The block holding the first position at or after the start of r's block.
  const int64_t y = fIndex.BlockTop(r / kBlock);
  // Nothing shown lies at or after this block's top.
  if (y >= fIndex.Total())
    return nullptr;
  int64_t blockTop = 0;
  // The max keeps the scan from restarting before r, whatever block BlockAt returns.
  for (r = std::max(r, fIndex.BlockAt(y, blockTop) * kBlock); r < fCount; ++r)
    if (Extent(*At(r)) > 0)
      return At(r);
  return nullptr;
}

bool TVexlinRows::FilterTree(TVexlinNode &node) {
  bool shown = !fFilter || fFilter(node);
  for (size_t i = 0; i < node.ChildCount(); ++i)
    shown = FilterTree(*node.Child(i)) || shown;
  node.Hidden = !shown;
  return shown;
}

void TVexlinRows::ApplyRowFilter(size_t from, size_t to) {
  to = std::min(to, fCount);
  TBlockedHeightChanges changes(fIndex);
  for (size_t r = from; r < to; ++r) {
    TVexlinNode &node = *At(r);
    const int64_t before = Extent(node);
    // The before and after extents give the delta; the changes are summed per block.
    FilterTree(node);
    changes.Add(r, Extent(node) - before);
  }
}

// Children are disposed before their parent. The node's pointer is cleared before dispose runs, so
// it never holds a disposed object; the nodes themselves stay.
void TVexlinRows::DisposeTree(TVexlinNode &node, const Disposer &dispose) {
  for (size_t i = 0; i < node.ChildCount(); ++i)
    DisposeTree(*node.Child(i), dispose);
  TVexlinDataObject *data = node.Data();
  node.SetData(nullptr);
  if (data && dispose)
    dispose(data);
}

// Visits every row, including collapsed and hidden ones, parents before children.
void TVexlinRows::ForEachNode(const std::function<void(TVexlinNode &)> &visit) {
  std::function<void(TVexlinNode &)> walk = [&](TVexlinNode &n) {
    visit(n);
    for (size_t i = 0; i < n.ChildCount(); ++i)
      walk(*n.Child(i));
  };
  for (size_t r = 0; r < fCount; ++r)
    walk(*At(r));
}

void TVexlinRows::Remove(TVexlinNode *node, const Disposer &dispose) {
  if (!node)
    return;
  if (TVexlinNode *parent = node->Parent()) {
    // Subtracted while the child is still attached; a hidden child's extent is 0, so it subtracts
    // nothing.
    if (parent->Expanded && IsVisible(*parent))
      ChangeExtent(*parent, -Extent(*node));
    DisposeTree(*node, dispose);
    // The parent already has links because it has this child, so no table entry is created here.
    auto &children = MutableLinks(*parent).Children;
    const auto it = std::find_if(children.begin(), children.end(),
                                 [node](const auto &c) { return c.get() == node; });
    if (it != children.end()) {
      // Counts the child and its descendants off before erase destroys them.
      ForgetSubtree(*node, true);
      children.erase(it);
    }
    if (children.empty())
      ReleaseSharedLinks(*parent);
    return;
  }
  // A row that is neither a child nor a top-level row of this list is ignored.
  const ptrdiff_t index = TopIndex(node);
  if (index < 0)
    return;
  DisposeTree(*node, dispose);
  RemoveTop(static_cast<size_t>(index));
}

size_t TVexlinRows::RemoveFront(const Disposer &dispose) {
  // A list of at most one chunk is simply cleared, and every row is reported as removed.
  if (fCount <= kChunkRows) {
    const size_t removed = fCount;
    Clear(dispose);
    return removed;
  }
  for (size_t r = 0; r < kChunkRows; ++r) {
    TVexlinNode &node = *At(r);
    DisposeTree(node, dispose);
    ForgetSubtree(node, false);
    ReleaseSharedLinks(node);
  }
  // Whole chunks go, so every later row keeps its address.
  fChunkByAddress.erase(reinterpret_cast<uintptr_t>(fChunks.front().get()));
  fChunks.erase(fChunks.begin());
  // Addresses stay the same, so renumbering the values keeps the map ordered. Example: from 40000
  // rows, 23616 remain, and the row that was 20000 is now 3616 at the same address.
  for (auto &entry : fChunkByAddress)
    --entry.second;
  fCount -= kChunkRows;
  RebuildIndex();
  return kChunkRows;
}

// Each descendant is counted once; a top-level root, passed with isChild false, was never counted.
// Example: a root with two children and one grandchild lowers fChildCount by 3.
void TVexlinRows::ForgetSubtree(const TVexlinNode &node, bool isChild) {
  fChildCount -= isChild ? 1 : 0;
  for (size_t i = 0; i < node.ChildCount(); ++i)
    ForgetSubtree(*node.Child(i), true);
}

void TVexlinRows::RemoveTop(size_t index) {
  ForgetSubtree(*At(index), false);
  // Released first: otherwise the row moved into this slot would be rekeyed onto an address that
  // still has an entry, and the insert would not take it.
  ReleaseSharedLinks(*At(index));
  // Later rows move up one slot; their links and children must follow the
  // new address.
  for (size_t r = index; r + 1 < fCount; ++r) {
    TVexlinNode &target = *At(r);
    // Each step moves a row down one slot, after the previous step has already rekeyed the entry
    // that held the address, so keys never collide.
    target = std::move(*At(r + 1));
    if (target.LinkKind() == TVexlinNode::TLinkKind::Shared)
      MoveSharedLinks(*At(r + 1), target);
  }
  *At(fCount - 1) = TVexlinNode{};
  --fCount;
  // Rounds up to whole chunks. Example: 16385 rows becoming 16384 need one chunk, so the second
  // one is freed.
  const size_t chunksNeeded = (fCount + kChunkRows - 1) >> kChunkShift;
  while (fChunks.size() > chunksNeeded) {
    fChunkByAddress.erase(reinterpret_cast<uintptr_t>(fChunks.back().get()));
    fChunks.pop_back();
  }
  RebuildIndex();
}

void TVexlinRows::RebuildIndex() {
  // Recomputes every top-level extent, which costs one pass over all rows and their visible
  // children.
  fIndex.Assign(fCount, [this](size_t r) { return Extent(*At(r)); });
}

size_t TVexlinRows::MemoryUsage() const {
  // An estimate: each map entry counts as key, value and four pointers of overhead, and each child
  // as its node plus its pointer in the parent's vector.
  return fChunks.size() * kChunkRows * sizeof(TVexlinNode) +
         fChunks.capacity() * sizeof(fChunks[0]) +
         fChunkByAddress.size() * (sizeof(uintptr_t) + sizeof(size_t) + 4 * sizeof(void *)) +
         fIndex.MemoryUsage() +
         // table entry: key, links, next pointer, cached hash, bucket
         fSharedCount * (sizeof(void *) + sizeof(TVexlinNodeLinks) + 3 * sizeof(void *)) +
         fChildCount * (sizeof(TVexlinChildNode) + sizeof(void *));
}

void TVexlinRows::Clear(const Disposer &dispose) {
  for (size_t r = 0; r < fCount; ++r) {
    DisposeTree(*At(r), dispose);
    // ReleaseSharedLinks lowers fSharedCount for each row, so it ends at 0.
    ReleaseSharedLinks(*At(r));
  }
  fChunks.clear();
  // Frees the vector's buffer as well as the chunks. The epoch counter is not reset.
  fChunks.shrink_to_fit();
  fChunkByAddress.clear();
  fCount = 0;
  fChildCount = 0;
  fIndex.Clear();
}
