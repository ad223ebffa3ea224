// Every window at its default size, in each shipped language: no control is
// cut or out of reach.
#include "app/findbar.h"
#include "app/listbudgetdialog.h"
#include "layoutcheck.h"
#include "tools/modbuspanel.h"
#include "tools/presetbar.h"
#include "tools/presetstablo.h"
#include "view/packetdetail.h"
#include "widgets/about.h"
#include "widgets/asciitable.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

namespace {

// Parameterised on a language code. Each instance loads that language into the fixture's window,
// lays out every window it can open and collects their layout faults in one list, so one run
// reports all of them instead of stopping at the first.
class LayoutTest : public WindowTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // GetParam gives one of the C strings from the Values list at the end, "cs" or "en".
    language = QLatin1String(GetParam());
    // Switched to at run time, from the other language, as a user does.
    const QString other =
        language == QLatin1String("cs") ? QStringLiteral("en") : QStringLiteral("cs");
    // Loading the other language first and the tested one second makes the tested texts arrive as
    // a switch: for "cs" the order is en then cs, for "en" it is cs then en.
    for (const QString &code : {other, language}) {
      // The file name is built from the code, so "en" reads pt.files/pt.lng.en.xml inside the
      // fixture's directory.
      window->LoadLanguage(dir.filePath(QStringLiteral("pt.files/pt.lng.%1.xml").arg(code)));
      Process();
    }
  }

  // Lays the window out as the user sees it and records what is wrong.
  void Check(QWidget *w, const QString &what) {
    // An ASSERT in a void helper returns only from Check, so the test goes on to the next window
    // while gtest still records the failure.
    ASSERT_NE(w, nullptr) << what.toStdString();
    w->show();
    // Three rounds of posted layout requests, each followed by event processing, because a layout
    // pass may post further requests for nested widgets.
    for (int i = 0; i < 3; ++i) {
      QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      Process();
    }
    // Each fault is prefixed with the language and the window's name, as in "cs, about box: ...",
    // so the joined report names where it happened.
    for (const QString &fault : layoutcheck::Faults(w))
      faults << QStringLiteral("%1, %2: %3").arg(language, what, fault);
  }

  QString language;
  QStringList faults;
};

TEST_P(LayoutTest, EveryControlOfEveryWindowIsWholeAndInSight) {
  window->findChild<QAction *>("actDataResponder")->trigger(); // the test tab too
  auto *left = window->findChild<QTabWidget *>("pgcLeftTools");
  ASSERT_NE(left, nullptr);
  // Each page is made current in turn because a tab widget lays out and shows only its current
  // page.
  for (int page = 0; page < left->count(); ++page) {
    left->setCurrentIndex(page);
    Check(window.get(), QStringLiteral("main window, page \"%1\"").arg(left->tabText(page)));
  }
  // Back to the first page so the checks that follow see the main window in its starting state.
  left->setCurrentIndex(0);

  window->FindBar()->Open();
  Check(window.get(), QStringLiteral("main window with the find bar"));
  window->FindBar()->Close();

  TPresetBar *presets = window->PresetBar();
  // The hook takes the place of running the dialog modally: Check sees the dialog as built, and
  // returning Rejected ends it without saving anything.
  presets->RunSaveDialog = [&](TfSavePacket &dialog) {
    Check(&dialog, QStringLiteral("preset dialog \"%1\"").arg(dialog.windowTitle()));
    return int(QDialog::Rejected);
  };
  // The hook above runs inside this call, so the preset dialog is checked before it returns.
  presets->aSetPresetExecute();
  presets->ShowPresetsList();
  Check(presets->PresetCheckList(), QStringLiteral("preset list"));
  presets->PresetCheckList()->hide();

  // The same pattern for the list memory dialog: checked, then rejected, so the budget is left
  // unchanged.
  window->RunListBudgetDialog = [&](TfListBudget &dialog) {
    Check(&dialog, QStringLiteral("list memory dialog"));
    return int(QDialog::Rejected);
  };
  window->aListBudgetExecute();

  window->actCommandTabloExecute();
  Check(window->PresetsTablo(), QStringLiteral("command table"));
  window->PresetsTablo()->hide();

  window->findChild<QAction *>("actModBusPanel")->trigger();
  Check(window->ModBusPanel(), QStringLiteral("protocol panel"));
  window->ModBusPanel()->hide();

  window->aAsciiTableExecute();
  Check(window->AsciiTable(), QStringLiteral("ASCII table"));
  window->AsciiTable()->hide();

  TfAbout *about = window->ShowAbout();
  Check(about, QStringLiteral("about box"));
  about->close();

  auto *row = new TVexlinDataBinary(QByteArray::fromHex("2A6100080102231481 07AA0D"), spRx);
  row->SetParentVDT(window->vstTerminal());
  // The row is parented to the list and added, and its index is emitted as a double click, the
  // path by which a user opens a detail window.
  emit window->vstTerminal()->doubleClicked(window->vstTerminal()->AddRow(row));
  Process();
  // Looked up by the name PacketDetailName gives row 0; if nothing is found Check records the
  // failure and the guard below keeps close from running on null.
  TForm2 *detail = window->findChild<TForm2 *>(PacketDetailName(0));
  Check(detail, QStringLiteral("detail window"));
  if (detail)
    detail->close();

  // All faults of the run, one per line, as the failure message.
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The name generator makes each parameter the instance's suffix, so the runs are listed as
// Languages/LayoutTest...cs and ...en.
INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values("cs", "en"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param);
                         });

} // namespace
