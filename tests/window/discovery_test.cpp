/*
 * Tests the search for Lantronix XPORT modules against TFakeModules played on loopback. Aim points
 * the search at the fake modules through four environment variables and reopens the window so the
 * new window picks them up. It also swaps program starts and URL opens for recorders. Results
 * appear as children of the log row the search writes, and each child's link menu fills the
 * connection panel or starts tools. TearDown clears the variables so later tests get the defaults.
 */
#include "app/connectionpanel.h"
#include "app/launcher.h"
#include "netutils/fakemodules.h"
#include "netutils/lantronixfinder.h"
#include "pipeline/datanetitems.h"
#include "windowfixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {

// The search points at modules played on loopback.
class DiscoveryTest : public WindowTest {
protected:
  void Aim(const TFakeModules &modules, quint16 listenPort = 0) {
    qputenv("PT_DISCOVERY_ADDRESS", "127.255.255.255");
    qputenv("PT_DISCOVERY_PORT", QByteArray::number(modules.QueryPort()));
    qputenv("PT_DISCOVERY_LISTEN_PORT", QByteArray::number(listenPort));
    qputenv("PT_DISCOVERY_TELNET_PORT", QByteArray::number(modules.TelnetPort()));
    // Setting the variables before reopening makes the new window read them at start.
    Close();
    Open();
    // Starts and URL opens are only recorded, and each reports success.
    window->StartProgram = [this](const TProgramStart &start) {
      started << start.arguments.join(u' ');
      return true;
    };
    window->OpenUrl = [this](const QUrl &url) {
      opened << url.toString();
      return true;
    };
    // Shortens the listen time of each search for the tests.
    window->LantronixFinder()->SetListenTime(100);
  }
  void TearDown() override {
    WindowTest::TearDown();
    // Cleared after the base TearDown, so they were in force for the whole test.
    for (const char *name : {"PT_DISCOVERY_ADDRESS", "PT_DISCOVERY_PORT",
                             "PT_DISCOVERY_LISTEN_PORT", "PT_DISCOVERY_TELNET_PORT"})
      qunsetenv(name);
  }
  QPushButton *Button() const {
    return window->findChild<QPushButton *>(QStringLiteral("btnLantronixSearch2"));
  }
  static TVexlinDataLantronixScanItem *Module(const TVexlinNode *node) {
    return dynamic_cast<TVexlinDataLantronixScanItem *>(node->Data());
  }
  static void Click(TVexlinDataLantronixScanItem *item, const QString &caption) {
    // Runs the first link with that caption, and adds a non-fatal failure when no link has it.
    for (const TLinkMenuItem &link : item->fLinkMenu)
      if (link.Caption == caption)
        return link.onClick(item);
    ADD_FAILURE() << "no link " << caption.toStdString();
  }
  QStringList started, opened;
};

TEST_F(DiscoveryTest, FoundModulesAreListedUnderTheSearchWithTheirIdentification) {
  TFakeModules modules(2, TFakeModules::TBanner::Markers);
  Aim(modules);
  ASSERT_NE(Button(), nullptr);
  EXPECT_EQ(Button()->text(), "Vyhledat moduly Lantronix XPORT");
  QTest::mouseClick(Button(), Qt::LeftButton);
  // The action and the button both stay disabled while the search runs.
  EXPECT_FALSE(window->LantronixSearchAction()->isEnabled());
  EXPECT_FALSE(Button()->isEnabled());

  TVexlinTree *list = window->vstTerminal();
  // Before any answer, the list holds only the search's log line.
  ASSERT_EQ(list->RowCount(), 1u);
  TVexlinNode *root = list->NodeAt(0);
  auto *line = dynamic_cast<TVexlinDataLog *>(root->Data());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Text, "Odeslán broadcast pro nalezení modulů Lantronix XPORT");
  EXPECT_EQ(line->TextColor, RGBColor(0, 0, 128));

  // The wait lasts up to 10 s, until both modules have answered and each has TR of 0.
  ASSERT_TRUE(WaitFor(
      [&] {
        return root->ChildCount() == 2 && Module(root->Child(0))->TR == 0 &&
               Module(root->Child(1))->TR == 0;
      },
      10000));
  QStringList found;
  for (size_t i = 0; i < root->ChildCount(); ++i) {
    const TVexlinDataLantronixScanItem *m = Module(root->Child(i));
    found << m->IP + u' ' + m->MAC + u' ' + m->Info;
  }
  // The answers come in no fixed order, so they are sorted before comparing.
  found.sort();
  EXPECT_EQ(found, QStringList({"127.0.1.1 00:20:4A:00:00:00 XPort-0",
                                "127.0.1.2 00:20:4A:00:01:00 XPort-1"}));
  // Drawn, the identification pushes every row's links to one column.
  window->grab();
  EXPECT_GT(TVexlinDataLantronixScanItem::MaxMenuLeft, 0);

  // The listener closes on the housekeeping timer and the search is offered again.
  EXPECT_TRUE(WaitFor([&] { return Button()->isEnabled(); }, 3000));
  EXPECT_FALSE(window->LantronixFinder()->Active());
}

TEST_F(DiscoveryTest, LinksFillTheConnectionAndStartTools) {
  TFakeModules modules(1, TFakeModules::TBanner::Markers);
  Aim(modules);
  window->actLantronixSearchExecute();
  TVexlinNode *root = window->vstTerminal()->NodeAt(0);
  ASSERT_TRUE(WaitFor([&] { return root->ChildCount() == 1; }));
  TVexlinDataLantronixScanItem *m = Module(root->Child(0));

  QStringList strip;
  // Only links that are drawn are counted, which leaves out the copy link clicked below.
  for (const TLinkMenuItem &link : m->fLinkMenu)
    if (!link.DontDraw)
      strip << link.Caption;
  QStringList expected = {"Set", "Open", "Ping", "Web"};
  // Telnet is listed only when a telnet program is found, and then it comes right after Open.
  if (!SystemExecutableFinder()(QStringLiteral("telnet")).isEmpty())
    expected.insert(2, QStringLiteral("Telnet"));
  EXPECT_EQ(strip, expected);

  Click(m, QStringLiteral("Set"));
  EXPECT_EQ(window->ConnectionPanel()->edtTcpHost->text(), "127.0.1.1");
  Click(m, QStringLiteral("Web"));
  EXPECT_EQ(opened, QStringList({"http://127.0.1.1/"}));
  Click(m, QStringLiteral("Ping"));
  // Started in a terminal where the desktop has one, else said why not.
  if (started.isEmpty())
    EXPECT_EQ(dialogs.messages.value(0), "Nebyl nalezen žádný terminál pro spuštění ping.");
  else
    EXPECT_TRUE(started.value(0).endsWith(QStringLiteral("ping 127.0.1.1")))
        << started.value(0).toStdString();
  Click(m, QStringLiteral("Copy IP to Clipboard"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "127.0.1.1");
}

// Cleared before the answers came, the search has no row of its own: the
// answers arrive as rows of their own.
TEST_F(DiscoveryTest, AnswersAfterClearingGoToTheTopLevel) {
  // A single silent module, built with a third argument of 200.
  TFakeModules modules(1, TFakeModules::TBanner::Silent, 200);
  Aim(modules);
  window->actLantronixSearchExecute();
  // Clearing right after the broadcast removes the search row before any answer arrives.
  window->bClearClick();
  TVexlinTree *list = window->vstTerminal();
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 1; }));
  EXPECT_NE(Module(list->NodeAt(0)), nullptr);
}

TEST_F(DiscoveryTest, ABusyPortGivesTheRedLineAndNoSearch) {
  QUdpSocket holder;
  ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
  TFakeModules modules(1, TFakeModules::TBanner::Markers);
  // The listen port is the one the holder already took, so opening it must fail.
  Aim(modules, holder.localPort());
  window->actLantronixSearchExecute();
  const std::vector<Row> rows = Rows(window->vstTerminal());
  ASSERT_EQ(rows.size(), 1u);
  // The port actually tried, not the default one.
  EXPECT_EQ(QString::fromUtf8(rows[0].bytes),
            QStringLiteral("Nepodařilo se otevřít UDP port %1, nelze provést detekci "
                           "přítomnosti modulů Lantronix XPORT")
                .arg(holder.localPort()));
  EXPECT_EQ(rows[0].color, RGBColor(255, 0, 0));
  // Once the wait has passed, no module has been added under the red line, and the search action
  // stays disabled.
  Settle(300);
  EXPECT_EQ(window->vstTerminal()->NodeAt(0)->ChildCount(), 0u);
  EXPECT_FALSE(window->LantronixSearchAction()->isEnabled());
}

} // namespace
