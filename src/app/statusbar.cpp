/*
 * Draws the status bar as twelve panels laid end to end from x = 0 with the widths of
 * kPanelWidths, and maps mouse clicks back to those panels. StatusBarRefresh fills the two text
 * panels, and the four lamp panels ask the SerialLines callback for the line states at each paint.
 * The recording and memory texts are painted over the last six panels, which are otherwise empty.
 * Setters only store text and call update(), so all drawing happens in paintEvent, and
 * WhatPanelClick walks the same widths that painting uses.
 */
#include "app/statusbar.h"

#include "base/versioninfo.h"

#include <QMouseEvent>
#include <QPainter>
#include <optional>

TPtStatusBar::TPtStatusBar(QWidget *parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar"));
  setFixedHeight(20);
  setSizeGripEnabled(false);
}

void TPtStatusBar::StatusBarRefresh(const QString &S) {
  fPanels[0] = QStringLiteral("ver.") + GetFileVersion();
  if (!S.isEmpty())
    fPanels[1] = S;
  update();
}

QString TPtStatusBar::PanelText(int panel) const {
  return panel >= 0 && panel < 2 ? fPanels[panel] : QString();
}

// Walks the widths left to right as paintEvent does, and the strict comparisons give a point on a
// boundary no panel. Example: x = 183 is the border between panels 0 and 1 and gives -1, x = 184
// gives 1, and any x from 1001 (the sum of all widths) on gives -1.
int TPtStatusBar::WhatPanelClick(QPoint p) const {
  int left = 0;
  for (int i = 0; i < 12; ++i) {
    const int right = left + kPanelWidths[i];
    if (left < p.x() && p.x() < right)
      return i;
    left = right;
  }
  return -1;
}

// An unchanged text returns early, so repeated calls with the same text cause no repaint.
void TPtStatusBar::SetRecording(const QString &text) {
  if (text == fRecording)
    return;
  fRecording = text;
  update();
}

void TPtStatusBar::SetListMemory(const QString &text) {
  if (text == fListMemory)
    return;
  fListMemory = text;
  update();
}

void TPtStatusBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // The callback is called once per paint; when it is unset or returns none, the four lamp panels
  // stay blank.
  const std::optional<TLines> lines = SerialLines ? SerialLines() : std::nullopt;
  static const char *const kLampNames[4] = {"RTS", "CTS", "DTR", "DSR"};
  int left = 0;
  for (int i = 0; i < 12; ++i) {
    const QRect r(left, 0, kPanelWidths[i], height());
    left += kPanelWidths[i];
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(r.topRight(), r.bottomRight());
    if (i < 2) {
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(r, Qt::AlignCenter, fPanels[i]);
    } else if (i < 6 && lines) {
      const bool on[4] = {lines->RTS, lines->CTS, lines->DTR, lines->DSR};
      // The frame is 0x20 darker in each channel: a lit lamp 0xBB,0xFF,0xBB gets the frame
      // 0x9B,0xDF,0x9B.
      const QColor lamp = on[i - 2] ? QColor(0xBB, 0xFF, 0xBB) : QColor(0xFF, 0xBB, 0xBB);
      const QColor frame(lamp.red() - 0x20, lamp.green() - 0x20, lamp.blue() - 0x20);
      const QRect inner = r.adjusted(1, 1, -2, -2);
      painter.fillRect(inner, lamp);
      painter.setPen(frame);
      painter.drawRect(inner);
      painter.setPen(Qt::black);
      painter.drawText(r, Qt::AlignCenter, QLatin1String(kLampNames[i - 2]));
    }
  }
  // The first six panels are 183 + 300 + 4 × 37 = 631 pixels wide, so the free strip starts at x =
  // 635 and stops 4 pixels short of the bar's right edge.
  int empty = 0;
  for (int i = 0; i < 6; ++i)
    empty += kPanelWidths[i];
  QRect free(empty + 4, 0, width() - empty - 8, height());
  // Written over the empty panels: their borders are wiped behind the text.
  auto write = [&](const QString &text, const QColor &color, Qt::Alignment side) {
    // Returns the text's width so the caller can shrink the free strip by it.
    const int wide = painter.fontMetrics().horizontalAdvance(text);
    QRect r = free;
    if (side == Qt::AlignRight)
      r.setLeft(r.right() - wide);
    else
      r.setWidth(wide);
    painter.fillRect(r.adjusted(-3, 1, 3, -1), palette().window());
    painter.setPen(color);
    painter.drawText(r, Qt::AlignVCenter | side, text);
    return wide;
  };
  // The memory keeps its place at the right; a long file name gives way.
  if (!fListMemory.isEmpty())
    free.setRight(free.right() -
                  write(fListMemory, palette().color(QPalette::WindowText), Qt::AlignRight) - 12);
  // The recording text is shortened in the middle to the width left, and is skipped entirely when
  // the memory text left no room.
  if (!fRecording.isEmpty() && free.width() > 0)
    write(painter.fontMetrics().elidedText(fRecording, Qt::ElideMiddle, free.width()),
          QColor(192, 0, 0), Qt::AlignLeft);
}

void TPtStatusBar::mouseDoubleClickEvent(QMouseEvent *event) {
  const int panel = WhatPanelClick(event->position().toPoint());
  if (panel >= 0)
    emit panelDoubleClicked(panel);
}

void TPtStatusBar::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    const int panel = WhatPanelClick(event->position().toPoint());
    if (panel >= 0)
      emit panelRightClicked(panel, event->globalPosition().toPoint());
  }
  // The base class still gets every press, right-button or not.
  QStatusBar::mousePressEvent(event);
}
