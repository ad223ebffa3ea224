// The packet list's memory budget in the window: the setting and its dialog,
// config.xml across a restart, the status bar's account and the spool's lines.
#include "app/listbudgetdialog.h"
#include "app/statusbar.h"
#include "connections/connectiontexts.h"
#include "widgets/numedit.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// One mebibyte, 1,048,576 bytes, to turn the megabyte settings into the list's byte budgets.
constexpr uint64_t kMiB = uint64_t(1) << 20;

class ListMemoryTest : public WindowTest {
protected:
  TVexlinTree *List() const { return window->vstTerminal(); }
  // The default budget in bytes, from the default megabytes of the window's range.
  uint64_t DefaultBudget() const {
    return TListBudgetRange::Bytes(window->ListBudgetRange().defaultMB);
  }
  // Opens the dialog, lets `answer` fill it and presses `button`.
  void Answer(const std::function<void(TfListBudget &)> &answer, const char *button = "btnOk") {
    window->RunListBudgetDialog = [&](TfListBudget &dialog) {
      answer(dialog);
      dialog.findChild<QPushButton *>(QLatin1String(button))->click();
      // The click above has set the dialog's result, which is returned as the dialog's run would
      // return it.
      return dialog.result();
    };
    window->aListBudgetExecute();
  }
  static std::function<void(TfListBudget &)> Typed(const QString &text) {
    return [text](TfListBudget &dialog) {
      // The default box is unticked first because the edit is disabled while it is ticked.
      dialog.DefaultBox()->setChecked(false);
      dialog.BudgetEdit()->setText(text);
    };
  }
  QByteArray SavedConfig() const {
    QFile f(dir.filePath("config.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(ListMemoryTest, TheDialogSetsTheBudgetAtOnceAndItSurvivesARestart) {
  // The checks below type 256, so the machine's maximum must reach at least that.
  ASSERT_GE(window->ListBudgetRange().maxMB, 256) << "the machine is smaller than the test";
  // A stored 0 means the default, with the list at the default budget.
  EXPECT_EQ(window->ListBudgetMB(), 0);
  EXPECT_EQ(List()->MemoryBudget(), DefaultBudget());

  // The default shows in a disabled box; unticking it lets a number in.
  Answer([&](TfListBudget &dialog) {
    EXPECT_TRUE(dialog.DefaultBox()->isChecked());
    EXPECT_FALSE(dialog.BudgetEdit()->isEnabled());
    EXPECT_EQ(dialog.BudgetEdit()->GetValue(), window->ListBudgetRange().defaultMB);
    Typed(QStringLiteral("256"))(dialog);
    EXPECT_TRUE(dialog.BudgetEdit()->isEnabled());
  });
  EXPECT_EQ(window->ListBudgetMB(), 256);
  EXPECT_EQ(List()->MemoryBudget(), 256 * kMiB);

  Answer(Typed(QStringLiteral("999")), "btnCancel");
  EXPECT_EQ(List()->MemoryBudget(), 256 * kMiB) << "cancelled";
  // Typed below the range and confirmed with the keyboard: the floor, not
  // the default and not the typed number.
  Answer(Typed(QStringLiteral("5")));
  // Typed 5 lies below the range, so the floor of 64 MiB applies: 64 * 1,048,576 = 67,108,864
  // bytes.
  EXPECT_EQ(List()->MemoryBudget(), 64 * kMiB);
  Answer(Typed(QStringLiteral("256")));

  Close();
  // The setting is written to config.xml on close as the listBudgetMB attribute.
  EXPECT_TRUE(SavedConfig().contains("listBudgetMB=\"256\"")) << SavedConfig().constData();
  Open();
  EXPECT_EQ(window->ListBudgetMB(), 256);
  EXPECT_EQ(List()->MemoryBudget(), 256 * kMiB);

  // Back to the default: kept as 0, so it follows the machine.
  Answer([&](TfListBudget &dialog) {
    EXPECT_FALSE(dialog.DefaultBox()->isChecked());
    EXPECT_EQ(dialog.BudgetEdit()->GetValue(), 256);
    dialog.DefaultBox()->setChecked(true);
  });
  EXPECT_EQ(window->ListBudgetMB(), 0);
  EXPECT_EQ(List()->MemoryBudget(), DefaultBudget());
  Close();
  EXPECT_TRUE(SavedConfig().contains("listBudgetMB=\"0\"")) << SavedConfig().constData();
}

TEST_F(ListMemoryTest, AnOlderOrBadConfigGivesTheDefaultBudget) {
  // A missing attribute gives the default silently; a negative number, a word and a value too
  // large each give the default and one maroon line naming listBudgetMB.
  const struct {
    const char *config;
    bool logged;
  } cases[] = {{"<pelmar_terminal width=\"900\"/>", false},
               {"<pelmar_terminal listBudgetMB=\"-300\"/>", true},
               {"<pelmar_terminal listBudgetMB=\"viel\"/>", true},
               {"<pelmar_terminal listBudgetMB=\"4294967296\"/>", true}};
  for (const auto &c : cases) {
    // Each case restarts the window with that config before the budget is checked.
    StartWith(c.config);
    Process();
    EXPECT_EQ(List()->MemoryBudget(), DefaultBudget()) << c.config;
    EXPECT_EQ(window->ListBudgetMB(), 0) << c.config;
    const QStringList maroon = LogLines(List(), kColorMaroon);
    EXPECT_EQ(maroon.filter("listBudgetMB").size(), c.logged ? 1 : 0)
        << c.config << "\n"
        << maroon.join('\n').toStdString();
  }
}

TEST_F(ListMemoryTest, TheStatusBarFollowsTheListOnTheWindowsTick) {
  TPtStatusBar *bar = window->PtStatusBar();
  auto shown = [&] {
    // The expected text is built from the list's own counts with the same ListMemoryText the
    // status bar uses.
    return ListMemoryText(List()->RowsMemory(), List()->SpoolSize(), List()->SpooledRows());
  };
  EXPECT_EQ(bar->ListMemory(), QStringLiteral("Seznam: 0 B"));
  // 40 rows of 100 KiB, 40 * 102,400 = 4,096,000 bytes, above the 3 MiB checked below.
  for (int i = 0; i < 40; ++i)
    (new TVexlinDataBinary(QByteArray(100 << 10, 'm'), spRx))->Push();
  ASSERT_TRUE(WaitFor([&] { return List()->RowCount() == 40; }));
  ASSERT_GT(List()->RowsMemory(), 3 * kMiB);
  // The bar refreshes only on the window's tick, so it is given up to 3000 ms to catch up.
  ASSERT_TRUE(WaitFor([&] { return bar->ListMemory() == shown(); }, 3000))
      << bar->ListMemory().toStdString() << " instead of " << shown().toStdString();
  EXPECT_TRUE(bar->ListMemory().endsWith(" MiB")) << bar->ListMemory().toStdString();

  window->bClearClick();
  EXPECT_EQ(bar->ListMemory(), QStringLiteral("Seznam: 0 B")) << "at once, not a second late";
}

TEST_F(ListMemoryTest, EachSpoolSignalGivesOneLine) {
  const QString failed = ErrorLineText(QStringLiteral(
      "Odkládací soubor seznamu je plný nebo nepoužitelný: No space left on device"));
  // The signal is emitted directly, without a real full disk, to check the line it produces.
  emit List()->spoolFailed(QStringLiteral("No space left on device"));
  ASSERT_TRUE(WaitFor([&] { return LogLines(List(), kColorRed).contains(failed); }));

  emit List()->rowsDropped(1500);
  const QString dropped =
      QStringLiteral("Odkládací soubor nemá místo: 1500 nejstarších řádků seznamu bylo zahozeno.");
  ASSERT_TRUE(WaitFor([&] { return LogLines(List(), kColorMaroon).contains(dropped); }));
  emit List()->rowsDropped(7);
  // The second rowsDropped gives a second maroon line rather than being merged into the first.
  ASSERT_TRUE(WaitFor([&] { return LogLines(List(), kColorMaroon).size() == 2; }));
  // A short pause lets any duplicate line arrive before the final counts.
  Settle(50);
  EXPECT_EQ(LogLines(List(), kColorRed), QStringList{failed});
  EXPECT_EQ(LogLines(List(), kColorMaroon).filter(QStringLiteral("Odkládací")).size(), 2);
}

} // namespace
