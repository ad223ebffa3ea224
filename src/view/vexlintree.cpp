/*
 * A Qt scroll area that draws a TVexlinRows list below an optional movable header, with lazy row
 * measurement and a selection of top-level rows. Row changes do not repaint directly: they request
 * a frame, which a single-shot timer delivers no sooner than kFrameMs after the previous one, and
 * no frame is requested while IsUpdating. Heights are measured at paint, before a scroll to a row,
 * and in slices by a zero-interval timer after ResetNodeHeights. While that runs, an anchor (a row
 * and an offset, or the end) is put back in view on each scroll-bar update. The vertical bar
 * counts in fScrollUnit pixels so content taller than an int still fits, and past a memory budget
 * the oldest chunk of rows is spooled or dropped.
 */
#include "view/vexlintree.h"

#include "pipeline/dataobject.h"
#include "pipeline/dataobjectregistry.h"
#include "view/listspool.h"
#include "view/rowmemory.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Scroll bars take int: beyond this many pixels one step covers several.
constexpr int64_t kMaxScrollSteps = int64_t(1) << 30;
// Rows measured per background slice: a few milliseconds of work.
constexpr size_t kBackgroundSlice = 65536;

} // namespace

// The header is a separate child widget that UpdateGeometries places in the viewport's top margin.
TVexlinTree::TVexlinTree(QWidget *parent)
    : QAbstractScrollArea(parent), fSpool(std::make_unique<TListSpool>()) {
  fFont = QFont(QStringLiteral("Lucida Sans"));
  fFont.setPointSize(8);
  QAbstractScrollArea::setFont(fFont);

  // The model only gives the header its column count and titles.
  fHeaderModel = new QStandardItemModel(0, 0, this);
  fHeader = new QHeaderView(Qt::Horizontal, this);
  fHeader->setModel(fHeaderModel);
  fHeader->setSectionsMovable(true);
  fHeader->setSectionsClickable(false);
  fHeader->setHighlightSections(false);
  fHeader->setStretchLastSection(true);
  fHeader->setSectionResizeMode(QHeaderView::Interactive);
  fHeader->setMinimumSectionSize(0);
  connect(fHeader, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
    // A hidden section's size change does not overwrite the width remembered for when it is shown
    // again.
    if (logical < fWidths.size() && !fHeader->isSectionHidden(logical))
      fWidths[logical] = size;
    UpdateScrollBars();
    viewport()->update();
    emit columnResized(logical);
  });
  connect(fHeader, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
  connect(fHeader, &QHeaderView::geometriesChanged, this, [this] { UpdateGeometries(); });

  fBackgroundMeasure = new QTimer(this);
  // A zero interval runs one measuring slice each time the event loop has no other events, so the
  // widget stays responsive.
  fBackgroundMeasure->setInterval(0);
  connect(fBackgroundMeasure, &QTimer::timeout, this, [this] { MeasureInBackground(); });

  fFrameTimer = new QTimer(this);
  fFrameTimer->setSingleShot(true);
  fFrameTimer->setTimerType(Qt::PreciseTimer);
  connect(fFrameTimer, &QTimer::timeout, this, [this] { Frame(); });
  // Started here so the delay before the first frame is measured from construction.
  fLastFrame.start();

  fRows.SetDefaultHeight(fDefaultNodeHeight);
  // Row heights come from the row objects through MeasureRow.
  fRows.SetMeasurer([this](TVexlinNode &node) { return MeasureRow(node); });

  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  // paintEvent fills the dirty area itself, so Qt does not need to clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateGeometries();
}

TVexlinTree::~TVexlinTree() {
  // A shown list hides its header while QWidget takes it apart: the header's
  // signals must not reach this part, which is gone by then.
  fHeader->disconnect(this);
  // Objects must not outlive their rows while still pointing at this view.
  fRows.Clear([](TVexlinDataObject *data) { delete data; });
}

// --- rows --------------------------------------------------------------------------

TVexlinNode *TVexlinTree::AddRow(TVexlinDataObject *data) {
  return AddChild(nullptr, data);
}

TVexlinNode *TVexlinTree::AddChild(TVexlinNode *parent, TVexlinDataObject *data) {
  // With no parent, the row is added at the top level.
  TVexlinNode *node = parent ? fRows.AddChild(parent, data) : fRows.Append(data);
  if (data)
    fRowsMemory += RowMemory(*data);
  // A budget of 0 turns the check off; otherwise the budget is checked only when a row is added.
  if (fMemoryBudget && fRowsMemory > fMemoryBudget)
    KeepWithinBudget();
  if (parent)
    fDeepestParent = std::max(fDeepestParent, fRows.Depth(parent));
  if (!IsUpdating())
    RequestFrame();
  return node;
}

void TVexlinTree::RemoveRow(TVexlinNode *node, bool deleteObjects) {
  // Rows that are not part of this list are ignored.
  if (!node || !fRows.Contains(node))
    return;
  RemoveRows([&](const TVexlinRows::Disposer &dispose) { fRows.Remove(node, dispose); },
             deleteObjects, false);
}

void TVexlinTree::Clear(bool deleteObjects) {
  fBackgroundMeasure->stop();
  fDeepestParent = -1;
  RemoveRows([&](const TVexlinRows::Disposer &dispose) { fRows.Clear(dispose); }, deleteObjects,
             true);
}

// The order matters. Handles into rows are dropped first, then the selection, then remove runs
// with a disposer that counts each object off and deletes it on request. After that, objects
// recalled from the spool are forgotten. When nothing is left, counters and spool are reset; then
// a frame is requested and the signals go out.
void TVexlinTree::RemoveRows(const std::function<void(const TVexlinRows::Disposer &)> &remove,
                             bool deleteObjects, bool removesAll) {
  ForgetRemovedHandles();
  // Indices of later rows change: the selection would name other rows.
  const bool hadSelection = !fSelection.IsEmpty();
  fSelection.Clear();
  // Emptied, the list holds nothing; otherwise each removed row is counted
  // off (its object may have grown since it came, hence the floor).
  remove([this, deleteObjects, removesAll](TVexlinDataObject *data) {
    // Example: with 100 bytes counted and an object now reporting 150, only 100 comes off, so the
    // total never goes below zero. When everything goes, the total is simply set to 0 below.
    if (data && !removesAll)
      fRowsMemory -= std::min(fRowsMemory, RowMemory(*data));
    if (deleteObjects)
      delete data;
  });
  // Recalled objects may belong to removed rows.
  fSpool->Forget();
  // Also covers removing the last row through RemoveRow or DropOldest.
  if (removesAll || fRows.Count() == 0) {
    fRowsMemory = 0;
    fSpool->Clear();
    fSpoolFailed = false;
  }
  if (!IsUpdating())
    RequestFrame();
  emit rowsRemoved();
  if (hadSelection)
    emit selectionChanged();
}

void TVexlinTree::ForgetRemovedHandles() {
  // Handles into removed rows must not be used afterwards; the frame belongs
  // to a row that may be gone.
  fFocused = nullptr;
  fFrameScrollNode = nullptr;
  fAnchored = false;
  // With fAnchored false, scrolling no longer takes an anchor until the next ResetNodeHeights.
  fAnchorNode = nullptr;
  // Empty rects repaint the strips under the old frame and remove it.
  SetFocusFrame(QRect(), QRect());
}

TVexlinNode *TVexlinTree::LastNode() const {
  // The last top-level row, not its deepest descendant.
  return fRows.Count() == 0 ? nullptr : fRows.At(fRows.Count() - 1);
}

TVexlinNode *TVexlinTree::NodeAt(QPoint pos) const {
  if (!viewport()->rect().contains(pos))
    return nullptr;
  // Viewport y plus the scroll offset gives the content position AtY expects.
  return fRows.AtY(ScrollY() + pos.y());
}

int64_t TVexlinTree::NodeTop(const TVexlinNode *node) const {
  // -1 for null and for rows that are not visible.
  return node ? fRows.Top(*node) : -1;
}

void TVexlinTree::SetExpanded(TVexlinNode *node, bool expanded) {
  if (!node)
    return;
  fRows.SetExpanded(*node, expanded);
  // During an update, the frame that the last EndUpdate requests refreshes the scroll bars and
  // repaints.
  if (!IsUpdating()) {
    UpdateScrollBars();
    viewport()->update();
  }
}

void TVexlinTree::SetRowFilter(TVexlinRows::RowFilter keep) {
  // Existing rows keep their marks until ApplyRowFilter. While a filter is set, the selection gets
  // a test for shown rows; a null filter removes that test.
  const bool filtering = bool(keep);
  fRows.SetRowFilter(std::move(keep));
  if (filtering)
    fSelection.SetShownRows([this](size_t row) { return IsRowShown(row); });
  else
    fSelection.SetShownRows(nullptr);
}

void TVexlinTree::ApplyRowFilter(size_t from, size_t to) {
  fRows.ApplyRowFilter(from, to);
  if (!IsUpdating()) {
    UpdateScrollBars();
    viewport()->update();
  }
}

bool TVexlinTree::IsSelected(const TVexlinNode *node) const {
  if (!node || fSelection.IsEmpty())
    return false;
  // The selection holds top-level indices, so a child counts as selected when its root is.
  while (node->Parent())
    node = node->Parent();
  const ptrdiff_t index = fRows.TopIndex(node);
  return index >= 0 && fSelection.Contains(static_cast<size_t>(index));
}

void TVexlinTree::SelectByClick(TVexlinNode *node, Qt::KeyboardModifiers modifiers) {
  if (!node)
    return;
  while (node->Parent())
    node = node->Parent();
  const ptrdiff_t index = fRows.TopIndex(node);
  if (index < 0)
    return;
  const auto row = static_cast<size_t>(index);
  // Shift extends the selection to the row, Control toggles it, and otherwise it becomes the only
  // selected row.
  if (modifiers & Qt::ShiftModifier)
    fSelection.ExtendTo(row);
  else if (modifiers & Qt::ControlModifier)
    fSelection.Toggle(row);
  else
    fSelection.SelectOnly(row);
  viewport()->update();
  emit selectionChanged();
}

void TVexlinTree::keyPressEvent(QKeyEvent *event) {
  // Handled before the arrow keys; other keys go to the base class.
  if (event->matches(QKeySequence::SelectAll)) {
    fSelection.SelectAll(RowCount());
    viewport()->update();
    emit selectionChanged();
    return;
  }
  const bool up = event->key() == Qt::Key_Up;
  if ((!up && event->key() != Qt::Key_Down) || RowCount() == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // The next shown top-level row above or below the selection's moving end.
  size_t row = fSelection.IsEmpty() ? (up ? RowCount() : size_t(-1)) : fSelection.Cursor();
  for (;;) {
    // At either end the key does nothing and the selection is kept.
    if (up ? row == 0 : row + 1 >= RowCount())
      return;
    row = up ? row - 1 : row + 1;
    if (IsNodeVisible(NodeAt(row)))
      break;
  }
  // Shift extends only an existing selection; otherwise the reached row becomes the only one
  // selected.
  if (event->modifiers() & Qt::ShiftModifier && !fSelection.IsEmpty())
    fSelection.ExtendTo(row);
  else
    fSelection.SelectOnly(row);
  fFocused = NodeAt(row);
  ScrollToNode(fFocused, false);
  viewport()->update();
  emit selectionChanged();
}

void TVexlinTree::EndUpdate() {
  // Calls are nested: only the last EndUpdate requests a frame, and an extra call at zero is
  // ignored.
  if (fUpdateCount == 0 || --fUpdateCount > 0)
    return;
  RequestFrame();
}

void TVexlinTree::RequestFrame() {
  // Requests made while a frame is pending are merged into it.
  if (fFrameTimer->isActive())
    return;
  const qint64 since = fLastFrame.elapsed();
  // Waits out the rest of kFrameMs since the last frame, or no time if it has already passed.
  // Example: 5 ms after a frame the wait is kFrameMs - 5.
  fFrameTimer->start(static_cast<int>(std::max<qint64>(0, kFrameMs - since)));
}

bool TVexlinTree::IsFramePending() const {
  return fFrameTimer->isActive();
}

void TVexlinTree::Frame() {
  if (IsUpdating())
    return; // the last EndUpdate asks again
  fLastFrame.restart();
  emit frameStarting();
  // Scroll bars first, so the pending scroll sees the current total height.
  UpdateScrollBars();
  // Taken with exchange so a requested row is scrolled to at most once.
  if (TVexlinNode *node = std::exchange(fFrameScrollNode, nullptr))
    ScrollToNode(node, fFrameScrollCentre);
  viewport()->update();
}

// --- heights and scrolling -----------------------------------------------------------

int TVexlinTree::LayoutWidth() const {
  // A hidden data column falls back to its remembered width, so the layout does not collapse while
  // the column is out of sight.
  if (fHeaderVisible && ColumnCount() > DataColumn)
    return IsColumnVisible(DataColumn) ? CellWidth(DataColumn) : ColumnWidth(DataColumn);
  return viewport()->width();
}

// Example: a viewport 800 wide with the data column at 600 and sized 500 gives clamp(200, 1, 500)
// = 200.
int TVexlinTree::CellWidth(int column) const {
  const int width = fHeader->sectionSize(column);
  if (column != DataColumn)
    return width;
  // The data column wraps its bytes inside the viewport: a stretched last
  // column can reach past it, and a byte there would be out of sight.
  return std::clamp(viewport()->width() - fHeader->sectionPosition(column), 1, std::max(1, width));
}

void TVexlinTree::ApplyLayout() {
  // Arithmetic per row kind: cheap enough for every paint and mouse move.
  ResizeVirtualTreeAllClasses(*this, LayoutWidth());
}

int TVexlinTree::MeasureRow(TVexlinNode &node) {
  // A row without an object, or whose object does not change the height, keeps the default height.
  // fPaintingPainter is set only inside paintEvent.
  int height = fDefaultNodeHeight;
  if (TVexlinDataObject *data = RowData(&node))
    data->MeasureHeight(*this, fPaintingPainter, &node, height);
  return height;
}

void TVexlinTree::MeasureNode(TVexlinNode *node) {
  // Paint has already applied the layout, so it is applied here only outside a paint and only when
  // a measurement will happen.
  if (node && !fRows.IsMeasured(*node) && !fPaintingPainter)
    ApplyLayout();
  if (node && fRows.Measure(*node) && !IsUpdating())
    ScheduleScrollBarUpdate();
}

void TVexlinTree::ResetNodeHeight(TVexlinNode *node) {
  // The row is measured again the next time Measure reaches it.
  if (node)
    fRows.MarkUnmeasured(*node);
}

void TVexlinTree::ResetNodeHeights(TKeepInView keep) {
  fAnchorWanted = keep;
  // A resize in steps keeps what it began with.
  if (!fAnchored && fRows.Count() > 0) {
    TakeAnchor();
    fAnchored = true;
  }
  // O(1) except when the epoch counter wraps.
  fRows.MarkAllUnmeasured();
  // Rows out of sight keep their old height as an estimate until measured;
  // the background pass corrects them so the scroll range settles.
  fBackgroundRow = 0;
  if (fRows.Count() > 0)
    fBackgroundMeasure->start();
}

void TVexlinTree::MeasureInBackground() {
  // The layout is applied before each slice since the width may have changed between slices.
  ApplyLayout();
  // Measures the next kBackgroundSlice top-level rows with their children; the returned index is
  // where the next slice starts.
  fBackgroundRow = fRows.MeasureRange(fBackgroundRow, kBackgroundSlice);
  if (fBackgroundRow < fRows.Count()) {
    // While the anchor is held, UpdateScrollBars puts it back in view after each correction.
    ScheduleScrollBarUpdate();
    return;
  }
  fBackgroundMeasure->stop();
  // Every height is known: the last correction, then the list scrolls freely.
  UpdateScrollBars();
  fAnchored = false;
  fAnchorNode = nullptr;
}

// Records the row at the top of the view and how far into it the view begins. Example: ScrollY
// 1000 with that row's top at 980 gives offset 20.
void TVexlinTree::TakeAnchor() {
  const int64_t y = ScrollY();
  int64_t top = 0;
  fAnchorNode = fRows.AtY(y, &top);
  fAnchorOffset = fAnchorNode ? y - top : 0;
  // The end is shown while the last row is, if only in part.
  int64_t lastTop = 0;
  // At the end when there are no rows, or when the row holding the last pixel starts above the
  // bottom of the view.
  const bool atEnd = TotalHeight() == 0 ||
                     (fRows.AtY(TotalHeight() - 1, &lastTop) && lastTop < y + viewport()->height());
  // The end is kept only when it was asked for and is actually in view; otherwise the top row is
  // kept.
  fAnchorKeep = fAnchorWanted == KeepEnd && atEnd ? KeepEnd : KeepTopRow;
}

void TVexlinTree::KeepAnchorInView() {
  int64_t y = -1;
  // Asking for TotalHeight scrolls to the end: the scroll bar stops at its maximum and ScrollY
  // caps at maxY.
  if (fAnchorKeep == KeepEnd)
    y = TotalHeight();
  else if (fAnchorNode && fRows.IsVisible(*fAnchorNode))
    y = fRows.Top(*fAnchorNode) + std::min<int64_t>(fAnchorOffset, fAnchorNode->Height);
  if (y < 0)
    return;
  // Marks this as a scroll of the widget's own, so scrollContentsBy does not take a new anchor.
  // The UpdateScrollBars inside SetScrollY sees it too and does not call back here.
  const bool was = std::exchange(fScrollingItself, true);
  fHoldingAnchor = true;
  SetScrollY(y);
  fHoldingAnchor = false;
  fScrollingItself = was;
}

int64_t TVexlinTree::ScrollY() const {
  const int64_t maxY = std::max<int64_t>(0, TotalHeight() - viewport()->height());
  // Rounding up to whole units can pass the end, hence the cap. Example: unit 3 and maxY 10 give a
  // range of 4, and value 4 means 12, capped to 10.
  return std::min(int64_t(verticalScrollBar()->value()) * fScrollUnit, maxY);
}

void TVexlinTree::SetScrollY(int64_t y) {
  // The range and unit are brought up to date before converting, so y is expressed in current
  // units.
  UpdateScrollBars();
  y = std::max<int64_t>(0, y);
  // Rounds up. Example: y 10 with unit 3 gives value 4.
  verticalScrollBar()->setValue(static_cast<int>((y + fScrollUnit - 1) / fScrollUnit));
}

void TVexlinTree::ScrollToNode(TVexlinNode *node, bool centreVertically) {
  if (!node || !fRows.Contains(node))
    return;
  // A scroll asked for now replaces one still waiting for the frame.
  fFrameScrollNode = nullptr;
  // Ancestors are expanded in the rows only; the scroll bars are refreshed by SetScrollY.
  for (TVexlinNode *p = node->Parent(); p; p = p->Parent())
    fRows.SetExpanded(*p, true);
  MeasureNode(node);
  const int64_t page = viewport()->height();
  const int64_t y = ScrollY();
  // Four cases: centred; aligned to the top when the row is above the view or taller than a page;
  // aligned to the bottom when it ends below the view; unchanged when it already fits.
  int64_t target = y;
  // The rows that come into sight are measured before the row is placed:
  // measured later, at the paint, they would push it out of place.
  for (int pass = 0; pass < 4; ++pass) {
    const int64_t top = fRows.Top(*node);
    const int64_t height = node->Height;
    target = y;
    if (centreVertically)
      target = top - (page - height) / 2;
    else if (top < y || height > page)
      target = top;
    else if (top + height > y + page)
      target = top + height - page;
    // Repeats while measuring changed heights, since the row's top and the target may have moved.
    if (!MeasurePage(target))
      break;
  }
  SetScrollY(target);
}

bool TVexlinTree::MeasurePage(int64_t y) {
  const int64_t page = viewport()->height();
  // Clamped like the scroll range, so the page measured is the one that will be shown.
  y = std::clamp<int64_t>(y, 0, std::max<int64_t>(0, TotalHeight() - page));
  ApplyLayout();
  bool changed = false;
  int64_t top = 0;
  for (TVexlinNode *node = fRows.AtY(y, &top); node && top < y + page;
       node = fRows.NextVisible(*node)) {
    changed = fRows.Measure(*node) || changed;
    top += node->Height;
  }
  return changed;
}

void TVexlinTree::ScrollToNodeOnFrame(TVexlinNode *node, bool centreVertically) {
  if (!node)
    return;
  // Only the latest request is kept; Frame performs it after refreshing the scroll bars.
  fFrameScrollNode = node;
  fFrameScrollCentre = centreVertically;
  RequestFrame();
}

void TVexlinTree::ScheduleScrollBarUpdate() {
  if (fScrollBarUpdatePending)
    return;
  // Merges requests until the queued call runs, after the current event. While updating, it does
  // nothing, since the last EndUpdate leads to a frame that refreshes the bars.
  fScrollBarUpdatePending = true;
  // Not from inside a paint: a range change may scroll the viewport.
  QMetaObject::invokeMethod(
      this,
      [this] {
        fScrollBarUpdatePending = false;
        if (!IsUpdating())
          UpdateScrollBars();
      },
      Qt::QueuedConnection);
}

void TVexlinTree::UpdateScrollBars() {
  // Range and value changes made here are the widget's own, so scrollContentsBy takes no anchor
  // from them.
  const bool was = std::exchange(fScrollingItself, true);
  const int64_t page = viewport()->height();
  const int64_t maxY = std::max<int64_t>(0, TotalHeight() - page);
  // Below 2^30 pixels of scrolling the unit is 1. Example: maxY = 3*2^30 gives unit 4 and a range
  // of 805306368.
  const int64_t unit = maxY / kMaxScrollSteps + 1;
  QScrollBar *v = verticalScrollBar();
  // Read before fScrollUnit changes, since ScrollY converts with it.
  const int64_t y = ScrollY();
  const bool unitChanged = unit != fScrollUnit;
  fScrollUnit = unit;
  v->setRange(0, static_cast<int>((maxY + unit - 1) / unit));
  v->setPageStep(static_cast<int>(std::max<int64_t>(1, page / unit)));
  v->setSingleStep(static_cast<int>(std::max<int64_t>(1, fDefaultNodeHeight / unit)));
  if (unitChanged)
    v->setValue(static_cast<int>(y / unit));

  const int contentWidth = fHeaderVisible ? fHeader->length() : viewport()->width();
  QScrollBar *h = horizontalScrollBar();
  h->setRange(0, std::max(0, contentWidth - viewport()->width()));
  h->setPageStep(std::max(1, viewport()->width()));
  h->setSingleStep(20);
  // Only the outermost call restores the anchor, which keeps KeepAnchorInView from recursing.
  if (fAnchored && !was)
    KeepAnchorInView();
  fScrollingItself = was;
}

// --- columns ------------------------------------------------------------------------

void TVexlinTree::SetColumns(const QStringList &titles, const QList<int> &widths) {
  fHeaderModel->setColumnCount(static_cast<int>(titles.size()));
  fHeaderModel->setHorizontalHeaderLabels(titles);
  fWidths = widths;
  // Missing widths default to 100 and extra widths are dropped.
  fWidths.resize(titles.size(), 100);
  for (int c = 0; c < fWidths.size(); ++c)
    fHeader->resizeSection(c, fWidths[c]);
  UpdateGeometries();
}

void TVexlinTree::SetHeaderVisible(bool visible) {
  fHeaderVisible = visible;
  UpdateGeometries();
}

void TVexlinTree::SetHeaderHeight(int height) {
  fHeader->setFixedHeight(height);
  UpdateGeometries();
}

int TVexlinTree::ColumnCount() const {
  return fHeader->count();
}

void TVexlinTree::SetColumnVisible(int column, bool visible) {
  if (column < 0 || column >= ColumnCount() || IsColumnVisible(column) == visible)
    return;
  fHeader->setSectionHidden(column, !visible);
  // A column shown again gets back the width it had before it was hidden.
  if (visible && column < fWidths.size())
    fHeader->resizeSection(column, fWidths[column]);
  UpdateScrollBars();
  viewport()->update();
}

bool TVexlinTree::IsColumnVisible(int column) const {
  return column >= 0 && column < ColumnCount() && !fHeader->isSectionHidden(column);
}

int TVexlinTree::ColumnWidth(int column) const {
  if (column < 0 || column >= ColumnCount())
    return 0;
  if (!fHeader->isSectionHidden(column))
    return fHeader->sectionSize(column);
  // A hidden column reports its remembered width.
  return column < fWidths.size() ? fWidths[column] : 0;
}

void TVexlinTree::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount())
    return;
  // For a hidden column the width is only remembered and is applied when the column is shown.
  if (column < fWidths.size())
    fWidths[column] = width;
  if (!fHeader->isSectionHidden(column))
    fHeader->resizeSection(column, width);
}

void TVexlinTree::SetDefaultNodeHeight(int height) {
  fDefaultNodeHeight = height;
  // Affects new rows and later measurements; rows already measured keep their heights until reset.
  fRows.SetDefaultHeight(height);
}

void TVexlinTree::SetMemoryBudget(uint64_t bytes) {
  fMemoryBudget = bytes;
}

uint64_t TVexlinTree::SpoolSize() const {
  return fSpool->Size();
}

size_t TVexlinTree::SpooledRows() const {
  return fSpool->SpooledRows();
}

TVexlinDataObject *TVexlinTree::RowData(const TVexlinNode *node) const {
  return node ? fSpool->Object(*node) : nullptr;
}

void TVexlinTree::KeepWithinBudget() {
  const TListSpool::TResult result = fSpool->SpoolOldest(fRows, TVexlinRows::FrontChunk());
  // Whatever the spool frees comes off the total, never below zero.
  fRowsMemory -= std::min(fRowsMemory, result.Freed);
  if (!result.Failed)
    return;
  // Reported once, until an emptied list resets the flag; the oldest rows are then dropped
  // instead.
  if (!fSpoolFailed) {
    fSpoolFailed = true;
    emit spoolFailed(fSpool->ErrorText());
  }
  DropOldest();
}

void TVexlinTree::DropOldest() {
  // Computed before removal so the signal reports the same number that RemoveFront takes off.
  const size_t count = std::min(fRows.Count(), TVexlinRows::FrontChunk());
  // The spool is told first which front rows are going; it returns how many of them were spooled.
  const size_t spooled = fSpool->RemovingFront(fRows, count);
  RemoveRows([&](const TVexlinRows::Disposer &dispose) { fRows.RemoveFront(dispose); }, true,
             false);
  // A spooled row held only its node here.
  fRowsMemory -= std::min(fRowsMemory, spooled * sizeof(TVexlinNode));
  emit rowsDropped(qint64(count));
}

void TVexlinTree::SetFont(const QFont &font) {
  fFont = font;
  QAbstractScrollArea::setFont(font);
  viewport()->update();
}

void TVexlinTree::UpdateGeometries() {
  const int headerHeight = fHeaderVisible ? fHeader->sizeHint().height() : 0;
  // The top viewport margin makes room for the header, which sits right above the viewport at the
  // same width.
  setViewportMargins(0, headerHeight, 0, 0);
  const QRect vg = viewport()->geometry();
  fHeader->setGeometry(vg.left(), vg.top() - headerHeight, vg.width(), headerHeight);
  fHeader->setVisible(fHeaderVisible);
  // The viewport height may have changed, and the vertical range depends on it.
  UpdateScrollBars();
}

// --- TVexlinView -----------------------------------------------------------------------

QRect TVexlinTree::RowRect(const TVexlinNode *node) const {
  // Empty for hidden rows and rows wholly outside the viewport. Example: top 500 with scroll 480
  // gives y 20 in viewport coordinates.
  const int64_t top = NodeTop(node);
  if (top < 0)
    return {};
  const int64_t y = top - ScrollY();
  if (y > viewport()->height() || y + node->Height < 0)
    return {};
  return QRect(0, static_cast<int>(y), viewport()->width(), node->Height);
}

void TVexlinTree::InvalidateNode(TVexlinNode *node) {
  if (IsUpdating() || !node || !fRows.Contains(node))
    return;
  // Only rows on screen cause a frame, which repaints the whole viewport.
  if (!RowRect(node).isEmpty())
    RequestFrame();
}

void TVexlinTree::Invalidate() {
  if (!IsUpdating())
    RequestFrame();
}

void TVexlinTree::SetCursor(TCursor cursor) {
  switch (cursor) {
  case crHandPoint:
    viewport()->setCursor(Qt::PointingHandCursor);
    break;
  case crDrag:
    viewport()->setCursor(Qt::DragMoveCursor);
    break;
  default:
    viewport()->setCursor(Qt::ArrowCursor);
    break;
  }
}

void TVexlinTree::HideInfoWindow() {
  if (fInfoWindow)
    fInfoWindow->Hide();
}

int TVexlinTree::ColumnAt(QPoint pos) const {
  if (!fHeaderVisible || ColumnCount() == 0)
    return NoColumn;
  // The header's offset follows the horizontal scroll, so a viewport x maps directly to a section.
  const int column = fHeader->logicalIndexAt(pos.x());
  return column < 0 ? NoColumn : column;
}

QRect TVexlinTree::NodeCellRect(TVexlinNode *node, int column) const {
  const QRect row = RowRect(node);
  if (row.isEmpty())
    return {};
  QRect cell = row;
  // Without a header the cell is the whole row; a hidden column has no cell.
  if (fHeaderVisible && ColumnCount() > 0) {
    if (!IsColumnVisible(column))
      return {};
    cell.setLeft(fHeader->sectionViewportPosition(column));
    cell.setWidth(CellWidth(column));
  }
  return cell.intersected(viewport()->rect());
}

QPoint TVexlinTree::MapToGlobal(QPoint pos) const {
  return viewport()->mapToGlobal(pos);
}

void TVexlinTree::UpdateFrameRegion(const QRect &r) {
  // The extra pixel covers the white outline, which paintEvent draws one pixel up and left of the
  // frame.
  if (!r.isEmpty())
    viewport()->update(r.adjusted(-1, -1, 1, 1));
}

void TVexlinTree::SetFocusFrame(const QRect &hexCell, const QRect &charCell) {
  if (hexCell == fFrameHex && charCell == fFrameChar)
    return;
  // Only the strips under the old and new frames are repainted.
  UpdateFrameRegion(fFrameHex);
  UpdateFrameRegion(fFrameChar);
  fFrameHex = hexCell;
  fFrameChar = charCell;
  UpdateFrameRegion(fFrameHex);
  UpdateFrameRegion(fFrameChar);
}

// --- painting ----------------------------------------------------------------------

std::vector<TVexlinTree::TCell> TVexlinTree::Cells(int top, int height) const {
  std::vector<TCell> cells;
  if (!fHeaderVisible || ColumnCount() == 0) {
    cells.push_back({NoColumn, QRect(0, top, viewport()->width(), height)});
    return cells;
  }
  // Walks the visual order so moved sections paint where they are shown, and skips hidden ones.
  for (int visual = 0; visual < ColumnCount(); ++visual) {
    const int column = fHeader->logicalIndex(visual);
    if (fHeader->isSectionHidden(column))
      continue;
    cells.push_back(
        {column, QRect(fHeader->sectionViewportPosition(column), top, CellWidth(column), height)});
  }
  return cells;
}

int TVexlinTree::MainColumnWidthFor(int textWidth) const {
  // See ExpandButtonRect and PaintRow: a button takes kIndent beside the
  // row's own indentation.
  if (fDeepestParent < 0)
    return kMargin + textWidth + kMargin;
  // The two terms mirror ExpandButtonRect and PaintRow: the deepest button ends at kMargin +
  // depth*kIndent + 2 + 9, and text is shifted one kIndent for the button.
  const int button = kMargin + fDeepestParent * kIndent + 2 + 9 + kMargin;
  return std::max(button, kMargin + kIndent + textWidth + kMargin);
}

QRect TVexlinTree::ExpandButtonRect(const TVexlinNode &node, const QRect &cell) const {
  const int left = cell.left() + kMargin + fRows.Depth(&node) * kIndent;
  // The button is centred on the first line, so a tall wrapped row keeps it at the top. Example:
  // cell top 100, height 48, default 16 gives button top 103.
  const int lineHeight = std::min(cell.height(), fDefaultNodeHeight);
  return QRect(left + 2, cell.top() + (lineHeight - 9) / 2, 9, 9);
}

void TVexlinTree::PaintRow(QPainter &painter, TVexlinNode &node, const QRect &rowRect,
                           const QRect &dirty) {
  for (const TCell &cell : Cells(rowRect.top(), rowRect.height())) {
    const QRect clip = cell.rect.intersected(dirty);
    if (clip.isEmpty())
      continue;
    // Saved and restored per cell so clip, font and callback changes stay within one cell.
    painter.save();
    painter.setClipRect(clip);
    painter.setFont(fFont);
    if (fBeforeCellPaint)
      fBeforeCellPaint(painter, node, cell.column, cell.rect);
    TVexlinPaintInfo info;
    info.Canvas = &painter;
    info.Node = &node;
    info.Column = cell.column;
    info.CellRect = cell.rect;
    info.ContentRect = cell.rect.adjusted(kMargin, 0, -kMargin, 0);
    if (cell.column == fMainColumn || cell.column == NoColumn) {
      int indent = fRows.Depth(&node) * kIndent;
      // A minus is always drawn, and the vertical bar turns it into a plus when collapsed. The
      // content moves one more indent past the button.
      if (node.HasChildren()) {
        const QRect button = ExpandButtonRect(node, cell.rect);
        painter.setPen(Qt::gray);
        painter.setBrush(Qt::white);
        painter.drawRect(button.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        const QPoint c = button.center();
        painter.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
        if (!node.Expanded)
          painter.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
        indent += kIndent;
      }
      info.ContentRect.setLeft(info.ContentRect.left() + indent);
    }
    if (fDrawNode)
      fDrawNode(info);
    painter.restore();
  }
}

void TVexlinTree::paintEvent(QPaintEvent *event) {
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  painter.fillRect(dirty, Qt::white);
  // The layout is applied once for the whole paint, and fPaintingPainter tells MeasureRow and
  // MeasureNode a paint is running.
  ApplyLayout();
  fPaintingPainter = &painter;
  const int64_t scrollY = ScrollY();
  int64_t top = 0;
  TVexlinNode *node = fRows.AtY(scrollY + dirty.top(), &top);
  bool heightsChanged = false;
  while (node && top - scrollY <= dirty.bottom()) {
    // Each row is measured before being drawn, so it paints at its new height. Rows below are
    // placed by the running top rather than the index.
    heightsChanged = fRows.Measure(*node) || heightsChanged;
    const QRect rowRect(0, static_cast<int>(top - scrollY), viewport()->width(), node->Height);
    // Zero-height rows are skipped and move nothing down.
    if (node->Height > 0)
      PaintRow(painter, *node, rowRect, dirty);
    top += node->Height;
    node = fRows.NextVisible(*node);
  }
  fPaintingPainter = nullptr;
  // The frame around the byte under the mouse: red on a white outline so it
  // shows on any row colour.
  for (const QRect &frame : {fFrameHex, fFrameChar}) {
    if (frame.isEmpty())
      continue;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(frame.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::red, 1));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
  }
  // The index has changed under the rows, so the bars are queued and the viewport is repainted
  // with consistent positions.
  if (heightsChanged) {
    // Rows below a re-measured row moved: show them at their new place.
    ScheduleScrollBarUpdate();
    viewport()->update();
  }
}

void TVexlinTree::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // Header, margins and scroll ranges follow the new size before resized is emitted.
  UpdateGeometries();
  emit resized();
}

void TVexlinTree::scrollContentsBy(int dx, int dy) {
  // Scrolled by the user or to a row asked for: that is what stays in
  // sight while heights still change.
  if (dy != 0 && !fScrollingItself && fAnchored)
    TakeAnchor();
  if (dx != 0)
    fHeader->setOffset(horizontalScrollBar()->value());
  // Holding the anchor moves the rows above the view, not what it shows.
  if (!fHoldingAnchor)
    viewport()->update();
  // dy is in scroll-bar units; the signal gets pixels, clamped to int. Example: dy -2 with unit 4
  // gives -8.
  emit scrolled(dx,
                static_cast<int>(std::clamp<int64_t>(int64_t(dy) * fScrollUnit, INT_MIN, INT_MAX)));
}

// --- mouse ----------------------------------------------------------------------------

void TVexlinTree::mouseMoveEvent(QMouseEvent *event) {
  // Handlers of the signal that compute cell positions see the current layout.
  ApplyLayout();
  emit mouseMoved(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TVexlinTree::mousePressEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  TVexlinNode *node = NodeAt(pos);
  if (node && event->button() == Qt::LeftButton && node->HasChildren()) {
    const int column = ColumnAt(pos);
    if (column == fMainColumn || column == NoColumn) {
      const QRect row = RowRect(node);
      QRect cell = row;
      if (column != NoColumn)
        cell = QRect(fHeader->sectionViewportPosition(column), row.top(), CellWidth(column),
                     row.height());
      // The hit area is the button grown by two pixels each way. A hit toggles the row and ends
      // the press: no focus change and no mousePressed.
      if (ExpandButtonRect(*node, cell).adjusted(-2, -2, 2, 2).contains(pos)) {
        SetExpanded(node, !node->Expanded);
        return;
      }
    }
  }
  // Any click, the right one included, makes the row under the mouse the
  // focused one; there is no selection colour.
  fFocused = node;
  ApplyLayout();
  emit mousePressed(event->button(), event->modifiers(), pos);
}

void TVexlinTree::mouseDoubleClickEvent(QMouseEvent *event) {
  if (TVexlinNode *node = NodeAt(event->position().toPoint()))
    emit doubleClicked(node);
}

void TVexlinTree::contextMenuEvent(QContextMenuEvent *event) {
  // A menu opened from the keyboard refers to the focused row, and one opened by mouse refers to
  // the row under the pointer.
  TVexlinNode *node = event->reason() == QContextMenuEvent::Mouse ? NodeAt(event->pos()) : fFocused;
  emit contextMenuRequested(node, event->globalPos());
  // Accepted so the event does not go on to the parent widget.
  event->accept();
}
