#pragma once

#include "app/listbudget.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class TIntEdit;

// "Paměť seznamu…": how much memory the packet list may hold, in MiB, or the
// machine's default.
class TfListBudget : public QDialog {
  Q_OBJECT
public:
  // `settingMB` as config.xml keeps it: 0 is the default.
  TfListBudget(const TListBudgetRange &range, int settingMB, QWidget *parent = nullptr);

  // What to keep: 0 while the default is chosen.
  int SettingMB() const;

  TIntEdit *BudgetEdit() const { return ieBudget; }
  QCheckBox *DefaultBox() const { return chkDefault; }

  void accept() override;

private:
  void DefaultToggled(bool on);

  TListBudgetRange fRange;
  TIntEdit *ieBudget;
  QCheckBox *chkDefault;
  QLabel *lblRange;
};
