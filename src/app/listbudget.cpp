/*
 * Sizes the packet list's memory budget from the machine's physical memory and formats byte counts
 * for the status bar, rounding with integers only and using the language's decimal separator.
 */
#include "app/listbudget.h"

#include "base/languagetext.h"
#include "base/physicalmemory.h"

#include <algorithm>

// For example, 16 GiB gives physicalMB 16384, so maxMB is 16384 and defaultMB is 4096. A 32 MiB
// machine gets 64 for both maxMB and defaultMB. Zero memory keeps the built-in range.
TListBudgetRange TListBudgetRange::ForMemory(uint64_t physicalBytes) {
  TListBudgetRange range;
  if (physicalBytes == 0)
    return range;
  const uint64_t physicalMB = physicalBytes >> 20;
  range.maxMB = static_cast<int>(
      std::clamp<uint64_t>(physicalMB, kMinMB, static_cast<uint64_t>(kMaxSettingMB)));
  range.defaultMB = static_cast<int>(std::clamp<uint64_t>(
      physicalMB / 4, static_cast<uint64_t>(range.minMB), static_cast<uint64_t>(range.maxMB)));
  return range;
}

TListBudgetRange TListBudgetRange::OfThisMachine() {
  return ForMemory(PhysicalMemoryBytes());
}

// A setting of 0 picks the default; a setting of 10 becomes 64, the minimum.
int TListBudgetRange::EffectiveMB(int settingMB) const {
  return settingMB == 0 ? defaultMB : std::clamp(settingMB, minMB, maxMB);
}

// Trace for 1073322394 bytes: the unit loop stops at MiB, where tenths of 10236 is too many and
// rounded gives 1024. The next unit then gives tenths of 10, which prints as 1,0 GiB.
QString ByteSizeText(uint64_t bytes, QChar point) {
  static const char *const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  constexpr int kLast = 4;
  int unit = 0;
  while (unit < kLast && bytes >= (uint64_t(1) << (10 * (unit + 1))))
    ++unit;
  if (unit == 0)
    return QStringLiteral("%1 B").arg(bytes);
  // Rounded in integers: no floating point between the count and its text.
  for (;; ++unit) {
    const uint64_t size = uint64_t(1) << (10 * unit);
    const uint64_t whole = bytes / size;
    const uint64_t rest = bytes % size;
    const uint64_t tenths = whole * 10 + (rest * 10 + size / 2) / size;
    if (tenths < 100)
      return QStringLiteral("%1%2%3 %4")
          .arg(tenths / 10)
          .arg(point)
          .arg(tenths % 10)
          .arg(QLatin1String(kUnits[unit]));
    const uint64_t rounded = whole + (rest >= size / 2 ? 1 : 0);
    // 1023,6 MiB reads better as 1,0 GiB than as 1024 MiB.
    if (rounded < 1024 || unit == kLast)
      return QStringLiteral("%1 %2").arg(rounded).arg(QLatin1String(kUnits[unit]));
  }
}

QString ListMemoryText(uint64_t rowsMemory, uint64_t spoolSize, uint64_t spooledRows) {
  const QString point = LanguageText(QStringLiteral("DecimalPoint"), QStringLiteral(","));
  // An empty language value falls back to a comma.
  const QChar separator = point.isEmpty() ? QLatin1Char(',') : point.at(0);
  const QString rows = ByteSizeText(rowsMemory, separator);
  if (spooledRows == 0)
    return LanguageText(QStringLiteral("ListMemory"), QStringLiteral("Seznam: %1")).arg(rows);
  return LanguageText(QStringLiteral("ListMemorySpooled"),
                      QStringLiteral("Seznam: %1, na disku: %2"))
      .arg(rows, ByteSizeText(spoolSize, separator));
}
