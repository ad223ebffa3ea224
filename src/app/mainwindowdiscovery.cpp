// The search for serial-to-Ethernet modules: the action, its rows in the
// packet list and what their links do.
#include "app/connectionpanel.h"
#include "app/launcher.h"
#include "app/mainwindow.h"
#include "base/languagetext.h"
#include "connections/connectiontexts.h"
#include "netutils/lantronixfinder.h"
#include "pipeline/datalog.h"
#include "view/terminalview.h"
#include "view/vexlintree.h"
#include "widgets/dialogs.h"
#include "widgets/named.h"

#include <QAction>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

// One caption serves both the action and the connection panel's button, so the two always read the
// same.
const QString kSearchCaption = QStringLiteral("Vyhledat moduly Lantronix XPORT");

} // namespace

void TfMainPelmarTerm::BuildDiscovery() {
  // The action is added to the window itself, so Ctrl+H works even when no menu or toolbar holds
  // the action.
  actLantronixSearch = Named(new QAction(kSearchCaption, this), "actLantronixSearch");
  actLantronixSearch->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
  addAction(actLantronixSearch);
  connect(actLantronixSearch, &QAction::triggered, this,
          &TfMainPelmarTerm::actLantronixSearchExecute);
  btnLantronixSearch2 = Named(new QPushButton(kSearchCaption), "btnLantronixSearch2");
  pnlConnection->AddBottomButton(btnLantronixSearch2);
  // The button triggers the action rather than calling the handler, and follows the action's
  // enabled state, so it stays greyed while a search is open.
  connect(btnLantronixSearch2, &QPushButton::clicked, actLantronixSearch, &QAction::trigger);
  connect(actLantronixSearch, &QAction::enabledChanged, btnLantronixSearch2,
          &QPushButton::setEnabled);

  // Web links open through this replaceable member; its false result leads to the no-browser
  // message.
  OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
  fLantronix = new TLantronixFinder(TDiscoveryTarget::FromEnvironment(), TIdentifyOptions(), this);
  TLantronixLinks &links = fLantronix->Links;
  links.Set = [this](const QString &ip) { pnlConnection->edtTcpHost->setText(ip); };
  // The host is set first, so the connect/disconnect handler runs with the module's address
  // already in the field.
  links.Open = [this](const QString &ip) {
    pnlConnection->edtTcpHost->setText(ip);
    btnTcpConnectDisconnectClick();
  };
  links.Telnet = [this](const QString &ip) {
    StartInTerminal({QStringLiteral("telnet"), ip, QStringLiteral("9999")});
  };
  // Linux ping runs until it is stopped; "-t" would set the TTL here.
  links.Ping = [this](const QString &ip) { StartInTerminal({QStringLiteral("ping"), ip}); };
  links.Web = [this](const QString &ip) {
    if (!OpenUrl(QUrl(QStringLiteral("http://%1/").arg(ip))))
      fDialogs.ShowMessage(this, LanguageText(QStringLiteral("NoBrowser"),
                                              QStringLiteral("Nepodařilo se otevřít webový "
                                                             "prohlížeč.")));
  };
  // Checked once while the window is built; a telnet installed later is not noticed.
  links.TelnetAvailable = !SystemExecutableFinder()(QStringLiteral("telnet")).isEmpty();
  connect(fLantronix, &TLantronixFinder::moduleFound, this,
          &TfMainPelmarTerm::udpServerLantronixUDPRead);

  // tmr1 is created here and BuildListMemory connects to its timeout too, so this must run before
  // it.
  tmr1 = Named(new QTimer(this), "tmr1");
  tmr1->setInterval(1000);
  connect(tmr1, &QTimer::timeout, this, [this] {
    // The action, and with it the button, is enabled again only once CloseWhenDue reports true on
    // a one-second tick.
    if (fLantronix->CloseWhenDue())
      actLantronixSearch->setEnabled(true);
  });
  tmr1->start();
  // Answers after the list was cleared go to the top level.
  connect(fTerminalTree, &TVexlinTree::rowsRemoved, this, [this] {
    // Any removal resets both pointers, not only a full clear.
    fLastLantronixFinderRootNode = nullptr;
    fLastLantronixFinderRootDataObject = nullptr;
  });
}

void TfMainPelmarTerm::actLantronixSearchExecute() {
  // A call while a search is open returns here; the action stays disabled until the timer
  // re-enables it.
  if (!actLantronixSearch->isEnabled())
    return;
  actLantronixSearch->setEnabled(false);
  // Start's result chooses the log line: navy when the broadcast was sent, red and naming
  // ListenPort when the port could not be opened.
  const bool started = fLantronix->Start();
  auto *log = new TVexlinDataLog(
      started
          ? LanguageText(QStringLiteral("DiscoverySent"),
                         QStringLiteral("Odeslán broadcast pro nalezení modulů Lantronix XPORT"))
          : LanguageText(QStringLiteral("DiscoveryPortFailed"),
                         QStringLiteral("Nepodařilo se otevřít UDP port %1, nelze provést "
                                        "detekci přítomnosti modulů Lantronix XPORT"))
                .arg(fLantronix->ListenPort()),
      started ? kColorNavy : kColorRed);
  log->SetParentVDT(fTerminalTree);
  // The log row becomes the root under which later answers are added as children.
  fLastLantronixFinderRootDataObject = log;
  fLastLantronixFinderRootNode = fTerminalTree->AddRow(log);
  fTerminal->FlushNodeItem(fLastLantronixFinderRootNode);
}

void TfMainPelmarTerm::udpServerLantronixUDPRead(TVexlinDataLantronixScanItem *item) {
  if (!fLastLantronixFinderRootNode) {
    // Without a root, the item takes its own Push path instead of joining the tree.
    item->Push();
    return;
  }
  item->SetParentVDT(fTerminalTree);
  TVexlinNode *node = fTerminalTree->AddChild(fLastLantronixFinderRootNode, item);
  // The root is expanded for each answer, so every module is visible as soon as it answers.
  fTerminalTree->SetExpanded(fLastLantronixFinderRootNode, true);
  fTerminal->FlushNodeItem(node);
}

void TfMainPelmarTerm::StartInTerminal(const QStringList &command) {
  // No terminal found gives an empty optional; the message names command.value(0), which is empty
  // for an empty list.
  const std::optional<TProgramStart> terminal = TerminalCommand(command, SystemExecutableFinder());
  if (!terminal) {
    fDialogs.ShowMessage(this, LanguageText(QStringLiteral("NoTerminal"),
                                            QStringLiteral("Nebyl nalezen žádný terminál pro "
                                                           "spuštění %1."))
                                   .arg(command.value(0)));
    return;
  }
  // A found terminal that fails to start gets its own message, naming the terminal program.
  if (!StartProgram(*terminal))
    fDialogs.ShowMessage(this, StartFailedText(terminal->program));
}
