#include "app/listbudgetdialog.h"

#include "widgets/named.h"
#include "widgets/numedit.h"
#include "widgets/okcancelrow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

TfListBudget::TfListBudget(const TListBudgetRange &range, int settingMB, QWidget *parent)
    : QDialog(parent), fRange(range), ieBudget(Named(new TIntEdit, "ieBudget")),
      chkDefault(
          Named(new QCheckBox(QStringLiteral("Výchozí (čtvrtina paměti počítače)")), "chkDefault")),
      lblRange(Named(new QLabel, "lblRange")) {
  setObjectName(QStringLiteral("fListBudget"));
  setWindowTitle(QStringLiteral("Paměť seznamu"));
  setModal(true);
  ieBudget->SetMaxValue(range.maxMB);
  ieBudget->SetMinValue(range.minMB);
  ieBudget->SetIncrement(64);
  ieBudget->SetValue(range.EffectiveMB(settingMB));
  // The range is the machine's, so no language file can hold it; it needs no words.
  lblRange->setText(QStringLiteral("%1 – %2 MiB").arg(range.minMB).arg(range.maxMB));
  lblRange->setStyleSheet(QStringLiteral("color: grey"));
  chkDefault->setChecked(settingMB == 0);

  auto *grid = new QGridLayout(this);
  grid->addWidget(Named(new QLabel(QStringLiteral("Paměť pro seznam paketů (MiB):")), "lblBudget"),
                  0, 0);
  grid->addWidget(ieBudget, 0, 1);
  grid->addWidget(lblRange, 1, 1);
  grid->addWidget(Named(new QLabel(QStringLiteral("Nad ní jdou nejstarší řádky do souboru na "
                                                  "disku.")),
                        "lblBudgetHint"),
                  2, 0, 1, 2);
  grid->addWidget(chkDefault, 3, 0, 1, 2);
  grid->addLayout(OkCancelRow(*this), 4, 0, 1, 2);
  connect(chkDefault, &QCheckBox::toggled, this, &TfListBudget::DefaultToggled);
  DefaultToggled(chkDefault->isChecked());
}

void TfListBudget::DefaultToggled(bool on) {
  // The box shows what the default gives; unticking starts from there.
  if (on)
    ieBudget->SetValue(fRange.defaultMB);
  ieBudget->setEnabled(!on);
}

int TfListBudget::SettingMB() const {
  return chkDefault->isChecked() ? 0 : fRange.EffectiveMB(ieBudget->GetValue());
}

void TfListBudget::accept() {
  // Enter in the box leaves no focus-out: the typed value is brought into
  // the range here, as leaving the box would.
  ieBudget->IsValid();
  QDialog::accept();
}
