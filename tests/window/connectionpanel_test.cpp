// The "Connection" tab driving real TCP and UDP peers on loopback.
#include "app/connectionpanel.h"
#include "app/serialgroup.h"
#include "app/statusbar.h"
#include "connections/connectioncontroller.h"
#include "connections/connectiontexts.h"
#include "connections/udpconnection.h"
#include "widgets/numedit.h"
#include "windowfixture.h"

#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

namespace {

// Log lines for each transport begin with its description followed by " - ".
const QString kTcp = kTcpClientDescription + QStringLiteral(" - ");
const QString kUdp = kUdpDescription + QStringLiteral(" - ");
// A Pelmar 97 frame as the default parser cuts it.
const QByteArray kFrame = QByteArray::fromHex("2A610008010223148107AA0D");

// Every test has a loopback TCP server, and at most one accepted peer that the test owns.
class ConnectionPanelTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    panel = window->ConnectionPanel();
    ASSERT_NE(panel, nullptr);
    // With no port given, listen picks a free one, which serverPort reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  }
  void TearDown() override {
    // Deleting a null pointer does nothing when no peer was ever accepted.
    delete peer;
    WindowTest::TearDown();
  }

  // The fields are filled as text, as a user would type them; the port edit keeps values outside
  // the TCP range.
  void SetTcp(const QString &host, int port) {
    panel->edtTcpHost->setText(host);
    panel->iedTcpPort->setText(QString::number(port));
  }
  bool AcceptPeer() {
    if (!WaitFor([&] { return server.hasPendingConnections(); }))
      return false;
    // The accepted socket starts out as a child of the server; clearing its parent keeps
    // server.close() from deleting it, and leaves TearDown to free it.
    peer = server.nextPendingConnection();
    peer->setParent(nullptr);
    return true;
  }
  // Waits for `count` log rows of `color` that read `text` (or begin with
  // it, for `prefix`).
  bool HasLine(const QString &text, TColor color, bool prefix = false, int count = 1) {
    return WaitFor([&] {
      int found = 0;
      for (const Row &r : Rows(window->vstTerminal()))
        found += r.kind == "TVexlinDataLog" && r.color == color &&
                 (prefix ? r.bytes.startsWith(text.toUtf8()) : r.bytes == text.toUtf8());
      return found >= count;
    });
  }
  void TypeCommand(const char *text) {
    auto *edit = window->findChild<QLineEdit *>("edtCommandLine");
    // The edit needs focus for the key clicks to reach it, and Return sends the line.
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // Bytes of every received binary row, in order.
  QByteArray ReceivedBytes() {
    QByteArray all;
    for (const Row &r : Rows(window->vstTerminal()))
      if (r.kind != "TVexlinDataLog" && r.direction == spRx)
        all += r.bytes;
    return all;
  }
  TVexlinConnection_Udp *Udp() {
    // Null when nothing is connected or when the connection is not UDP.
    return dynamic_cast<TVexlinConnection_Udp *>(window->Connections().Connection());
  }

  TConnectionPanel *panel = nullptr;
  QTcpServer server;
  QTcpSocket *peer = nullptr;
};

TEST_F(ConnectionPanelTest, TcpConnectExchangeAndPeerClose) {
  SetTcp("127.0.0.1", server.serverPort());
  QTest::mouseClick(panel->btnTcpConnectDisconnect, Qt::LeftButton);
  ASSERT_TRUE(AcceptPeer());
  const QString connected =
      kTcp + "connect (127.0.0.1:" + QString::number(server.serverPort()) + ")";
  ASSERT_TRUE(HasLine(connected, kColorGreen));
  EXPECT_EQ(window->LastConnection(), "TCP_CLIENT");
  EXPECT_TRUE(WaitFor([&] { return window->PtStatusBar()->PanelText(1) == connected; }));
  EXPECT_TRUE(
      WaitFor([&] { return panel->btnTcpConnectDisconnect->text() == kCaptionDisconnect; }));
  // While TCP runs only its own fields stay usable.
  EXPECT_TRUE(panel->edtTcpHost->isEnabled());
  EXPECT_FALSE(panel->rbTcpIPv4->isEnabled());
  EXPECT_FALSE(panel->btnUdpConnectDisconnect->isEnabled());
  EXPECT_FALSE(panel->edtUdpRemoteAddress->isEnabled());

  TypeCommand("AT");
  ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 3; }));
  // The sent command ends in a carriage return.
  EXPECT_EQ(peer->readAll(), "AT\r"); // "+<CR>" is on by default

  // One whole frame plus the first five bytes of a second: only the whole frame becomes a row, and
  // the five bytes wait in the receive buffer.
  peer->write(kFrame + kFrame.left(5));
  peer->flush();
  ASSERT_TRUE(WaitFor([&] { return ReceivedBytes() == kFrame; }));
  EXPECT_TRUE(WaitFor([&] { return Remainder(window->vstRxBuffer()) == kFrame.left(5); }));

  peer->disconnectFromHost();
  // A peer close shows an error line and then the maroon "disconnect".
  ASSERT_TRUE(HasLine(kTcp + "disconnect", kColorMaroon));
  bool redBeforeMaroon = false;
  // The scan stops at the first maroon row, so only a red row logged before it counts.
  for (const Row &r : Rows(window->vstTerminal())) {
    if (r.color == kColorRed)
      redBeforeMaroon = true;
    if (r.color == kColorMaroon)
      break;
  }
  EXPECT_TRUE(redBeforeMaroon);
  EXPECT_TRUE(WaitFor([&] { return panel->btnTcpConnectDisconnect->text() == kCaptionConnect; }));
  // After the disconnect, the other transport's controls are usable again.
  EXPECT_TRUE(panel->rbTcpIPv4->isEnabled());
  EXPECT_TRUE(panel->btnUdpConnectDisconnect->isEnabled());
}

// A flood past the list's memory budget: the oldest rows go to the spool
// while bytes keep coming, and every byte sent is in a row or the remainder.
TEST_F(ConnectionPanelTest, AFloodPastTheListBudgetKeepsEveryByte) {
  TVexlinTree *list = window->vstTerminal();
  // 4 << 20 is a budget of 4 MiB, far below what 250,000 rows need.
  list->SetMemoryBudget(4 << 20);
  SetTcp("127.0.0.1", server.serverPort());
  panel->btnTcpConnectDisconnect->click();
  ASSERT_TRUE(AcceptPeer());
  ASSERT_TRUE(HasLine(kTcp + "connect (127.0.0.1:" + QString::number(server.serverPort()) + ")",
                      kColorGreen));
  constexpr int kFrames = 250'000;
  const size_t rowsBefore = list->RowCount();
  QByteArray sent;
  for (int i = 0; i < kFrames; ++i)
    sent += kFrame;
  // The seven trailing bytes must end up as the remainder rather than a row.
  sent += kFrame.left(7);
  // The data goes out in 64 KiB pieces, and events are processed between them so the socket and
  // the window keep pace instead of one buffer growing.
  for (qsizetype at = 0; at < sent.size(); at += 64 * 1024) {
    peer->write(sent.mid(at, 64 * 1024));
    peer->flush();
    QCoreApplication::processEvents();
  }
  // The wait allows 60 s for all rows to arrive.
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() >= rowsBefore + kFrames; }, 60000));
  ASSERT_TRUE(WaitFor([&] { return Remainder(window->vstRxBuffer()) == kFrame.left(7); }));
  // More than half of the rows must have moved to the spool.
  EXPECT_GT(list->SpooledRows(), size_t(kFrames) / 2);
  // The rows plus the remainder must equal the sent bytes exactly: none lost, repeated or out of
  // order.
  EXPECT_EQ(ReceivedBytes() + Remainder(window->vstRxBuffer()), sent);
}

TEST_F(ConnectionPanelTest, TcpButtonErrorsAndClosedPort) {
  // A port the setting refuses: the red line, nothing connects.
  SetTcp("127.0.0.1", 65536);
  // 65536 is one above the highest TCP port, yet the edit holds it, so the refusal comes when
  // connecting.
  ASSERT_EQ(panel->iedTcpPort->GetValue(), 65536);
  panel->btnTcpConnectDisconnect->click();
  // A prefix match, because the text of the reason is not fixed here.
  EXPECT_TRUE(HasLine(ErrorLinePrefix(), kColorRed, true));
  EXPECT_EQ(window->Connections().Connection(), nullptr);
  EXPECT_EQ(panel->btnTcpConnectDisconnect->text(), kCaptionConnect);

  // A closed port: an error line, then "disconnect", and the button returns.
  const quint16 closed = server.serverPort();
  // Closing the server frees the port, so the connect attempt is refused.
  server.close();
  SetTcp("127.0.0.1", closed);
  panel->btnTcpConnectDisconnect->click();
  ASSERT_TRUE(HasLine(kTcp + "disconnect", kColorMaroon));
  EXPECT_TRUE(WaitFor([&] { return panel->btnTcpConnectDisconnect->text() == kCaptionConnect; }));
}

TEST_F(ConnectionPanelTest, UdpStartExchangeAndStop) {
  QUdpSocket device;
  ASSERT_TRUE(device.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
  panel->edtUdpRemoteAddress->setText(QStringLiteral("127.0.0.2"));
  panel->ieUdpRemotePort->setText(QString::number(device.localPort()));
  panel->ieUdpListenPort->setText(QStringLiteral("0"));
  panel->btnUdpConnectDisconnect->click();
  ASSERT_NE(Udp(), nullptr);
  // The teal line shows the listen port as it was asked for, 0.
  EXPECT_TRUE(HasLine(kUdp + "connecting (port: 0)", kColorTeal));
  EXPECT_EQ(panel->btnUdpConnectDisconnect->text(), kCaptionStop);
  EXPECT_EQ(window->LastConnection(), "UDP_CLIENT");
  EXPECT_FALSE(panel->btnTcpConnectDisconnect->isEnabled());

  TypeCommand("hello");
  ASSERT_TRUE(WaitFor([&] { return device.hasPendingDatagrams(); }));
  EXPECT_EQ(device.receiveDatagram().data(), "hello\r");

  // LocalPort gives the port actually bound, since 0 was asked for.
  device.writeDatagram(kFrame, QHostAddress::LocalHost, Udp()->LocalPort());
  ASSERT_TRUE(WaitFor([&] { return ReceivedBytes() == kFrame; }));

  panel->btnUdpConnectDisconnect->click();
  // Stopping UDP clears the connection at once, with no wait.
  EXPECT_EQ(window->Connections().Connection(), nullptr);
  EXPECT_EQ(panel->btnUdpConnectDisconnect->text(), kCaptionStart);
  EXPECT_TRUE(panel->btnTcpConnectDisconnect->isEnabled());
  EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(ConnectionPanelTest, UdpPortInUseIsShownAndTheButtonStaysStop) {
  QUdpSocket holder;
  // The listen port asked for below is taken by this socket, so binding to it fails.
  ASSERT_TRUE(holder.bind(QHostAddress::Any, 0));
  panel->ieUdpListenPort->setText(QString::number(holder.localPort()));
  panel->edtUdpRemoteAddress->setText(QStringLiteral("127.0.0.1"));
  panel->btnUdpConnectDisconnect->click();
  // The failure appears both as one error box and as a red line.
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(HasLine(ErrorLinePrefix(), kColorRed, true));
  // The button stays on Stop, so the next click resets it to Start.
  EXPECT_EQ(panel->btnUdpConnectDisconnect->text(), kCaptionStop);
  panel->btnUdpConnectDisconnect->click();
  EXPECT_EQ(panel->btnUdpConnectDisconnect->text(), kCaptionStart);

  // Sending to a host that cannot be resolved is logged, never thrown. The
  // lookup answers without asking a real DNS.
  struct TNoSuchHost : THostResolver {
    void Lookup(const QString &host, std::function<void(TLookupResult)> done) override {
      // The lookup answers at once with no addresses and a reason that names the host.
      done({{}, QStringLiteral("Host %1 not found").arg(host)});
    }
  };
  // Only UDP connections made after this point use the fake resolver.
  window->Connections().NewUdp = [] {
    return std::make_unique<TVexlinConnection_Udp>(std::make_shared<TNoSuchHost>());
  };
  panel->ieUdpListenPort->setText(QStringLiteral("0"));
  panel->edtUdpRemoteAddress->setText(QStringLiteral("no-such-host.invalid"));
  panel->btnUdpConnectDisconnect->click();
  TypeCommand("x");
  // The lookup fails when sending, and the failure appears as a red line with the resolver's text.
  EXPECT_TRUE(HasLine(ErrorLinePrefix() + "Host no-such-host.invalid not found", kColorRed));
}

TEST_F(ConnectionPanelTest, StatusBarDoubleClickTogglesTheLastConnection) {
  // Nothing used yet: the double click brings up the "Connection" tab.
  auto *tools = window->findChild<QTabWidget *>("pgcLeftTools");
  tools->setCurrentIndex(1);
  TPtStatusBar *bar = window->PtStatusBar();
  // The point is 20 pixels past the first panel's width; the assert confirms it falls on panel 1.
  const QPoint onConnectionPanel(TPtStatusBar::kPanelWidths[0] + 20, bar->height() / 2);
  ASSERT_EQ(bar->WhatPanelClick(onConnectionPanel), 1);
  QTest::mouseDClick(bar, Qt::LeftButton, {}, onConnectionPanel);
  EXPECT_EQ(tools->currentWidget()->objectName(), "tsConnection");

  SetTcp("127.0.0.1", server.serverPort());
  panel->btnTcpConnectDisconnect->click();
  ASSERT_TRUE(AcceptPeer());
  ASSERT_TRUE(WaitFor([&] { return window->Connections().TcpConnected(); }));
  // With TCP connected, the double click disconnects, and the peer sees the socket close.
  QTest::mouseDClick(bar, Qt::LeftButton, {}, onConnectionPanel);
  EXPECT_EQ(window->Connections().Connection(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));

  QTest::mouseDClick(bar, Qt::LeftButton, {}, onConnectionPanel);
  // A second double click connects again, which shows as a new pending connection.
  EXPECT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));

  // Once UDP was started, the double click stops and starts it.
  panel->btnTcpConnectDisconnect->click();
  panel->ieUdpListenPort->setText(QStringLiteral("0"));
  panel->btnUdpConnectDisconnect->click();
  // Starting UDP makes it the last connection used, so later double clicks act on UDP.
  ASSERT_EQ(window->LastConnection(), "UDP_CLIENT");
  QTest::mouseDClick(bar, Qt::LeftButton, {}, onConnectionPanel);
  EXPECT_EQ(window->Connections().Connection(), nullptr);
  QTest::mouseDClick(bar, Qt::LeftButton, {}, onConnectionPanel);
  EXPECT_EQ(panel->btnUdpConnectDisconnect->text(), kCaptionStop);
}

TEST_F(ConnectionPanelTest, ClosingTheWindowEndsTheConnection) {
  // The host is given by name, so it must be resolved before the connection is made.
  SetTcp("localhost", server.serverPort());
  panel->btnTcpConnectDisconnect->click();
  ASSERT_TRUE(AcceptPeer());
  ASSERT_TRUE(WaitFor([&] { return window->Connections().TcpConnected(); }));
  Close();
  EXPECT_TRUE(WaitFor([&] {
    // Waiting with a zero timeout lets the socket process its events, so its state can change to
    // unconnected.
    peer->waitForReadyRead(0);
    return peer->state() == QAbstractSocket::UnconnectedState;
  }));
}

TEST_F(WindowTest, ConnectionGroupsAndButtonsNeverOverlap) {
  TConnectionPanel *panel = window->ConnectionPanel();
  TSerialPortGroup *serial = window->SerialGroup();
  auto *scroll = window->findChild<QScrollArea *>("sbConnection");
  ASSERT_TRUE(panel && serial && scroll);
  const QList<QWidget *> parts = {serial, panel->gbTcpSocket, panel->gbUdp,
                                  window->findChild<QPushButton *>("btnDeviceManager")};
  ASSERT_TRUE(parts.last());
  // The current size, a fixed 800 by 560 and the smallest allowed size are each tried with the log
  // settings hidden and shown.
  const QSize sizes[] = {window->size(), QSize(800, 560), window->minimumSizeHint()};
  for (const QSize size : sizes)
    for (bool logShown : {false, true}) {
      window->resize(size);
      // The button toggles the log group, so it is clicked only when the group's state differs
      // from the one wanted.
      if (serial->grpSerialLogSettings->isHidden() == logShown)
        serial->btnComPortSystemSettings->click();
      Process();
      const std::string where = std::to_string(window->width()) + "x" +
                                std::to_string(window->height()) + (logShown ? " log" : "");
      for (int i = 0; i < parts.size(); ++i) {
        // Whole, inside the panel, which the tab scrolls to.
        EXPECT_TRUE(panel->rect().contains(parts[i]->geometry())) << where << " " << i;
        for (int j = i + 1; j < parts.size(); ++j)
          EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
              << where << ": " << parts[i]->objectName().toStdString() << " and "
              << parts[j]->objectName().toStdString();
      }
      // When the panel is taller than the visible area, the scroll bar must appear.
      if (panel->height() > scroll->viewport()->height()) {
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << where;
      }
    }
}

} // namespace
