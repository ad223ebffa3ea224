/*
 * Gives every row kind its defaults: the view's standard height, a diagonal in place of a drawing,
 * empty info and saved text, and mouse hooks that only act when the pointer leaves. By default a
 * kind's spool record is its saved text, read back through LoadFromSavedFile.
 * TVexlinDataObject_WithMenu adds a line of clickable text links. DrawNodeMenu lays them out and
 * stores each link's Rect, DoMouseMove compares the pointer's x with those rects to set
 * isMouseOver, and DoMouseDown fires the link marked as under the pointer. A link can therefore
 * only be hovered or clicked after it has been drawn.
 */
#include "pipeline/dataobject.h"

#include "base/ansicodepage.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/dataobjectwithmenu.h"

#include <QFontMetrics>

int TVexlinDataObject::LeftDataOffset = 0;

void TVexlinDataObject::ResizeVirtualTree(TVexlinView &, int) {}

void TVexlinDataObject::MeasureHeight(TVexlinView &Sender, QPainter *, TVexlinNode *,
                                      int &NodeHeight) {
  NodeHeight = Sender.DefaultNodeHeight();
}

void TVexlinDataObject::DrawNode(TVexlinView &Sender, const TVexlinPaintInfo &PaintInfo) {
  SetParentVDT(&Sender);
  // A kind that cannot draw itself shows a diagonal, so the row is visibly odd.
  if (PaintInfo.Canvas) {
    PaintInfo.Canvas->save();
    PaintInfo.Canvas->setPen(QPen(Qt::black, 1));
    PaintInfo.Canvas->drawLine(PaintInfo.ContentRect.topLeft(),
                               PaintInfo.ContentRect.bottomRight());
    PaintInfo.Canvas->restore();
  }
}

void TVexlinDataObject::DoMouseEnter(TVexlinView &, TVexlinNode *, Qt::KeyboardModifiers, int,
                                     int) {}

void TVexlinDataObject::DoMouseMove(TVexlinView &, TVexlinNode *, Qt::KeyboardModifiers, int, int) {
}

// Either argument may be null; with a view but no node, only the info window is hidden.
void TVexlinDataObject::DoMouseLeave(TVexlinView *Sender, TVexlinNode *Node) {
  if (Sender && Node)
    Sender->InvalidateNode(Node);
  if (Sender)
    Sender->HideInfoWindow();
}

void TVexlinDataObject::DoMouseDown(TVexlinView &, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                    int) {}

TColor TVexlinDataObject::GetBckColor() const {
  return 0xFFFFFF;
}

QString TVexlinDataObject::GetTextInfo() const {
  return {};
}

QByteArray TVexlinDataObject::GetText4Save() const {
  return {};
}

bool TVexlinDataObject::LoadFromSavedFile(const QString &) {
  return false;
}

// A Time of 0 means the row has none yet, so a time set beforehand is kept. After the push the
// queue owns the object, and the caller must not touch it.
void TVexlinDataObject::Push() {
  if (Time == 0)
    Time = NowDateTime();
  VexlicDataObject_PUSH(this);
}

void TVexlinDataObject::Invalidate() {
  if (TVexlinView *view = ParentVDT())
    view->Invalidate();
}

// --- links -----------------------------------------------------------------

int TVexlinDataObject_WithMenu::AddLinkMenu(const QString &aCaption, TLinkNotifyEvent aOnClick) {
  TLinkMenuItem item;
  item.Caption = aCaption;
  item.onClick = aOnClick;
  fLinkMenu.push_back(std::move(item));
  // The index is the link's current position. RemoveLinkMenu shifts the later links down, so an
  // index stays valid only until a removal.
  return static_cast<int>(fLinkMenu.size()) - 1;
}

// Only the first link whose handler compares equal is removed; each duplicate takes its own call.
bool TVexlinDataObject_WithMenu::RemoveLinkMenu(TLinkNotifyEvent aOnClick) {
  for (auto it = fLinkMenu.begin(); it != fLinkMenu.end(); ++it) {
    if (it->onClick == aOnClick) {
      fLinkMenu.erase(it);
      return true;
    }
  }
  return false;
}

void TVexlinDataObject_WithMenu::PrepareMenu(TVexlinMenu &PopupMenu) {
  for (const TLinkMenuItem &link : fLinkMenu) {
    if (!link.InPopUp)
      continue;
    TLinkNotifyEvent onClick = link.onClick;
    PopupMenu.AddItem(
        link.Caption, [this, onClick] { onClick(this); }, link.isMouseOver);
  }
}

// XOffSet is an absolute x. Each caption is followed by a 10-pixel gap: a 40-pixel caption at x
// 100 gets a Rect from 100 to 140, and the next link starts at 150. Drawing stops once the left
// edge reaches the row's right edge.
void TVexlinDataObject_WithMenu::DrawNodeMenu(TVexlinView &Sender,
                                              const TVexlinPaintInfo &PaintInfo, int XOffSet) {
  QPainter *canvas = PaintInfo.Canvas;
  if (!canvas)
    return;
  canvas->save();
  canvas->setPen(ToQColor(0xFF0000));
  QRect r = PaintInfo.ContentRect;
  r.setLeft(XOffSet);
  QFont plain = Sender.Font();
  QFont underlined = plain;
  underlined.setUnderline(true);
  for (TLinkMenuItem &link : fLinkMenu) {
    if (r.left() >= r.right())
      break;
    if (link.DontDraw)
      continue;
    const QFont &font = link.isMouseOver ? underlined : plain;
    canvas->setFont(font);
    const int width = QFontMetrics(font).horizontalAdvance(link.Caption);
    const int top = r.top() + 1;
    canvas->drawText(QRect(r.left(), top, width + 1, r.bottom() - top + 1),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, link.Caption);
    // The Rect spans the row's full height and is what DoMouseMove tests.
    link.Rect = QRect(QPoint(r.left(), r.top()), QPoint(r.left() + width, r.bottom()));
    r.setLeft(r.left() + width + 10);
  }
  canvas->restore();
}

void TVexlinDataObject_WithMenu::DoMouseMove(TVexlinView &Sender, TVexlinNode *Node,
                                             Qt::KeyboardModifiers Shift, int X, int Y) {
  TVexlinDataObject::DoMouseMove(Sender, Node, Shift, X, Y);
  bool repaint = false;
  const TLinkMenuItem *over = nullptr;
  for (TLinkMenuItem &link : fLinkMenu) {
    // Only x decides: the links share one line of the row.
    const bool isOver = link.Rect.left() < X && X < link.Rect.right();
    // The node is repainted only when some link's hover state actually changed.
    if (link.isMouseOver != isOver) {
      link.isMouseOver = isOver;
      repaint = true;
    }
    if (isOver)
      over = &link;
  }
  if (repaint && Node)
    Sender.InvalidateNode(Node);
  // The cursor of the last link under the pointer is used, or the default when none is.
  Sender.SetCursor(over ? over->CursorOver : crDefault);
}

// All hover marks are cleared, and the node is repainted only if one was set.
void TVexlinDataObject_WithMenu::DoMouseLeave(TVexlinView *Sender, TVexlinNode *Node) {
  bool wasOver = false;
  for (TLinkMenuItem &link : fLinkMenu) {
    wasOver = wasOver || link.isMouseOver;
    link.isMouseOver = false;
  }
  if (wasOver && Sender) {
    if (Node)
      Sender->InvalidateNode(Node);
    Sender->SetCursor(crDefault);
  }
  TVexlinDataObject::DoMouseLeave(Sender, Node);
  if (Sender)
    Sender->SetCursor(crDefault);
}

void TVexlinDataObject_WithMenu::DoMouseDown(TVexlinView &, Qt::MouseButton Button,
                                             Qt::KeyboardModifiers, int, int) {
  // Only the left button acts, and only the first hovered link fires.
  if (Button != Qt::LeftButton)
    return;
  for (const TLinkMenuItem &link : fLinkMenu) {
    if (link.isMouseOver) {
      // A copy: the handler may take its own link out of the menu.
      const TLinkNotifyEvent onClick = link.onClick;
      onClick(this);
      return;
    }
  }
}

// By default the find bar searches the saved text.
QByteArrayView TVexlinDataObject::SearchBytes(QByteArray &scratch) const {
  scratch = GetText4Save();
  return scratch;
}

void TVexlinDataObject::AppendSpoolRecord(QByteArray &out) const {
  AppendText4Save(out);
}

bool TVexlinDataObject::LoadSpoolRecord(QByteArrayView record) {
  // As the log loader does: what the kind makes of its text is the row.
  LoadFromSavedFile(TextFromAnsi(record.data(), record.size()));
  return true;
}
