#pragma once

// The real Modbus peers the window tests talk to: a script of tests/peers
// running until the test ends, and whether a peer program is installed.

#include "waitfor.h"

#include <QProcess>
#include <QString>
#include <QStringList>

inline const char *const kPeerPython = "/usr/bin/python3";

// Empty when `program` runs with `arguments`; else what to install.
inline QString MissingPeer(const QString &program, const QStringList &arguments,
                           const QString &package) {
  QProcess check;
  check.start(program, arguments);
  if (check.waitForFinished(20000) && check.exitStatus() == QProcess::NormalExit &&
      check.exitCode() == 0)
    return {};
  return QStringLiteral("%1 is missing: install %2 (scripts/install-deps), or set "
                        "PT_SKIP_PEERS=1 to skip the tests against real Modbus peers")
      .arg(program, package);
}

// Empty when Debian's Python has `modules` (an import statement's list)
// and mbpoll runs; else what to install (`packages` names the modules').
inline QString MissingModbusPeers(const char *modules, const QString &packages) {
  const QString python =
      MissingPeer(QLatin1String(kPeerPython),
                  {"-c", QStringLiteral("import ") + QLatin1String(modules)}, packages);
  return python.isEmpty() ? MissingPeer(QStringLiteral("mbpoll"), {"-V"}, "mbpoll") : python;
}

// A script of tests/peers under Debian's Python; it ends with its input.
class TPeerScript {
public:
  TPeerScript() = default;
  TPeerScript(const TPeerScript &) = delete;
  TPeerScript &operator=(const TPeerScript &) = delete;
  ~TPeerScript() {
    if (fProcess.state() == QProcess::NotRunning)
      return;
    fProcess.closeWriteChannel();
    if (!fProcess.waitForFinished(5000)) {
      fProcess.kill();
      fProcess.waitForFinished(3000);
    }
  }

protected:
  // Starts `script` and waits until `ready` (which reads what it printed)
  // says it is.
  template <class Ready>
  bool StartScript(const char *script, const QStringList &arguments, Ready ready) {
    fProcess.start(QLatin1String(kPeerPython),
                   QStringList{QStringLiteral(PT_PEERS_DIR "/") + QLatin1String(script)} +
                       arguments);
    return fProcess.waitForStarted(5000) && WaitFor(ready, 20000);
  }
  QProcess fProcess;
};
