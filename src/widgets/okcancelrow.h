#pragma once

class QDialog;
class QHBoxLayout;

// The "Ok" (default) and "Storno" buttons at the right of a dialog's last
// row, wired to accept and reject it; named btnOk and btnCancel.
QHBoxLayout *OkCancelRow(QDialog &dialog);
