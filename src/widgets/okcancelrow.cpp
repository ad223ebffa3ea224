/*
 * Builds a right-aligned row with an Ok and a Storno button that accept or reject `dialog`; the
 * returned layout has no parent until the caller adds it.
 */
#include "widgets/okcancelrow.h"

#include "widgets/named.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *OkCancelRow(QDialog &dialog) {
  auto *ok = Named(new QPushButton(QStringLiteral("Ok")), "btnOk");
  // As the dialog's default button, Ok is pressed by Enter.
  ok->setDefault(true);
  auto *cancel = Named(new QPushButton(QStringLiteral("Storno")), "btnCancel");
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return buttons;
}
