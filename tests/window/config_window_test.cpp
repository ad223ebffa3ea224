/*
 * Checks how the main window treats a config.xml with bad or out-of-range values. Each test hands
 * StartWith a config text and then reads three things: the maroon log lines, the dialogs the
 * fixture records, and the config.xml that Close writes back. Bad values become log lines and the
 * window falls back to its defaults. Error boxes are expected only where a test says so.
 */
#include "base/languagetext.h"
#include "connections/connectiontexts.h"
#include "tools/cmdline.h"
#include "tools/commandlinepanel.h"
#include "windowfixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <algorithm>

namespace {

// Helpers shared by the tests below, built on WindowTest's window, dialogs and dir.
class ConfigWindowTest : public WindowTest {
protected:
  // The maroon log lines shown so far.
  QStringList MaroonLines() {
    // Each call processes first and then rereads the whole list, so WaitFor can poll it until a
    // count is reached.
    Process();
    QStringList lines;
    // Only log rows in maroon count; packet rows and log lines in other colours are skipped.
    for (const Row &row : Rows(window->vstTerminal()))
      if (row.kind == "TVexlinDataLog" && row.color == kColorMaroon)
        lines << QString::fromUtf8(row.bytes);
    return lines;
  }
  QByteArray SavedConfig() const {
    QFile f(dir.filePath("config.xml"));
    // Gives an empty array when the file is missing or unreadable, so a contains() check simply
    // finds nothing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QSplitter *Splitter(const char *name) const {
    // findChild returns null when no splitter has that object name.
    return window->findChild<QSplitter *>(QLatin1String(name));
  }
};

TEST_F(ConfigWindowTest, ASavedSizeNeverExceedsTheScreen) {
  // The available geometry leaves out the desktop's panels, and it is what the window size is
  // compared against.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // 2147483647 is INT_MAX, so any arithmetic on these values would overflow.
  StartWith("<pelmar_terminal width=\"2147483647\" height=\"2147483647\"/>");
  // Two maroon lines are expected, one each for width and height, and the first one names the
  // range.
  ASSERT_TRUE(WaitFor([&] { return MaroonLines().size() == 2; }))
      << MaroonLines().join('\n').toStdString();
  EXPECT_TRUE(MaroonLines()[0].contains("out of range"));
  // Compared with the larger of the screen and the size hint, because the window cannot shrink
  // below its minimum on a small screen.
  EXPECT_LE(window->width(), std::max(screen.width(), window->minimumSizeHint().width()));

  // Larger than the screen but plausible: the screen's size, no complaint.
  StartWith("<pelmar_terminal left=\"-3000\" top=\"5000\" width=\"30000\" height=\"20000\"/>");
  // Sizes that are merely larger than the screen are clamped without any log line.
  EXPECT_TRUE(MaroonLines().isEmpty()) << MaroonLines().join('\n').toStdString();
  const QRect g = window->geometry();
  // The left of -3000 and top of 5000 must land the corner inside the screen.
  EXPECT_TRUE(screen.contains(g.topLeft()));
  EXPECT_LE(g.width(), std::max(screen.width(), window->minimumSizeHint().width()));
  EXPECT_LE(g.height(), std::max(screen.height(), window->minimumSizeHint().height()));
  Close();
  // The size written back on Close is the clamped one, not the 30000 that was read.
  EXPECT_FALSE(SavedConfig().contains("width=\"30000\"")) << SavedConfig().constData();
}

TEST_F(ConfigWindowTest, ASavedCommandThatDoesNotConvertIsALogLineNotABox) {
  // "{$41" has no closing brace, so converting the saved command fails while the window is
  // starting.
  StartWith("<pelmar_terminal><CmdLine LastCommand=\"{$41\" CR=\"false\"/></pelmar_terminal>");
  // During start-up the failure must not open an error box.
  EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
  const QStringList lines = MaroonLines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains("LastCommand")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains("End character \"}\" not found in \"{$41\""))
      << lines[0].toStdString();
  // The raw text is left in the command line instead of being cleared.
  EXPECT_EQ(window->CommandLine()->Command(), "{$41") << "the user's text stays to be mended";

  // Once the window is up, typing reports in the balloon hint again.
  window->CommandLine()->CommandLine()->clear();
  // Typing after start-up goes through the balloon hint rather than the log or an error box.
  QTest::keyClicks(window->CommandLine()->CommandLine(), "{$G}");
  EXPECT_FALSE(dialogs.balloon.isEmpty());
  EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(ConfigWindowTest, NegativePanelSizesGiveTheDefaults) {
  // These are the defaults from the window the fixture opened before StartWith; value() gives 0
  // for a missing index, which the two asserts below rule out.
  const int defaultLeft = Splitter("pMiddle")->sizes().value(0);
  const int defaultBottom = Splitter("Splitter2")->sizes().value(1);
  ASSERT_GT(defaultLeft, 0);
  ASSERT_GT(defaultBottom, 0);
  StartWith("<pelmar_terminal packetFrameWidth=\"-400\" rxBufferHeight=\"-90\"/>");
  // One maroon line for each negative size.
  EXPECT_EQ(MaroonLines().size(), 2) << MaroonLines().join('\n').toStdString();
  EXPECT_EQ(Splitter("pMiddle")->sizes().value(0), defaultLeft);
  EXPECT_EQ(Splitter("Splitter2")->sizes().value(1), defaultBottom);
}

TEST_F(ConfigWindowTest, AConfigWithADocumentTypeGetsTheDefaults) {
  // The entity would expand LastCommand to "{$41{$41"; instead, a document type makes the whole
  // config ignored.
  const QByteArray text = "<!DOCTYPE pelmar_terminal [<!ENTITY e \"{$41\">]>"
                          "<pelmar_terminal viewStatusBar=\"false\">"
                          "<CmdLine LastCommand=\"&e;&e;\"/></pelmar_terminal>";
  StartWith(text);
  ASSERT_EQ(MaroonLines().size(), 1);
  EXPECT_TRUE(MaroonLines()[0].contains("DOCTYPE"));
  // The command line stays empty, which shows the CmdLine element was not applied.
  EXPECT_TRUE(window->CommandLine()->Command().isEmpty());
  Close();
  QFile backup(dir.filePath("config.xml.bak"));
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  // On Close, config.xml.bak keeps the refused file byte for byte.
  EXPECT_EQ(backup.readAll(), text);
}

// The readers name the file in their reasons already; no message about a file
// that cannot be read may name it a second time.
TEST_F(ConfigWindowTest, MessagesAboutUnreadableFilesNameEachFileOnce) {
  // All three files get "<broken>", an element that is never closed.
  const QString presets = dir.filePath("pt.files/pt.presets.Broken.xml");
  const QString language = dir.filePath("pt.files/pt.lng.broken.xml");
  const QString tablo = dir.filePath("pt.files/pt.tablo.xml");
  for (const QString &name : {presets, language, tablo}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<broken>");
  }
  // The language file is named in the config, so it is read at start; executing the tablo command
  // reads pt.tablo.xml.
  StartWith("<pelmar_terminal><language lngFileName=\"" + language.toUtf8() +
            "\"/></pelmar_terminal>");
  window->actCommandTabloExecute();
  // Messages may arrive as log lines or as error boxes, so both are collected.
  QStringList shown = MaroonLines() + dialogs.errors;
  // The truncated element makes config.xml itself unreadable at the next start, which adds its own
  // message.
  StartWith("<pelmar_terminal");
  shown += MaroonLines();
  for (const QString &name : {presets, language, tablo, dir.filePath("config.xml")}) {
    // The first message that names each file must name it exactly once; count() counts the
    // occurrences of the path.
    const auto message = std::find_if(shown.begin(), shown.end(),
                                      [&](const QString &text) { return text.contains(name); });
    ASSERT_NE(message, shown.end()) << name.toStdString() << " in\n"
                                    << shown.join('\n').toStdString();
    EXPECT_EQ(message->count(name), 1) << message->toStdString();
  }
}

// Ended by a signal, nobody is there to click a box: a config.xml that cannot
// be written is told on the next start instead, once.
TEST_F(ConfigWindowTest, AFailedSaveAtASignalsCloseIsToldAtTheNextStart) {
  // The window is closed before config.xml is replaced, so its own save cannot overwrite the link.
  Close();
  const QString config = dir.filePath("config.xml");
  QFile::remove(config);
  // Unwritable even for root: it leads into a folder that is not there.
  ASSERT_TRUE(QFile::link(dir.filePath("gone/config.xml"), config));
  Open();
  // The save fails here, but with a signal close no box may appear.
  window->CloseBySignal();
  // Destroying the window finishes the close before the box list is checked.
  window.reset();
  EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

  Open();
  // Filling %1 with an empty string leaves only the fixed text before it, which is then used as a
  // line prefix.
  const QString told = LanguageText(QStringLiteral("CloseBySignalFailed"),
                                    QStringLiteral("Při posledním ukončení signálem: %1"))
                           .arg(QString());
  auto toldLines = [&] {
    QStringList lines = MaroonLines();
    lines.removeIf([&](const QString &line) { return !line.startsWith(told); });
    return lines;
  };
  const QStringList first = toldLines();
  // The failure is reported exactly once and names the path of config.xml.
  ASSERT_EQ(first.size(), 1) << MaroonLines().join('\n').toStdString();
  EXPECT_TRUE(first[0].contains(config)) << first[0].toStdString();

  // A close the user asked for shows the box as before; the next start
  // repeats nothing.
  Close();
  // The user's close fails in the same way and shows the one box.
  EXPECT_EQ(dialogs.messages.size(), 1);
  Open();
  // The failure of a user close was already shown, so the next start logs nothing about it.
  EXPECT_TRUE(toldLines().isEmpty());
}

} // namespace
