#include "pipeline/vexlinview.h"

#include <array>

namespace {

// Slot 0 stays empty: it is the index of no view.
std::array<TVexlinView *, TVexlinView::kMaxViews + 1> gViews{};
// Where the search for a free slot starts: slots are handed out in turn, so
// a freed one is taken again as late as possible and a row left naming it
// rarely finds a newer view there (which would cost a needless repaint).
int gNextSlot = 1;

} // namespace

TVexlinView::TVexlinView() {
  for (int i = 0; i < kMaxViews; ++i) {
    const int slot = (gNextSlot - 1 + i) % kMaxViews + 1;
    if (!gViews[slot]) {
      gViews[slot] = this;
      fViewIndex = static_cast<uint8_t>(slot);
      gNextSlot = slot % kMaxViews + 1;
      return;
    }
  }
}

TVexlinView::~TVexlinView() {
  if (fViewIndex)
    gViews[fViewIndex] = nullptr;
}

TVexlinView *TVexlinView::ViewAt(uint8_t index) {
  return gViews[index];
}
