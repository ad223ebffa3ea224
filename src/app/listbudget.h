#pragma once

#include <QString>
#include <cstdint>

// How much memory the packet list may hold before its oldest rows go to the
// spool file, in MiB. The setting 0 follows the machine (a quarter of its
// memory), so a config carried to a larger machine grows with it.
struct TListBudgetRange {
  // Below this the spool would churn on every burst.
  static constexpr int kMinMB = 64;
  // Used when the system does not say how much memory it has.
  static constexpr int kUnknownMachineDefaultMB = 1024;
  // More than any machine has: config.xml values past it are not a budget.
  static constexpr int kMaxSettingMB = 64 * 1024 * 1024;

  int minMB = kMinMB;
  int maxMB = kMaxSettingMB;
  int defaultMB = kUnknownMachineDefaultMB;

  // The range for a machine with `physicalBytes` of memory (0: not known).
  static TListBudgetRange ForMemory(uint64_t physicalBytes);
  static TListBudgetRange OfThisMachine();

  // The budget a setting gives: 0 the default, anything else kept within
  // the range.
  int EffectiveMB(int settingMB) const;
  static uint64_t Bytes(int mb) { return static_cast<uint64_t>(mb) << 20; }
};

// "512 B", "1,2 GiB", "345 MiB": one decimal below ten units, whole units
// above; `point` is the language's decimal separator.
QString ByteSizeText(uint64_t bytes, QChar point);

// The status bar's text for the list's memory: "Seznam: 1,2 GiB", and while
// rows are in the spool its size too. In the program's language.
QString ListMemoryText(uint64_t rowsMemory, uint64_t spoolSize, uint64_t spooledRows);
