#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TVexlinDataObject;
struct TVexlinNode;
struct TVexlinChildNode;

// Parent and children of a row. A plain top-level row has none and carries
// no trace of them.
struct TVexlinNodeLinks {
  TVexlinNodeLinks();
  ~TVexlinNodeLinks();
  TVexlinNode *Parent = nullptr;
  std::vector<std::unique_ptr<TVexlinChildNode>> Children;
};

// One row of a TVexlinTree. The tree creates, moves and destroys rows; the
// owner reads them and passes them back as handles.
//
// A day on a busy line is tens of millions of rows, so the row is packed to
// 12 bytes: the object reference and one word of bit fields.
#pragma pack(push, 4)
struct TVexlinNode {
private:
  // Objects are at least 2-aligned, so the low bit tells a spool offset.
  static constexpr uintptr_t kSpooledTag = 1;
  uintptr_t fRef = 0; // the object, or a spool offset with the tag

public:
  // Rows taller than this are cut: no real packet comes near it.
  static constexpr int kMaxHeight = (1 << 20) - 1;

  int32_t Height : 21 = 0; // measured, or an estimate while unmeasured
  uint32_t Epoch : 7 = 0;  // measured when equal to the tree's measuring epoch
  bool Expanded : 1 = false;
  bool Hidden : 1 = false; // filtered out: no height, not drawn

private:
  uint32_t fLinkKind : 2 = 0; // a TLinkKind

public:
  // The object the row shows; none while it waits in the spool.
  TVexlinDataObject *Data() const {
    return fRef & kSpooledTag ? nullptr : reinterpret_cast<TVexlinDataObject *>(fRef);
  }
  void SetData(TVexlinDataObject *data) { fRef = reinterpret_cast<uintptr_t>(data); }
  // The row's object was moved to the spool, to the record at this offset.
  bool IsSpooled() const { return fRef & kSpooledTag; }
  int64_t SpoolOffset() const { return IsSpooled() ? int64_t(fRef >> 1) : -1; }
  void SetSpoolOffset(int64_t offset) { fRef = (uintptr_t(offset) << 1) | kSpooledTag; }

  TVexlinNode *Parent() const;
  size_t ChildCount() const;
  TVexlinNode *Child(size_t i) const;
  bool HasChildren() const { return ChildCount() > 0; }

private:
  friend class TVexlinRows;
  enum class TLinkKind : uint8_t {
    None,   // a top-level row without children
    Inline, // a child row: a TVexlinChildNode holding its links itself
    Shared, // a top-level row with children: links in a table keyed by address
  };
  TLinkKind LinkKind() const { return static_cast<TLinkKind>(fLinkKind); }
  void SetLinkKind(TLinkKind kind) { fLinkKind = static_cast<uint32_t>(kind); }
  // The links of a top-level row whose kind is Shared.
  static const TVexlinNodeLinks &SharedLinks(const TVexlinNode *node);
  const TVexlinNodeLinks *Links() const;
};
#pragma pack(pop)

// A child row; only TVexlinRows creates them.
struct TVexlinChildNode : TVexlinNode {
  TVexlinNodeLinks ChildLinks;
};

// Almost every row is a plain top-level row, so its size is the view's cost
// per row.
static_assert(sizeof(TVexlinNode) == 12);

inline const TVexlinNodeLinks *TVexlinNode::Links() const {
  switch (LinkKind()) {
  case TLinkKind::Inline:
    return &static_cast<const TVexlinChildNode *>(this)->ChildLinks;
  case TLinkKind::Shared:
    return &SharedLinks(this);
  case TLinkKind::None:
    break;
  }
  return nullptr;
}

inline TVexlinNode *TVexlinNode::Parent() const {
  return LinkKind() == TLinkKind::Inline
             ? static_cast<const TVexlinChildNode *>(this)->ChildLinks.Parent
             : nullptr;
}

inline size_t TVexlinNode::ChildCount() const {
  const TVexlinNodeLinks *links = Links();
  return links ? links->Children.size() : 0;
}

inline TVexlinNode *TVexlinNode::Child(size_t i) const {
  return Links()->Children[i].get();
}
