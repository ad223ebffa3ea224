// Saving and loading the packet list.
#include "app/listfiles.h"
#include "app/logfolder.h"
#include "app/mainwindow.h"
#include "app/statusbar.h"
#include "app/statusprogress.h"
#include "base/languagetext.h"
#include "codecs/modbuspairing.h"
#include "connections/connectiontexts.h"
#include "pipeline/datamodbus.h"
#include "pipeline/dataobject.h"
#include "tools/commandlinepanel.h"
#include "view/terminalview.h"
#include "view/vexlintree.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QPushButton>

void TfMainPelmarTerm::BuildListFiles() {
  fStatusProgress = new TStatusProgress(fStatusBar);
  // fStatusProgress must exist first because TListFiles is given a reference to it.
  fListFiles = new TListFiles(*fStatusProgress, this);
  connect(fListFiles, &TListFiles::busyChanged, this, &TfMainPelmarTerm::ListFilesBusy);
  // The lambda passes the TOutcome on to ListFileFinished, which takes it as an int.
  connect(fListFiles, &TListFiles::finished, this,
          [this](TListFiles::TOutcome outcome, bool saving, const QString &name, qint64 rows,
                 const QString &error) { ListFileFinished(outcome, saving, name, rows, error); });
}

void TfMainPelmarTerm::ListFilesBusy(bool busy) {
  // A second save or load would interleave with this one, and a clear would
  // free the rows a save is reading: they wait until it ends.
  for (const char *name : {"aSaveData", "aSaveSelected", "aOpenData"})
    if (auto *a = findChild<QAction *>(QLatin1String(name)))
      a->setEnabled(!busy);
  frame1->ClearButton()->setEnabled(!busy);
  // Files named on the command line load one after another.
  if (!busy && !fWaitingOpens.isEmpty())
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The queued call runs later, so it checks again: another load may have started by then.
          // One file is taken each time; the rest wait for the next idle signal.
          if (!fWaitingOpens.isEmpty() && !fListFiles->Busy())
            OpenDataFile(fWaitingOpens.takeFirst());
        },
        Qt::QueuedConnection);
}

void TfMainPelmarTerm::SaveRows(const QString &name, TListRows rows) {
  QString error;
  // A false result means the save did not start; it is reported like a finished failure, with zero
  // rows.
  if (!fListFiles->Save(name, std::move(rows), &error))
    ListFileFinished(TListFiles::Failed, true, name, 0, error);
}

void TfMainPelmarTerm::aOpenDataExecute() {
  // Returns silently while a save or load runs.
  if (fListFiles->Busy())
    return;
  const TLogFolder folder = TLogFolder::OfThisRun();
  const QString name = fDialogs.OpenFileName(this, folder.Start());
  if (name.isEmpty())
    return;
  // The folder is remembered only when a file was chosen; a cancelled dialog returns with nothing
  // saved.
  folder.Remember(name);
  OpenDataFile(name);
}

void TfMainPelmarTerm::OpenDataFile(const QString &name) {
  if (fListFiles->Busy()) {
    // Queued names are drained one by one by ListFilesBusy when the current job ends.
    fWaitingOpens.append(name);
    return;
  }
  TVexlinTree *list = fTerminalTree;
  // A file is a stream of its own: its responses find their requests in it,
  // not among the ones the line has waiting.
  auto pairing = std::make_shared<TModbusPairing>();
  // The callback holds the shared pairing, so it lives as long as the callback does, however often
  // Load calls it.
  auto append = [this, list, pairing](std::vector<std::unique_ptr<TVexlinDataObject>> &rows) {
    TVexlinNode *last = nullptr;
    {
      // The update scope closes before FlushNodeItem, and only the last row added is flushed.
      TVexlinTreeUpdate update(*list);
      for (auto &row : rows) {
        // Each row is paired before the tree takes ownership of it through release.
        PairModbusRow(*row, *pairing);
        row->SetParentVDT(list);
        last = list->AddRow(row.release());
      }
    }
    if (last)
      fTerminal->FlushNodeItem(last);
  };
  QString error;
  if (!fListFiles->Load(name, append, &error))
    ListFileFinished(TListFiles::Failed, false, name, 0, error);
}

void TfMainPelmarTerm::ListFileFinished(int outcome, bool saving, const QString &name, qint64 rows,
                                        const QString &error) {
  // A failed save shows the error text, a failed open only the name; a cancel is logged, and a
  // cancelled load also gives the row count. Any other outcome logs nothing.
  if (outcome == TListFiles::Failed) {
    fDialogs.ShowMessage(
        this, saving ? LanguageText(QStringLiteral("SaveFailed"),
                                    QStringLiteral("Soubor \"%1\" se nepodařilo uložit: %2"))
                           .arg(name, error)
                     : LanguageText(QStringLiteral("OpenFailed"),
                                    QStringLiteral("Soubor \"%1\" se npodařilo otevřít!"))
                           .arg(name));
  } else if (outcome == TListFiles::Cancelled) {
    LogInfoMsg(saving ? LanguageText(QStringLiteral("ListSaveCancelled"),
                                     QStringLiteral("Ukládání do \"%1\" bylo zrušeno, soubor "
                                                    "zůstal beze změny."))
                            .arg(name)
                      : LanguageText(QStringLiteral("ListLoadCancelled"),
                                     QStringLiteral("Načítání \"%1\" bylo zrušeno, načtené "
                                                    "řádky (%2) zůstávají v seznamu."))
                            .arg(name)
                            .arg(rows),
               kColorMaroon);
  }
}
