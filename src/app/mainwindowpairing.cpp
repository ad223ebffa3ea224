// The Modbus pairing of the packet list: responses find their requests in
// list order, and a request left unanswered past the timeout is marked.

#include "app/mainwindow.h"
#include "app/parserpage.h"
#include "base/datetime.h"
#include "view/listpairing.h"
#include "view/vexlintree.h"

#include <QTimer>
#include <algorithm>

namespace {

constexpr double kMsPerDay = 86400000.0;
// A row is stamped when it is cut and queued just after: an answer stamped
// in time may still be on its way when the timer fires.
constexpr double kSlackMs = 50;

} // namespace

void TfMainPelmarTerm::BuildPairing() {
  fListPairing = std::make_unique<TListPairing>(*fTerminalTree);
  fPairingTimer = new QTimer(this);
  fPairingTimer->setSingleShot(true);
  fPairingTimer->setTimerType(Qt::PreciseTimer);
  connect(fPairingTimer, &QTimer::timeout, this, &TfMainPelmarTerm::PairingTimeout);
  SetModbusTimeout(fParserPage->FramingSettings().ModbusTimeoutMs);
  connect(fParserPage, &TParserPage::modbusTimeoutChanged, this,
          &TfMainPelmarTerm::SetModbusTimeout);
}

void TfMainPelmarTerm::SetModbusTimeout(int ms) {
  fListPairing->Pairing().SetTimeout(ms);
  MarkUnanswered();
}

int TfMainPelmarTerm::ModbusTimeout() const {
  return fListPairing->Pairing().Timeout();
}

void TfMainPelmarTerm::MarkUnanswered() {
  fListPairing->MarkTimedOut();
  const TDateTime deadline = fListPairing->Pairing().NextDeadline();
  if (deadline == 0) {
    fPairingTimer->stop();
    return;
  }
  const double ms = (deadline - NowDateTime()) * kMsPerDay + kSlackMs;
  fPairingTimer->start(int(std::clamp(ms, 0.0, 3600000.0)) + 1);
}

void TfMainPelmarTerm::PairingTimeout() {
  // Rows still on their way may hold the answers: they are paired first.
  wmVexlinDataObject();
  if (!fPendingChain.IsEmpty())
    return; // the rest comes in its own turn, and sets the timer again
  fListPairing->Expire(NowDateTime() - kSlackMs / kMsPerDay);
  MarkUnanswered();
}
