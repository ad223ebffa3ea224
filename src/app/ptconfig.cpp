/*
 * Converts between the program's XML settings file and a TPtSettings value, keeping the parsed
 * document in xmlConfig between the calls. Load records the file name, clears the problem list,
 * and for a missing, oversized or unparsable file creates a fresh "pelmar_terminal" document and
 * returns defaults. Otherwise it trims unknown content to a byte budget and reads each known
 * attribute; a missing or invalid one keeps its default, and each invalid one adds a problem text.
 * Save writes every setting back into that same document, so the unknown content Load kept is
 * written again. When Load could not keep the file whole, Save first renames it to ".bak".
 */
#include "app/ptconfig.h"

#include "app/listbudget.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Booleans are written as "true"/"false"; ParseBool also accepts numbers, so the "1"/"0" written
// for ModbusStrict reads back too.
QString BoolText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Returns the first child with that name and adds one only when there is none, so repeated saves
// update one element instead of appending another.
TXmlElement ChildOrAdd(TXmlElement root, const QString &name) {
  TXmlElement e = root.FirstChild(name);
  return e ? e : root.AddChild(name);
}

// The attributes of the root and of the elements the program reads.
const QStringList kRootAttributes = {"top",
                                     "left",
                                     "width",
                                     "height",
                                     "compact",
                                     "viewPacket",
                                     "viewPresets",
                                     "viewCommonicationLog",
                                     "viewStatusBar",
                                     "packetFrameWidth",
                                     "rxBufferHeight",
                                     "presetPageIndex",
                                     "presetPageFile",
                                     "presetPageGroup",
                                     "column_index",
                                     "column_timestamp",
                                     "column_address",
                                     "listBudgetMB"};
// Each known element with the attributes Load reads from it. Every child element of a listed
// element, including those under presets, is treated as unknown content and charged to the budget.
const QList<std::pair<QString, QStringList>> kKnownElements = {
    {"language", {"lngFileName"}},
    {"presets", {}},
    {"CmdLine", {"LastCommand", "CR"}},
    {"Parser",
     {"Parser", "ModbusType", "CustomType", "CustomSufix", "CustomLength", "MaxLength", "GapMs",
      "GapChars", "LengthFieldStart", "LengthFieldOffset", "LengthFieldSize", "LengthFieldOrder",
      "LengthFieldAdd", "ModbusTolerance", "ModbusStrict", "ModbusTimeout"}},
    {"Record", {"LimitMB"}}};

// Counts only the characters of the name and the value, not quotes, equals signs or spacing, so
// the budget is a rough measure of the file's size.
qsizetype Size(const TXmlAttribute &a) {
  return a.Name.size() + a.Value.size();
}

// Names and attributes of an element and all below it.
qsizetype MarkupSize(const TXmlElement &e) {
  // Example: <CmdLine CR="true"/> with no children counts 7 + 2 + 4 = 13.
  qsizetype size = e.Name().size();
  for (const TXmlAttribute &a : e.Attributes())
    size += Size(a);
  for (const TXmlElement &child : e.ChildElements())
    size += MarkupSize(child);
  return size;
}

// Adds only this element's own text; the text of its children is not counted.
qsizetype Size(const TXmlElement &e) {
  return MarkupSize(e) + e.Text().size();
}

// Spends `size` of the budget when it is enough.
bool Take(qsizetype &budget, qsizetype size) {
  // Example: with a budget of 10, Take(budget, 4) leaves 6 and returns true; Take(budget, 7) then
  // fails and leaves 6, so a later, smaller item can still fit.
  if (size > budget)
    return false;
  budget -= size;
  return true;
}

} // namespace

// Accepts "true" or "false" in any case with surrounding spaces, or any integer, nonzero meaning
// true: " 2 " gives true, "0" false, "yes" no value.
std::optional<bool> TPtConfig::ParseBool(const QString &text) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  bool ok = false;
  const qlonglong n = t.toLongLong(&ok);
  if (ok)
    return n != 0;
  return std::nullopt;
}

// A missing attribute leaves value untouched and is no problem; an unparsable one also leaves it
// untouched but adds a problem text.
void TPtConfig::ReadBool(const TXmlElement &e, const char *name, bool &value) {
  bool found = false;
  const QString text = e.Attribute(QLatin1String(name), &found);
  if (!found)
    return;
  if (const auto b = ParseBool(text))
    value = *b;
  else
    fProblems << QStringLiteral("%1=\"%2\" is not a boolean").arg(QLatin1String(name), text);
}

// Copies only a valid result, so value keeps what the caller set when the attribute is missing or
// rejected.
void TPtConfig::ReadInt(const TXmlElement &e, const char *name, int &value) {
  std::optional<int> v;
  ReadInt(e, name, v);
  if (v)
    value = *v;
}

// A value outside min..max is rejected whole rather than clamped: LengthFieldSize="5" against 1 to
// 4 adds a problem and keeps the default. Text that toInt cannot parse, including numbers too
// large for an int, counts as not a number.
void TPtConfig::ReadInt(const TXmlElement &e, const char *name, std::optional<int> &value, int min,
                        int max) {
  bool found = false;
  const QString text = e.Attribute(QLatin1String(name), &found);
  if (!found)
    return;
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok)
    fProblems << QStringLiteral("%1=\"%2\" is not a number").arg(QLatin1String(name), text);
  else if (n < min || n > max)
    fProblems << QStringLiteral("%1=\"%2\" is out of range (%3 to %4), the default is used")
                     .arg(QLatin1String(name), text)
                     .arg(min)
                     .arg(max);
  else
    value = n;
}

void TPtConfig::DropUnknownContent(TXmlElement root) {
  // Unknown root attributes are charged first, then elements in document order, so earlier unknown
  // content wins the budget.
  qsizetype budget = kMaxUnknownBytes;
  bool dropped = false;
  // Known attributes cost nothing; an unknown one is kept while it fits and removed once it does
  // not.
  auto keepAttributes = [&](TXmlElement e, const QStringList &known) {
    for (const TXmlAttribute &a : e.Attributes()) {
      if (!known.contains(a.Name) && !Take(budget, Size(a))) {
        e.RemoveAttribute(a.Name);
        dropped = true;
      }
    }
  };
  // An unknown element is kept or removed whole, with everything below it; none is partly trimmed.
  auto keepElement = [&](TXmlElement parent, const TXmlElement &e) {
    if (!Take(budget, Size(e))) {
      parent.RemoveChild(e);
      dropped = true;
    }
  };
  keepAttributes(root, kRootAttributes);
  QStringList seen;
  for (const TXmlElement &e : root.ChildElements()) {
    const auto known = std::find_if(kKnownElements.begin(), kKnownElements.end(),
                                    [&](const auto &k) { return k.first == e.Name(); });
    // A second element with a known name is unknown content as a whole, because Load reads only
    // the first one through FirstChild.
    if (known == kKnownElements.end() || seen.contains(e.Name())) {
      keepElement(root, e);
      continue;
    }
    // The first of each is read; what it holds besides is unknown content.
    seen << e.Name();
    keepAttributes(e, known->second);
    for (const TXmlElement &child : e.ChildElements())
      keepElement(e, child);
  }
  if (dropped) {
    // Makes the next Save rename the file to ".bak" before writing the trimmed document.
    fKeepOriginal = true;
    fProblems << QStringLiteral("unknown content beyond %1 KB is not kept; the file is kept as "
                                "\"%2.bak\"")
                     .arg(kMaxUnknownBytes / 1024)
                     .arg(fFileName);
  }
}

TPtSettings TPtConfig::Load(const QString &fileName) {
  TPtSettings s;
  fFileName = fileName;
  fProblems.clear();
  fKeepOriginal = false;
  const QFileInfo info(fileName);
  // A missing file is not a problem: defaults are returned and the fresh document is written by
  // the next Save.
  if (!info.exists()) {
    xmlConfig.Create(QStringLiteral("pelmar_terminal"));
    return s;
  }
  // Checked before parsing, so a file over the limit is never loaded into memory.
  if (info.size() > kMaxFileBytes) {
    fKeepOriginal = true;
    fProblems << QStringLiteral("the file is larger than %1 MB and is not read; it is kept as "
                                "\"%2.bak\"")
                     .arg(kMaxFileBytes / (1024 * 1024))
                     .arg(fileName);
    xmlConfig.Create(QStringLiteral("pelmar_terminal"));
    return s;
  }
  // Both a parse failure and a document without a root element keep the original for Save to back
  // up.
  if (!xmlConfig.Load(fileName) || !xmlConfig.DocumentElement()) {
    fKeepOriginal = true;
    fProblems << xmlConfig.ErrorText();
    xmlConfig.Create(QStringLiteral("pelmar_terminal"));
    return s;
  }
  const TXmlElement root = xmlConfig.DocumentElement();
  DropUnknownContent(root);
  // The language and presets elements are added when missing, so the document has them even before
  // Save.
  s.lngFileName = ChildOrAdd(root, QStringLiteral("language")).Attribute("lngFileName");
  ChildOrAdd(root, QStringLiteral("presets"));

  if (const TXmlElement cmd = root.FirstChild("CmdLine")) {
    s.LastCommand = cmd.Attribute("LastCommand");
    ReadBool(cmd, "CR", s.CR);
  }
  if (const TXmlElement parser = root.FirstChild("Parser")) {
    bool found = false;
    for (auto [name, target] :
         {std::pair{"Parser", &s.Parser}, std::pair{"ModbusType", &s.ModbusType},
          std::pair{"CustomType", &s.CustomType}, std::pair{"CustomSufix", &s.CustomSufix}}) {
      const QString v = parser.Attribute(QLatin1String(name), &found);
      // Only attributes that are present overwrite the defaults; a present but empty value still
      // replaces them.
      if (found)
        *target = v;
    }
    ReadInt(parser, "CustomLength", s.CustomLength);
    ReadInt(parser, "MaxLength", s.MaxLength);
    // The silence and length-field parsers came later: files without them
    // keep the defaults.
    TFramingSettings &f = s.Framing;
    // Reset before each read, because ReadInt leaves it unchanged for a missing or invalid
    // attribute, and the previous attribute's value would otherwise be taken.
    std::optional<int> number;
    ReadInt(parser, "GapMs", number, 0, 1000000000);
    f.GapMs = number.value_or(f.GapMs);
    ReadBool(parser, "GapChars", f.GapChars);
    if (const QString start = parser.Attribute("LengthFieldStart", &found); found)
      f.LengthFieldStart = start;
    number.reset();
    ReadInt(parser, "LengthFieldOffset", number, 0, 65535);
    f.LengthFieldOffset = number.value_or(f.LengthFieldOffset);
    number.reset();
    ReadInt(parser, "LengthFieldSize", number, 1, 4);
    // A size of 3 passes the 1-to-4 range check but is then ignored without a problem text, so the
    // default stays.
    if (number && *number != 3)
      f.LengthFieldSize = *number;
    if (const QString order = parser.Attribute("LengthFieldOrder", &found); found)
      f.LengthFieldLittleEndian = order == QLatin1String("LE");
    number.reset();
    ReadInt(parser, "LengthFieldAdd", number, -65536, 65536);
    f.LengthFieldAdd = number.value_or(f.LengthFieldAdd);
    number.reset();
    ReadInt(parser, "ModbusTolerance", number, 0, TFramingSettings::kMaxModbusToleranceMs);
    f.ModbusToleranceMs = number.value_or(f.ModbusToleranceMs);
    ReadBool(parser, "ModbusStrict", f.ModbusStrict);
    number.reset();
    ReadInt(parser, "ModbusTimeout", number, 0, TFramingSettings::kMaxModbusTimeoutMs);
    f.ModbusTimeoutMs = number.value_or(f.ModbusTimeoutMs);
  }
  if (const TXmlElement record = root.FirstChild("Record")) {
    std::optional<int> limit;
    ReadInt(record, "LimitMB", limit, 0, kMaxRecordLimitMB);
    // A missing or rejected limit becomes 0 rather than the default already in s.
    s.RecordLimitMB = limit.value_or(0);
  }
  ReadInt(root, "top", s.top, -kMaxCoordinate - 1, kMaxCoordinate);
  ReadInt(root, "left", s.left, -kMaxCoordinate - 1, kMaxCoordinate);
  // Width and height must be at least 1, while top and left may be negative.
  ReadInt(root, "width", s.width, 1, kMaxCoordinate);
  ReadInt(root, "height", s.height, 1, kMaxCoordinate);
  ReadBool(root, "viewPacket", s.viewPacket);
  ReadBool(root, "viewPresets", s.viewPresets);
  ReadBool(root, "viewCommonicationLog", s.viewCommonicationLog);
  ReadBool(root, "viewStatusBar", s.viewStatusBar);
  // A negative size would collapse the panel.
  ReadInt(root, "packetFrameWidth", s.packetFrameWidth, 0, kMaxCoordinate);
  ReadInt(root, "rxBufferHeight", s.rxBufferHeight, 0, kMaxCoordinate);
  ReadInt(root, "presetPageIndex", s.presetPageIndex);
  s.presetPageFile = root.Attribute("presetPageFile");
  s.presetPageGroup = root.Attribute("presetPageGroup");
  ReadBool(root, "column_index", s.column_index);
  ReadBool(root, "column_timestamp", s.column_timestamp);
  ReadBool(root, "column_address", s.column_address);
  // Older files have none: the default, as for a value that is no budget.
  std::optional<int> budget;
  ReadInt(root, "listBudgetMB", budget, 0, TListBudgetRange::kMaxSettingMB);
  s.ListBudgetMB = budget.value_or(0);
  return s;
}

bool TPtConfig::Save(const TPtSettings &s, QString *error) {
  // Without a prior successful Load there is no root, so one is created and only the settings
  // themselves are written.
  if (!xmlConfig.DocumentElement())
    xmlConfig.Create(QStringLiteral("pelmar_terminal"));
  TXmlElement root = xmlConfig.DocumentElement();
  ChildOrAdd(root, QStringLiteral("language")).SetAttribute("lngFileName", s.lngFileName);

  // An unset optional writes nothing, so an attribute already in the document, such as a top read
  // by Load, stays as it was.
  auto setInt = [&](const char *name, const std::optional<int> &v) {
    if (v)
      root.SetAttribute(QLatin1String(name), QString::number(*v));
  };
  setInt("top", s.top);
  setInt("left", s.left);
  setInt("width", s.width);
  setInt("height", s.height);
  root.SetAttribute("compact", BoolText(s.compact));
  root.SetAttribute("viewPacket", BoolText(s.viewPacket));
  root.SetAttribute("viewPresets", BoolText(s.viewPresets));
  root.SetAttribute("viewCommonicationLog", BoolText(s.viewCommonicationLog));
  root.SetAttribute("viewStatusBar", BoolText(s.viewStatusBar));
  setInt("packetFrameWidth", s.packetFrameWidth);
  setInt("rxBufferHeight", s.rxBufferHeight);
  root.SetAttribute("presetPageIndex", QString::number(s.presetPageIndex));
  root.SetAttribute("presetPageFile", s.presetPageFile);
  root.SetAttribute("presetPageGroup", s.presetPageGroup);
  root.SetAttribute("column_index", BoolText(s.column_index));
  root.SetAttribute("column_timestamp", BoolText(s.column_timestamp));
  root.SetAttribute("column_address", BoolText(s.column_address));
  root.SetAttribute("listBudgetMB", QString::number(s.ListBudgetMB));

  TXmlElement cmd = ChildOrAdd(root, QStringLiteral("CmdLine"));
  cmd.SetAttribute("LastCommand", s.LastCommand);
  cmd.SetAttribute("CR", BoolText(s.CR));
  TXmlElement parser = ChildOrAdd(root, QStringLiteral("Parser"));
  parser.SetAttribute("Parser", s.Parser);
  parser.SetAttribute("ModbusType", s.ModbusType);
  parser.SetAttribute("CustomType", s.CustomType);
  parser.SetAttribute("CustomSufix", s.CustomSufix);
  parser.SetAttribute("CustomLength", QString::number(s.CustomLength));
  parser.SetAttribute("MaxLength", QString::number(s.MaxLength));
  parser.SetAttribute("GapMs", QString::number(s.Framing.GapMs));
  parser.SetAttribute("GapChars", BoolText(s.Framing.GapChars));
  parser.SetAttribute("LengthFieldStart", s.Framing.LengthFieldStart);
  parser.SetAttribute("LengthFieldOffset", QString::number(s.Framing.LengthFieldOffset));
  parser.SetAttribute("LengthFieldSize", QString::number(s.Framing.LengthFieldSize));
  parser.SetAttribute("LengthFieldOrder", s.Framing.LengthFieldLittleEndian ? QStringLiteral("LE")
                                                                            : QStringLiteral("BE"));
  parser.SetAttribute("LengthFieldAdd", QString::number(s.Framing.LengthFieldAdd));
  parser.SetAttribute("ModbusTolerance", QString::number(s.Framing.ModbusToleranceMs));
  // Written as "1"/"0", unlike the other booleans; ParseBool reads both forms.
  parser.SetAttribute("ModbusStrict",
                      s.Framing.ModbusStrict ? QStringLiteral("1") : QStringLiteral("0"));
  parser.SetAttribute("ModbusTimeout", QString::number(s.Framing.ModbusTimeoutMs));
  ChildOrAdd(root, QStringLiteral("Record"))
      .SetAttribute("LimitMB", QString::number(s.RecordLimitMB));

  // A file we could not read whole is the user's; keep it beside the fresh one.
  if (fKeepOriginal && QFile::exists(fFileName)) {
    const QString backup = fFileName + QStringLiteral(".bak");
    // An older backup is removed first, because QFile::rename does not overwrite an existing file.
    QFile::remove(backup);
    // When the rename fails, Save stops before writing, so the original is not overwritten;
    // fKeepOriginal stays set and a later Save tries again.
    if (!QFile::rename(fFileName, backup)) {
      if (error)
        *error =
            QStringLiteral("cannot keep the unreadable \"%1\" as \"%2\"").arg(fFileName, backup);
      return false;
    }
    // Cleared so later saves overwrite the fresh file instead of moving it to ".bak".
    fKeepOriginal = false;
  }
  // The file name is empty only when Save runs without a prior Load; then DefaultFileName() is
  // used.
  if (!xmlConfig.Save(fFileName.isEmpty() ? DefaultFileName() : fFileName, "UTF-8")) {
    if (error)
      *error = xmlConfig.ErrorText();
    return false;
  }
  return true;
}
