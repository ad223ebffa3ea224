/*
 * Builds the copy text of the selected rows, a slice at a time. Start resets the state and runs
 * Step at once. Step walks the selection ranges by row index and appends each shown row with
 * AppendCopyText. When its time runs out it restarts a single-shot zero-interval timer, and at the
 * end it emits done with the ANSI-converted text and the count. Removed rows cancel the copy
 * without emitting done.
 */
#include "view/rowcopy.h"

#include "base/ansicodepage.h"
#include "pipeline/databinary.h"
#include "pipeline/logfile.h"
#include "view/vexlinnode.h"
#include "view/vexlintree.h"

#include <QTimer>

bool AppendCopyText(QByteArray &out, const TVexlinDataObject &row, TCopyFormat format,
                    size_t number) {
  if (format == TCopyFormat::Log)
    return AppendLogLine(out, &row);
  // Other formats take only binary rows; empty data returns false, so that row gets no number.
  const auto *packet = dynamic_cast<const TVexlinDataBinary *>(&row);
  if (!packet || packet->Data().isEmpty())
    return false;
  const QByteArrayView data = packet->Data();
  switch (format) {
  case TCopyFormat::Hex:
    out += data.toByteArray().toHex(' ').toUpper();
    break;
  case TCopyFormat::Command:
    out += PacketCommandText(data);
    break;
  case TCopyFormat::CArray: {
    // Number 3 with bytes 01 AB gives "const unsigned char row3[2] = {0x01, 0xAB};".
    out += "const unsigned char row" + QByteArray::number(number) + "[" +
           QByteArray::number(data.size()) + "] = {";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < data.size(); ++i) {
      const auto byte = static_cast<uint8_t>(data[i]);
      out += i ? ", 0x" : "0x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0x0F];
    }
    out += "};";
    break;
  }
  case TCopyFormat::Log:
    break;
  }
  out += '\n';
  return true;
}

TRowCopier::TRowCopier(TVexlinTree &tree, QObject *parent)
    : QObject(parent), fTree(tree), fWork(new QTimer(this)) {
  fWork->setSingleShot(true);
  fWork->setInterval(0);
  connect(fWork, &QTimer::timeout, this, &TRowCopier::Step);
  connect(&fTree, &TVexlinTree::rowsRemoved, this, [this] {
    fActive = false;
    fWork->stop();
    fText.clear();
  });
}

bool TRowCopier::Busy() const {
  return fActive;
}

void TRowCopier::Start(TCopyFormat format) {
  fFormat = format;
  fRange = 0;
  // Starts at the first row of the first range; Step raises it to the first row of each later
  // range.
  fRow = fTree.Selection().Ranges().empty() ? 0 : fTree.Selection().Ranges()[0].first;
  fCopied = 0;
  fText.clear();
  fActive = true;
  Step();
}

void TRowCopier::Step() {
  QElapsedTimer slice;
  slice.start();
  const auto &ranges = fTree.Selection().Ranges();
  for (size_t n = 0; fRange < ranges.size(); ++n) {
    // The clock is read every 1024 rows, at n = 1023, 2047 and so on.
    if (n % 1024 == 1023 && slice.elapsed() >= kSliceMs) {
      fWork->start();
      return;
    }
    const auto [first, last] = ranges[fRange];
    if (fRow < first)
      fRow = first;
    // A range past the list's current end is skipped instead of read.
    if (fRow > last || fRow >= fTree.RowCount()) {
      ++fRange;
      continue;
    }
    // Rows a filter hides stay out, also when they were selected before it.
    const TVexlinDataObject *data =
        fTree.IsRowShown(fRow) ? fTree.RowData(fTree.NodeAt(fRow)) : nullptr;
    // fCopied + 1 numbers rows from 1, counting only those actually appended.
    if (data && AppendCopyText(fText, *data, fFormat, fCopied + 1))
      ++fCopied;
    ++fRow;
  }
  fActive = false;
  const QString text = TextFromAnsi(fText);
  fText.clear();
  emit done(text, fCopied);
}
