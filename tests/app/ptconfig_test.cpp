/*
 * Tests TPtConfig, which reads TPtSettings from an XML file and writes them back. Load records one
 * text per problem in Problems(), and a value that cannot be read or is out of range stays at its
 * default. Save writes known values in a fixed order under the file's root and keeps unknown
 * attributes and elements up to kMaxUnknownBytes. It puts a byte-for-byte ".bak" copy beside the
 * file when the original was broken, refused or cut. Each test works on config.xml in its own
 * temporary folder through the Config fixture.
 */
#include "app/ptconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Config : public ::testing::Test {
protected:
  // gtest makes a new fixture for each test, so every test starts with an empty temporary folder.
  QString Path() const { return dir.filePath("config.xml"); }
  // ASSERT_TRUE in a void helper returns only from the helper; the test itself goes on.
  void Write(const QByteArray &text) {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QByteArray Read() const {
    QFile f(Path());
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir;
};

TEST_F(Config, FreshFileGetsEveryValueInOrder) {
  // Loading a file that does not exist yet reports no problem and gives the defaults.
  TPtConfig config;
  TPtSettings s = config.Load(Path());
  EXPECT_TRUE(config.Problems().isEmpty());
  s.top = 10;
  s.left = 20;
  s.width = 992;
  s.height = 741;
  s.packetFrameWidth = 281;
  s.rxBufferHeight = 89;
  ASSERT_TRUE(config.Save(s));
  const QByteArray text = Read();
  // Each key is searched from the position of the one before it. A key that is missing, or that
  // stands before its predecessor, fails the ASSERT_GT.
  const char *order[] = {"top=",
                         "left=",
                         "width=",
                         "height=",
                         "compact=",
                         "viewPacket=",
                         "viewPresets=",
                         "viewCommonicationLog=",
                         "viewStatusBar=",
                         "packetFrameWidth=",
                         "rxBufferHeight=",
                         "presetPageIndex=",
                         "column_index=",
                         "column_timestamp=",
                         "column_address=",
                         "<language",
                         "<CmdLine",
                         "<Parser"};
  // A fresh file gets the root element pelmar_terminal.
  qsizetype at = text.indexOf("<pelmar_terminal");
  ASSERT_GE(at, 0);
  for (const char *key : order) {
    const qsizetype next = text.indexOf(key, at);
    ASSERT_GT(next, at) << key << " missing or out of order in\n" << text.constData();
    at = next;
  }
  EXPECT_FALSE(text.contains("<presets")) << "a fresh file has no presets element";
}

TEST_F(Config, RootOnlyGivesDefaultsAndGainsPresets) {
  // A root of any name with no attributes or children.
  Write("<anything/>");
  TPtConfig config;
  const TPtSettings s = config.Load(Path());
  EXPECT_TRUE(config.Problems().isEmpty());
  EXPECT_TRUE(s.column_index && s.column_timestamp && !s.column_address);
  EXPECT_EQ(s.Parser, "S97");
  EXPECT_EQ(s.CustomSufix, "{0x0D}");
  EXPECT_EQ(s.CustomLength, 10);
  EXPECT_EQ(s.MaxLength, 1024);
  EXPECT_TRUE(s.CR);
  ASSERT_TRUE(config.Save(s));
  EXPECT_TRUE(Read().contains("<presets/>"));
  EXPECT_TRUE(Read().contains("<anything")) << "the root keeps its name";
}

TEST_F(Config, ValuesRoundTripAndBooleansAcceptNumbers) {
  // Booleans take words and numbers: "FALSE" in capitals and "0" read as false, and "7" reads as
  // true.
  Write("<pelmar_terminal viewPacket=\"FALSE\" viewPresets=\"0\" viewStatusBar=\"7\" top=\"-5\">"
        "<CmdLine LastCommand=\"AT{0x0D}\" CR=\"false\"/>"
        "<Parser Parser=\"CustomParser\" CustomType=\"Length\" CustomLength=\"3\" MaxLength=\"0\"/>"
        "</pelmar_terminal>");
  TPtConfig config;
  const TPtSettings s = config.Load(Path());
  EXPECT_FALSE(s.viewPacket);
  EXPECT_FALSE(s.viewPresets);
  EXPECT_TRUE(s.viewStatusBar);
  EXPECT_EQ(s.top, -5);
  // An attribute that is absent leaves its optional value empty instead of filling in a number.
  EXPECT_FALSE(s.left.has_value());
  EXPECT_EQ(s.LastCommand, "AT{0x0D}");
  EXPECT_FALSE(s.CR);
  EXPECT_EQ(s.Parser, "CustomParser");
  EXPECT_EQ(s.CustomType, "Length");
  EXPECT_EQ(s.CustomLength, 3);
  EXPECT_EQ(s.MaxLength, 0);
}

TEST_F(Config, BadValuesAndBrokenFilesAreReportedAndKept) {
  // Each of the two unreadable values is one problem. width stays unset and viewPacket keeps its
  // default of true.
  Write("<pelmar_terminal width=\"wide\" viewPacket=\"maybe\"/>");
  TPtConfig config;
  TPtSettings s = config.Load(Path());
  EXPECT_EQ(config.Problems().size(), 2);
  EXPECT_FALSE(s.width.has_value());
  EXPECT_TRUE(s.viewPacket);

  // An unterminated tag is one parse problem, and nothing from the file is used, not even top.
  Write("<pelmar_terminal top=\"1\"");
  TPtConfig broken;
  s = broken.Load(Path());
  EXPECT_EQ(broken.Problems().size(), 1);
  EXPECT_FALSE(s.top.has_value());
  // Save first copies the broken file to config.xml.bak unchanged, then writes a fresh file in its
  // place.
  ASSERT_TRUE(broken.Save(s));
  QFile backup(Path() + ".bak");
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), "<pelmar_terminal top=\"1\"") << "the user's file is kept as it was";
  EXPECT_TRUE(Read().contains("<pelmar_terminal"));
}

TEST_F(Config, AbsurdSizesAndPositionsGiveTheDefaults) {
  // All six values are out of range, one problem each. The second file below marks the accepted
  // edges: positions -32768..32767, width and height 1..32767, and 0 as the lowest frame width and
  // buffer height.
  Write("<pelmar_terminal width=\"2147483647\" height=\"0\" top=\"-99999\" left=\"40000\" "
        "packetFrameWidth=\"-50\" rxBufferHeight=\"-1\"/>");
  TPtConfig config;
  TPtSettings s = config.Load(Path());
  EXPECT_EQ(config.Problems().size(), 6) << config.Problems().join('\n').toStdString();
  for (const QString &problem : config.Problems())
    EXPECT_TRUE(problem.contains("out of range")) << problem.toStdString();
  EXPECT_FALSE(s.width || s.height || s.top || s.left || s.packetFrameWidth || s.rxBufferHeight);

  // The edges of the range are values like any other.
  Write("<pelmar_terminal width=\"32767\" height=\"1\" top=\"-32768\" left=\"32767\" "
        "packetFrameWidth=\"0\" rxBufferHeight=\"0\"/>");
  // The same TPtConfig is reused, and Load clears the six earlier problems before reading.
  s = config.Load(Path());
  EXPECT_TRUE(config.Problems().isEmpty()) << config.Problems().join('\n').toStdString();
  EXPECT_EQ(s.width, 32767);
  EXPECT_EQ(s.height, 1);
  EXPECT_EQ(s.top, -32768);
  EXPECT_EQ(s.left, 32767);
  EXPECT_EQ(s.packetFrameWidth, 0);
  EXPECT_EQ(s.rxBufferHeight, 0);
}

// The recording size limit: a round trip, and what is not a size gives no limit.
TEST_F(Config, RecordLimitRoundTripsAndBadValuesGiveNoLimit) {
  // A missing file gives RecordLimitMB 0, which means no limit.
  TPtConfig config;
  TPtSettings s = config.Load(Path());
  EXPECT_EQ(s.RecordLimitMB, 0);
  s.RecordLimitMB = 250;
  ASSERT_TRUE(config.Save(s));
  // A new TPtConfig reads back what the first one saved.
  EXPECT_EQ(TPtConfig().Load(Path()).RecordLimitMB, 250);

  const struct {
    const char *value;
    int expected;
    bool problem;
  } cases[] = {{"0", 0, false},
               {"1048576", 1048576, false},
               {"-5", 0, true},
               {"1048577", 0, true},
               {"lots", 0, true}};
  // The accepted range is 0..1048576. A negative, larger or non-numeric value gives exactly one
  // problem and 0.
  for (const auto &c : cases) {
    Write(QByteArray("<pelmar_terminal><Record LimitMB=\"") + c.value + "\"/></pelmar_terminal>");
    TPtConfig read;
    EXPECT_EQ(read.Load(Path()).RecordLimitMB, c.expected) << c.value;
    EXPECT_EQ(read.Problems().size(), c.problem ? 1 : 0) << c.value;
  }
}

// The list's memory budget: kept across a restart; an older file without it,
// and a value that is no budget, give the default (0).
TEST_F(Config, ListBudgetRoundTripsAndOlderOrBadValuesGiveTheDefault) {
  TPtConfig config;
  TPtSettings s = config.Load(Path());
  EXPECT_EQ(s.ListBudgetMB, 0);
  s.ListBudgetMB = 2048;
  ASSERT_TRUE(config.Save(s));
  // The budget is saved as the root attribute listBudgetMB.
  EXPECT_TRUE(Read().contains("listBudgetMB=\"2048\"")) << Read().constData();
  EXPECT_EQ(TPtConfig().Load(Path()).ListBudgetMB, 2048);

  const struct {
    const char *root;
    int expected;
    bool problem;
  } cases[] = {{"<pelmar_terminal width=\"500\"/>", 0, false},
               {"<pelmar_terminal listBudgetMB=\"0\"/>", 0, false},
               {"<pelmar_terminal listBudgetMB=\"64\"/>", 64, false},
               {"<pelmar_terminal listBudgetMB=\"-1\"/>", 0, true},
               {"<pelmar_terminal listBudgetMB=\"lots\"/>", 0, true},
               {"<pelmar_terminal listBudgetMB=\"1.5\"/>", 0, true},
               {"<pelmar_terminal listBudgetMB=\"67108865\"/>", 0, true},
               {"<pelmar_terminal listBudgetMB=\"99999999999999\"/>", 0, true}};
  // Accepted are whole numbers from 0 up to 67108864. A fraction, a negative number, 67108865 or a
  // number beyond int range each give one problem and 0.
  for (const auto &c : cases) {
    Write(c.root);
    TPtConfig read;
    EXPECT_EQ(read.Load(Path()).ListBudgetMB, c.expected) << c.root;
    EXPECT_EQ(read.Problems().size(), c.problem ? 1 : 0) << c.root;
  }
}

// Files that are not read at all: the defaults apply and the file is kept
// beside the fresh one, byte for byte.
TEST_F(Config, DocumentTypesAndOversizedFilesAreNotReadButKept) {
  // The internal entity is 100 KiB and is used 20000 times. The file is not read at all: width
  // stays unset and the one problem names the DOCTYPE.
  const QByteArray entity = "<!DOCTYPE pelmar_terminal [<!ENTITY big \"" +
                            QByteArray(100 * 1024, 'x') +
                            "\">]><pelmar_terminal width=\"500\"><CmdLine LastCommand=\"" +
                            QByteArray("&big;").repeated(20000) + "\"/></pelmar_terminal>";
  // kMaxFileBytes of filler plus the tags puts the file just over the limit.
  QByteArray huge = "<pelmar_terminal width=\"500\"><a>";
  huge += QByteArray(TPtConfig::kMaxFileBytes, 'y') + "</a></pelmar_terminal>";
  struct Case {
    QByteArray text;
    const char *reason;
  } cases[] = {{entity, "DOCTYPE"}, {huge, "larger than 4 MB"}};
  for (const Case &c : cases) {
    Write(c.text);
    // Removes the .bak left by the previous case, so the check below sees this case's copy.
    QFile::remove(Path() + ".bak");
    TPtConfig config;
    TPtSettings s = config.Load(Path());
    ASSERT_EQ(config.Problems().size(), 1);
    EXPECT_TRUE(config.Problems()[0].contains(c.reason)) << config.Problems()[0].toStdString();
    EXPECT_FALSE(s.width.has_value());
    EXPECT_TRUE(s.LastCommand.isEmpty());
    ASSERT_TRUE(config.Save(s));
    QFile backup(Path() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), c.text);
    // The fresh file holds only defaults and stays under 4 KiB.
    EXPECT_LT(Read().size(), 4096);
  }
}

TEST_F(Config, UnknownContentIsKeptOnlyUpToASmallSize) {
  // Each 100 KiB piece is over the 64 KB budget for unknown content. The bulky attribute, the blob
  // element and the large preset are dropped with one problem, while the small unknown pieces are
  // kept.
  const QByteArray big(100 * 1024, 'z');
  const QByteArray text = "<pelmar_terminal mine=\"kept\" width=\"640\" bulky=\"" + big +
                          "\"><note>small</note><blob>" + big +
                          "</blob><presets><p n=\"1\"/><p n=\"" + big +
                          "\"/></presets><CmdLine LastCommand=\"AT\" extra=\"e\"/>"
                          "<CmdLine LastCommand=\"second\"/></pelmar_terminal>";
  Write(text);
  TPtConfig config;
  TPtSettings s = config.Load(Path());
  ASSERT_EQ(config.Problems().size(), 1);
  EXPECT_TRUE(config.Problems()[0].contains("64 KB")) << config.Problems()[0].toStdString();
  EXPECT_EQ(s.width, 640);
  // The first CmdLine is read; the second is kept only as unknown content.
  EXPECT_EQ(s.LastCommand, "AT");
  ASSERT_TRUE(config.Save(s));
  const QByteArray saved = Read();
  // The saved file's size proves the large preset was dropped as well as bulky and blob.
  EXPECT_LT(saved.size(), TPtConfig::kMaxUnknownBytes + 4096);
  for (const char *kept :
       {"mine=\"kept\"", "<note>small</note>", "<p n=\"1\"/>", "extra=\"e\"", "second"})
    EXPECT_TRUE(saved.contains(kept)) << kept << " missing from\n" << saved.constData();
  EXPECT_FALSE(saved.contains("bulky") || saved.contains("<blob"));
  QFile backup(Path() + ".bak");
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), text) << "what was cut stays in the kept copy";

  // A file within the budget is written back without a kept copy.
  QFile::remove(Path() + ".bak");
  // The saved file now fits the budget, so loading it reports nothing. Saving it again writes the
  // same bytes and makes no backup.
  TPtConfig again;
  s = again.Load(Path());
  EXPECT_TRUE(again.Problems().isEmpty()) << again.Problems().join('\n').toStdString();
  ASSERT_TRUE(again.Save(s));
  EXPECT_FALSE(QFile::exists(Path() + ".bak"));
  EXPECT_EQ(Read(), saved);
}

} // namespace

namespace {

TEST_F(Config, FramingParsersRoundTripAndOlderFilesKeepTheDefaults) {
  // A file from before the silence and length-field parsers.
  Write("<pelmar_terminal><Parser Parser=\"S97\" MaxLength=\"512\"/></pelmar_terminal>");
  // A file with a Parser element but no framing attributes leaves every framing value at
  // TFramingSettings' defaults.
  TPtConfig older;
  TPtSettings s = older.Load(Path());
  EXPECT_TRUE(older.Problems().isEmpty());
  EXPECT_EQ(s.Framing, TFramingSettings());

  s.Parser = "LengthField";
  // Every framing value is set, and the reloaded values must compare equal. MaxLength from the
  // older file survives the save.
  s.Framing = {12, true, "{0xAA,0x55}", 2, 4, true, -3};
  ASSERT_TRUE(older.Save(s));
  TPtConfig again;
  const TPtSettings back = again.Load(Path());
  EXPECT_TRUE(again.Problems().isEmpty()) << again.Problems().join('\n').toStdString();
  EXPECT_EQ(back.Parser, "LengthField");
  EXPECT_EQ(back.Framing, s.Framing);
  EXPECT_EQ(back.MaxLength, 512);

  // Values out of range are reported and keep the defaults.
  Write("<pelmar_terminal><Parser GapMs=\"-1\" LengthFieldSize=\"3\" LengthFieldAdd=\"x\"/>"
        "</pelmar_terminal>");
  // All three framing attributes are refused and Framing equals its default, yet only two problems
  // are counted.
  TPtConfig bad;
  EXPECT_EQ(bad.Load(Path()).Framing, TFramingSettings());
  EXPECT_EQ(bad.Problems().size(), 2) << "3 bytes is in range but no size of a field";
}

} // namespace

namespace {

TEST_F(Config, ModbusFramingRoundTripsAsWrittenAndOlderFilesKeepTheDefaults) {
  // A file from before the Modbus framing settings.
  Write("<pelmar_terminal><Parser Parser=\"Modbus\" ModbusType=\"RTU\"/></pelmar_terminal>");
  TPtConfig older;
  TPtSettings s = older.Load(Path());
  EXPECT_TRUE(older.Problems().isEmpty());
  // The defaults when the attributes are absent: a tolerance of 50 ms, not strict, and a timeout
  // of 1000 ms.
  EXPECT_EQ(s.Framing.ModbusToleranceMs, 50);
  EXPECT_FALSE(s.Framing.ModbusStrict);
  EXPECT_EQ(s.Framing.ModbusTimeoutMs, 1000);

  s.Framing.ModbusToleranceMs = 16;
  s.Framing.ModbusStrict = true;
  s.Framing.ModbusTimeoutMs = 0;
  // The saved attribute names have no "Ms" suffix, booleans are written as 1, and a timeout of 0
  // is a value like any other.
  ASSERT_TRUE(older.Save(s));
  const QByteArray text = Read();
  EXPECT_TRUE(text.contains("ModbusTolerance=\"16\"")) << text.constData();
  EXPECT_TRUE(text.contains("ModbusStrict=\"1\"")) << text.constData();
  EXPECT_TRUE(text.contains("ModbusTimeout=\"0\"")) << text.constData();
  TPtConfig again;
  EXPECT_EQ(again.Load(Path()).Framing, s.Framing);
  EXPECT_TRUE(again.Problems().isEmpty()) << again.Problems().join('\n').toStdString();
}

TEST_F(Config, ModbusFramingValuesOutOfRangeAreReportedAndKeepTheDefaults) {
  // The tolerance is accepted in 0..10000 and the timeout in 0..60000. Strict takes "0" and "true"
  // but not "yes". A value with a unit, or an empty one, is refused. Each refused value is one
  // problem and keeps its own default, while the other values in the same element are still read.
  const struct {
    const char *attributes;
    int tolerance;
    bool strict;
    int timeout;
    int problems;
  } cases[] = {
      {"ModbusTolerance=\"0\" ModbusStrict=\"0\" ModbusTimeout=\"60000\"", 0, false, 60000, 0},
      {"ModbusTolerance=\"10000\" ModbusStrict=\"true\"", 10000, true, 1000, 0},
      {"ModbusTolerance=\"10001\" ModbusTimeout=\"60001\"", 50, false, 1000, 2},
      {"ModbusTolerance=\"-1\" ModbusStrict=\"yes\" ModbusTimeout=\"-5\"", 50, false, 1000, 3},
      {"ModbusTolerance=\"16ms\" ModbusTimeout=\"\"", 50, false, 1000, 2},
  };
  for (const auto &c : cases) {
    // Labels every failure in this iteration with the attributes that caused it.
    SCOPED_TRACE(c.attributes);
    Write(QByteArray("<pelmar_terminal><Parser ") + c.attributes + "/></pelmar_terminal>");
    TPtConfig config;
    const TFramingSettings f = config.Load(Path()).Framing;
    EXPECT_EQ(f.ModbusToleranceMs, c.tolerance);
    EXPECT_EQ(f.ModbusStrict, c.strict);
    EXPECT_EQ(f.ModbusTimeoutMs, c.timeout);
    EXPECT_EQ(config.Problems().size(), c.problems) << config.Problems().join('\n').toStdString();
  }
}

} // namespace
