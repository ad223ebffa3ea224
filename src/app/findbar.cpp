/*
 * Builds the find bar and turns its fields into calls on the shared row finder. Typed text reaches
 * the finder through ApplyPattern after a pause in typing, after a mode or case change, or on a
 * Find request. In the Modbus mode it goes to ApplyModbusFilter, and in the other modes through
 * TByteFinder::FromText. The finder answers with count, found and not-found signals, which refill
 * the count label and the hint. Close undoes what the bar set on the finder.
 */
#include "app/findbar.h"

#include "view/rowfinder.h"
#include "view/vexlinnode.h"
#include "widgets/language.h"
#include "widgets/named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The last notation of the mode box: an expression of what Modbus frames mean.
constexpr int kModbusMode = 3;

} // namespace

TFindBar::TFindBar(TRowFinder &finder, QWidget *parent)
    : QWidget(parent), fFinder(finder), fTyping(new QTimer(this)) {
  setObjectName(QStringLiteral("pnlFind"));
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 3, 0, 0);
  edtFind = Named(new QLineEdit, "edtFind");
  edtFind->setToolTip(QStringLiteral("Hledané bajty; shoda se hledá vždy uvnitř jednoho řádku. "
                                     "V režimu Modbus podmínky oddělené mezerou, např. "
                                     "unit=17 fc=3 exception"));
  cbFindMode = Named(new QComboBox, "cbFindMode");
  cbFindMode->addItems({QStringLiteral("Šestnáctkově"), QStringLiteral("Text"),
                        QStringLiteral("Příkazový řádek"), QStringLiteral("Modbus")});
  cbFindMode->setToolTip(QStringLiteral(
      "Jak je hledaný text zapsán: bajty šestnáctkově (2A 61), text, nebo zápis příkazového "
      "řádku (AT{0x0D}); Modbus hledá podle významu rámců: unit=N, fc=N, exception, "
      "exception=N, crc, unanswered, time>N (ms), request, response, všechny musí platit"));
  chkFindIgnoreCase =
      Named(new QCheckBox(QStringLiteral("Nerozlišovat velikost písmen")), "chkFindIgnoreCase");
  chkFindFilter = Named(new QCheckBox(QStringLiteral("Jen odpovídající řádky")), "chkFindFilter");
  btnFindPrevious = Named(new QPushButton(QStringLiteral("Předchozí")), "btnFindPrevious");
  btnFindPrevious->setToolTip(QStringLiteral("Předchozí řádek se shodou (Shift+F3)"));
  btnFindNext = Named(new QPushButton(QStringLiteral("Další")), "btnFindNext");
  btnFindNext->setToolTip(QStringLiteral("Další řádek se shodou (Enter, F3)"));
  lblFindCount = Named(new QLabel, "lblFindCount");
  lblFindHint = Named(new QLabel, "lblFindHint");
  btnFindClose = Named(new QPushButton(QStringLiteral("×")), "btnFindClose");
  btnFindClose->setToolTip(QStringLiteral("Zavřít hledání (Esc)"));
  btnFindClose->setFlat(true);
  // Room for an expression such as "unit=17 fc=3 exception" at the
  // window's default size.
  edtFind->setMinimumWidth(edtFind->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 18);
  layout->addWidget(edtFind, 2);
  layout->addWidget(cbFindMode);
  layout->addWidget(chkFindIgnoreCase);
  layout->addWidget(btnFindPrevious);
  layout->addWidget(btnFindNext);
  layout->addWidget(chkFindFilter);
  layout->addWidget(lblFindCount);
  layout->addWidget(lblFindHint, 1);
  layout->addWidget(btnFindClose);
  setVisible(false);

  // Each edit restarts the single-shot timer, so the pattern is applied once, 250 ms after the
  // last key, rather than on every keystroke.
  fTyping->setSingleShot(true);
  fTyping->setInterval(250);
  connect(fTyping, &QTimer::timeout, this, &TFindBar::ApplyPattern);
  connect(edtFind, &QLineEdit::textEdited, fTyping, qOverload<>(&QTimer::start));
  connect(edtFind, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
  // A changed mode or case setting makes a different pattern from the same text, so it is applied
  // at once instead of waiting for typing.
  auto changed = [this] {
    // Only text has a letter case; elsewhere the box would only take room.
    chkFindIgnoreCase->setEnabled(cbFindMode->currentIndex() == 1);
    chkFindIgnoreCase->setVisible(cbFindMode->currentIndex() == 1);
    ShowExample();
    ApplyPattern();
  };
  connect(cbFindMode, &QComboBox::currentIndexChanged, this, changed);
  connect(chkFindIgnoreCase, &QCheckBox::toggled, this, changed);
  // The box starts at its first mode, which has no letter case, and the change handler has not run
  // for that mode.
  chkFindIgnoreCase->setEnabled(false);
  chkFindIgnoreCase->setVisible(false);
  // The pattern is applied before filtering is switched on, so the filter works on the text now in
  // the field; switching off needs no pattern.
  connect(chkFindFilter, &QCheckBox::toggled, this, [this](bool on) {
    if (on)
      ApplyPattern();
    fFinder.SetFilter(on);
  });
  connect(btnFindNext, &QPushButton::clicked, this, &TFindBar::FindNext);
  connect(btnFindPrevious, &QPushButton::clicked, this, &TFindBar::FindPrevious);
  connect(btnFindClose, &QPushButton::clicked, this, &TFindBar::Close);
  connect(&fFinder, &TRowFinder::countChanged, this, &TFindBar::ShowCount);
  // A wrap to the other end is reported in the hint, and an ordinary find clears an earlier hint.
  connect(&fFinder, &TRowFinder::found, this, [this](TVexlinNode *, bool wrapped) {
    Hint(wrapped ? LanguageText(QStringLiteral("FindWrapped"),
                                QStringLiteral("Hledání pokračovalo od druhého konce."))
                 : QString());
  });
  connect(&fFinder, &TRowFinder::notFound, this, [this] {
    Hint(LanguageText(QStringLiteral("FindNotFound"), QStringLiteral("Nenalezeno.")), true);
  });
}

void TFindBar::ShowExample() {
  edtFind->setPlaceholderText(cbFindMode->currentIndex() == kModbusMode
                                  ? LanguageText(QStringLiteral("FindModbusExample"),
                                                 QStringLiteral("např. unit=17 fc=3 exception"))
                                  : QString());
}

void TFindBar::Open() {
  // In the language chosen since the bar was last open.
  ShowExample();
  setVisible(true);
  edtFind->setFocus();
  edtFind->selectAll();
}

// Unticking the filter fires its toggled signal, which switches the finder's filter off before the
// pattern is removed.
void TFindBar::Close() {
  fTyping->stop();
  setVisible(false);
  if (chkFindFilter->isChecked())
    chkFindFilter->setChecked(false);
  // Opened again, the bar starts empty, as the list now shows everything.
  edtFind->clear();
  fFinder.SetPattern(std::nullopt);
  Hint(QString());
}

void TFindBar::FindNext() {
  Find(true);
}

void TFindBar::FindPrevious() {
  Find(false);
}

// A hidden bar is opened first. ApplyPattern runs while an edit is pending or when the finder is
// not searching yet. If the text is empty or invalid, the call stops there and the hint gives the
// reason.
void TFindBar::Find(bool forward) {
  if (isHidden())
    Open();
  // A pattern typed a moment ago is taken now, not after the pause.
  if ((fTyping->isActive() || !fFinder.Searching()) && !ApplyPattern())
    return;
  fTyping->stop();
  fFinder.FindNext(forward);
}

// Stopping the timer first keeps a pending timeout from applying the same text a second time.
bool TFindBar::ApplyPattern() {
  fTyping->stop();
  if (edtFind->text().isEmpty()) {
    fFinder.SetPattern(std::nullopt);
    Hint(QString());
    return false;
  }
  if (cbFindMode->currentIndex() == kModbusMode)
    return ApplyModbusFilter();
  // This relies on the first three box entries being TByteFinder's modes in the same order; the
  // Modbus entry has already been handled above.
  const auto mode = static_cast<TByteFinder::TMode>(cbFindMode->currentIndex());
  QString error;
  std::optional<TByteFinder> pattern =
      TByteFinder::FromText(edtFind->text(), mode, chkFindIgnoreCase->isChecked(), &error);
  if (!pattern) {
    fFinder.SetPattern(std::nullopt);
    Hint(error, true);
    return false;
  }
  // Said at once, rather than after a count that can find nothing.
  const qsizetype length = pattern->Pattern().size();
  const std::optional<qsizetype> longest = fFinder.LongestRow();
  const TByteFinder *current = fFinder.Pattern();
  // The finder gets the new pattern only when its bytes or its case setting differ from the ones
  // it holds, so applying the same text again leaves the finder as it was.
  if (!current || current->Pattern() != pattern->Pattern() ||
      current->IgnoreCase() != pattern->IgnoreCase())
    fFinder.SetPattern(std::move(pattern));
  // For example, a 20-byte pattern against a longest row of 12 bytes shows the warning in red, yet
  // the pattern is still set and true is returned.
  if (longest && length > *longest)
    Hint(LanguageText(QStringLiteral("FindLongerThanRows"),
                      QStringLiteral("Hledaný vzorek (%1 B) je delší než nejdelší řádek (%2 B)"))
             .arg(length)
             .arg(*longest),
         true);
  else
    Hint(QString());
  return true;
}

bool TFindBar::ApplyModbusFilter() {
  QString error;
  std::optional<TModbusFilter> filter = TModbusFilter::Parse(edtFind->text(), &error);
  if (!filter) {
    fFinder.SetModbusFilter(std::nullopt);
    Hint(error, true);
    return false;
  }
  // The same filter again keeps the place and the count.
  if (!fFinder.ModbusFilter() || !(*fFinder.ModbusFilter() == *filter))
    fFinder.SetModbusFilter(std::move(filter));
  Hint(QString());
  return true;
}

// Counting still under way shows the rows found so far. A counted search with a current match
// shows its ordinal out of the total, and otherwise the total alone. With no search the label is
// empty.
void TFindBar::ShowCount() {
  if (!fFinder.Searching()) {
    lblFindCount->clear();
    return;
  }
  const QString rows = QString::number(fFinder.MatchingRows());
  QString text;
  if (!fFinder.Counted())
    text = LanguageText(QStringLiteral("FindCounting"), QStringLiteral("počítá se… %1")).arg(rows);
  else if (fFinder.CurrentOrdinal() > 0)
    text = LanguageText(QStringLiteral("FindOrdinal"), QStringLiteral("%1 z %2"))
               .arg(fFinder.CurrentOrdinal())
               .arg(rows);
  else
    text = LanguageText(QStringLiteral("FindRows"), QStringLiteral("%1 řádků")).arg(rows);
  lblFindCount->setText(text);
}

// Error hints are red; any other text, including the empty one that clears the hint, uses the
// default colour.
void TFindBar::Hint(const QString &text, bool error) {
  lblFindHint->setText(text);
  lblFindHint->setStyleSheet(error ? QStringLiteral("color: red") : QString());
}

// Escape closes the bar; every other key keeps QWidget's handling.
void TFindBar::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    Close();
    return;
  }
  QWidget::keyPressEvent(event);
}
