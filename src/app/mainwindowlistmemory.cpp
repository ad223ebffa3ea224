// The packet list's memory: its budget, the status bar's account of it and
// the log lines for a spool that cannot keep up.
#include "app/listbudgetdialog.h"
#include "app/mainwindow.h"
#include "app/statusbar.h"
#include "base/languagetext.h"
#include "connections/connectiontexts.h"
#include "view/vexlintree.h"

#include <QTimer>

void TfMainPelmarTerm::BuildListMemory() {
  RunListBudgetDialog = [](TfListBudget &dialog) { return dialog.exec(); };
  ApplyListBudget();
  // The window's once-a-second tick: the totals are kept as rows come and
  // go, so reading them costs nothing however fast rows arrive.
  connect(tmr1, &QTimer::timeout, this, &TfMainPelmarTerm::ShowListMemory);
  connect(fTerminalTree, &TVexlinTree::spoolFailed, this, [this](const QString &error) {
    LogInfoMsg(ErrorLineText(LanguageText(QStringLiteral("ListSpoolFailed"),
                                          QStringLiteral("Odkládací soubor seznamu je plný nebo "
                                                         "nepoužitelný: %1"))
                                 .arg(error)),
               kColorRed);
  });
  connect(fTerminalTree, &TVexlinTree::rowsDropped, this, [this](qint64 count) {
    LogInfoMsg(LanguageText(QStringLiteral("ListRowsDropped"),
                            QStringLiteral("Odkládací soubor nemá místo: %1 nejstarších řádků "
                                           "seznamu bylo zahozeno."))
                   .arg(count),
               kColorMaroon);
  });
  ShowListMemory();
}

void TfMainPelmarTerm::ApplyListBudget() {
  fTerminalTree->SetMemoryBudget(
      TListBudgetRange::Bytes(fListBudgetRange.EffectiveMB(fListBudgetMB)));
}

void TfMainPelmarTerm::aListBudgetExecute() {
  TfListBudget dialog(fListBudgetRange, fListBudgetMB, this);
  if (RunListBudgetDialog(dialog) != QDialog::Accepted)
    return;
  fListBudgetMB = dialog.SettingMB();
  ApplyListBudget();
  ShowListMemory();
}

void TfMainPelmarTerm::ShowListMemory() {
  fStatusBar->SetListMemory(ListMemoryText(fTerminalTree->RowsMemory(), fTerminalTree->SpoolSize(),
                                           fTerminalTree->SpooledRows()));
}
