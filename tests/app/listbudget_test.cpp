/*
 * Tests the list memory budget and its texts. TListBudgetRange::ForMemory turns the machine's
 * physical memory into a minimum, maximum and default in MiB. EffectiveMB fits a stored setting
 * into that range. ByteSizeText formats a byte count with a chosen decimal separator.
 * ListMemoryText builds the status text from the installed language texts and adds the on-disk
 * size only when the spool holds rows.
 */
#include "app/listbudget.h"
#include "base/languagetext.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

TEST(ListBudget, RangeFollowsTheMachineAndSettingsStayInIt) {
  // Each row gives physical bytes and the range expected. 24 GiB allows all of it (24 * 1024 MiB)
  // and defaults to a quarter (6 * 1024). A physical size of 0 gets the constants named for an
  // unknown machine.
  const struct {
    uint64_t physical;
    int min, max, def;
  } machines[] = {
      {24 * kGiB, 64, 24 * 1024, 6 * 1024},
      {200 * kMiB, 64, 200, 64}, // a quarter is below the floor
      {32 * kMiB, 64, 64, 64},   // less than the floor: the floor still
      {0, 64, TListBudgetRange::kMaxSettingMB, TListBudgetRange::kUnknownMachineDefaultMB},
  };
  for (const auto &m : machines) {
    const TListBudgetRange r = TListBudgetRange::ForMemory(m.physical);
    EXPECT_EQ(r.minMB, m.min) << m.physical;
    EXPECT_EQ(r.maxMB, m.max) << m.physical;
    EXPECT_EQ(r.defaultMB, m.def) << m.physical;
  }
  const TListBudgetRange r = TListBudgetRange::ForMemory(24 * kGiB);
  // A setting of 0 gives the default 6144 MiB. 10 is raised to the floor of 64, and 1 << 20 is
  // lowered to the 24576 MiB maximum.
  EXPECT_EQ(r.EffectiveMB(0), 6 * 1024);
  EXPECT_EQ(r.EffectiveMB(512), 512);
  EXPECT_EQ(r.EffectiveMB(10), 64);
  EXPECT_EQ(r.EffectiveMB(1 << 20), 24 * 1024) << "a file from a larger machine";
  // 24576 MiB is 24 GiB, past 32 bits, so Bytes must compute in 64 bits.
  EXPECT_EQ(TListBudgetRange::Bytes(24 * 1024), 24 * kGiB) << "no 32-bit overflow";
}

TEST(ListBudget, SizesReadInTheLargestUnitThatKeepsThemShort) {
  // Below 1024 a size stays in whole bytes; below 10 units it shows one decimal. 1023 MiB + 700
  // KiB is about 1023.7 MiB, which rounds to 1024 and so moves up to GiB. The largest value, all
  // 64 bits set, shows that TiB is the top unit.
  const struct {
    uint64_t bytes;
    const char *text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1,0 KiB"},
      {1536, "1,5 KiB"},
      {10 * 1024 - 1, "10 KiB"}, // 9,99 rounds past one decimal
      {345 * kMiB + 300 * 1024, "345 MiB"},
      {1023 * kMiB + 700 * 1024, "1,0 GiB"}, // not "1024 MiB"
      {kGiB + kGiB / 5, "1,2 GiB"},
      {1500 * kGiB, "1,5 TiB"},
      {~uint64_t(0), "16777216 TiB"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ByteSizeText(c.bytes, u','), QString::fromUtf8(c.text)) << c.bytes;
  // The separator is an argument, so the same size reads "1.2" with a point.
  EXPECT_EQ(ByteSizeText(kGiB + kGiB / 5, u'.'), "1.2 GiB");
}

TEST(ListBudget, StatusTextNamesTheSpoolOnlyWhileItHoldsRows) {
  // With no texts installed, the built-in texts apply: "Seznam" and a comma as the decimal
  // separator.
  InstallLanguageTexts(nullptr);
  EXPECT_EQ(ListMemoryText(kGiB + kGiB / 5, 0, 0), QStringLiteral("Seznam: 1,2 GiB"));
  EXPECT_EQ(ListMemoryText(512 * kMiB, 5 * kGiB, 0), QStringLiteral("Seznam: 512 MiB"))
      << "spool bytes without rows in it are not news";
  EXPECT_EQ(ListMemoryText(512 * kMiB, 3 * kGiB + 400 * kMiB, 1000),
            QStringLiteral("Seznam: 512 MiB, na disku: 3,4 GiB"));

  // A text set of its own supplies the decimal point and both templates, %1 for the list's size
  // and %2 for the spool's.
  auto english = std::make_shared<TLanguageTexts>();
  english->insert("DecimalPoint", ".");
  english->insert("ListMemory", "List: %1");
  english->insert("ListMemorySpooled", "List: %1, on disk: %2");
  InstallLanguageTexts(english);
  EXPECT_EQ(ListMemoryText(kGiB + kGiB / 5, 0, 0), "List: 1.2 GiB");
  EXPECT_EQ(ListMemoryText(kGiB + kGiB / 5, 1536, 1), "List: 1.2 GiB, on disk: 1.5 KiB");
  // Puts the built-in texts back so later tests do not see the English ones.
  InstallLanguageTexts(nullptr);
}

} // namespace
