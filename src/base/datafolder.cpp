/*
 * Decides where the shipped data files, the user's data files, "config.xml" and the cache live,
 * from the program's folder, the environment and the home folder, then answers lookups that merge
 * the two data folders. When both data folders are the same folder, the merging functions reduce
 * to plain reads of that folder and the removed list is always empty. The removed list, kept in
 * the user folder, hides shipped names from Names; RememberRemoved appends to it through a
 * QSaveFile after making the user folders.
 */
#include "base/datafolder.h"

#include "base/languagetext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr char kShippedBesideProgram[] = "pt.files";
constexpr char kShippedInstalled[] = "../share/pelmarterm/pt.files";
constexpr char kProgramFolder[] = "pelmarterm";
// Shipped files the user removed, one name a line.
constexpr char kRemovedList[] = "pt.removed.txt";

QString WithSlash(const QString &folder) {
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are to be ignored), else the default under the home folder.
QString XdgFolder(const TEnvironment &environment, const char *variable, const QString &home,
                  const char *fallback) {
  // Example: XDG_DATA_HOME set to the relative "data" is ignored, and with home "/home/u" the
  // result is "/home/u/.local/share/".
  const QString value = environment(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value))
    return WithSlash(value);
  return WithSlash(home) + QLatin1String(fallback) + u'/';
}

} // namespace

QString TDataFolders::ReadPath(const QString &name) const {
  return ReadFolder(name) + name;
}

TDataFolders TDataFolders::Single(const QString &folder) {
  TDataFolders folders;
  folders.shipped = folders.user = WithSlash(folder);
  return folders;
}

QString TDataFolders::ReadFolder(const QString &name) const {
  // With separate folders the user's copy wins whenever it exists; otherwise the shipped folder is
  // returned, whether or not the file is there.
  return user != shipped && !QFileInfo::exists(user + name) ? shipped : user;
}

bool TDataFolders::Shipped(const QString &name) const {
  return user != shipped && QFileInfo::exists(shipped + name);
}

// A missing or unreadable list gives an empty result; each line is trimmed and blank lines are
// dropped.
QStringList TDataFolders::Removed() const {
  if (user == shipped)
    return {};
  QFile file(user + QLatin1String(kRemovedList));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QStringList names;
  for (const QByteArray &line : file.readAll().split('\n'))
    if (const QString name = QString::fromUtf8(line).trimmed(); !name.isEmpty())
      names << name;
  return names;
}

// A name that is not shipped, or is already listed, needs no entry and counts as success.
bool TDataFolders::RememberRemoved(const QString &name, QString *error) const {
  QStringList names = Removed();
  if (!Shipped(name) || names.contains(name))
    return true;
  names << name;
  // QSaveFile writes to a temporary file and only replaces the old list on commit, so a failed
  // write leaves the previous list intact.
  QSaveFile file(user + QLatin1String(kRemovedList));
  if (!MakeUserFolders(error))
    return false;
  if (!file.open(QIODevice::WriteOnly) || file.write(names.join(u'\n').toUtf8() + '\n') < 0 ||
      !file.commit()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  return true;
}

// User names come first; shipped names are added only when the user has none of that name and they
// are not on the removed list, so a user file whose name was removed is still listed.
QStringList TDataFolders::Names(const QString &wildcard) const {
  const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
  QStringList names = QDir(user).entryList({wildcard}, filters);
  if (user != shipped) {
    const QStringList removed = Removed();
    for (const QString &name : QDir(shipped).entryList({wildcard}, filters))
      if (!names.contains(name) && !removed.contains(name))
        names << name;
  }
  // Sorted as QDir::Name would: the menus and tabs keep their order.
  names.sort();
  return names;
}

bool TDataFolders::MakeUserFolders(QString *error) const {
  // When not installed, the user folder is the data folder itself and nothing is created; mkpath
  // also succeeds for folders that already exist.
  if (!installed)
    return true;
  for (const QString &folder : {user, config})
    if (!QDir().mkpath(folder)) {
      if (error)
        *error = LanguageText(QStringLiteral("FolderNotCreated"),
                              QStringLiteral("Složku \"%1\" nelze vytvořit."))
                     .arg(folder);
      return false;
    }
  return true;
}

TDataFolders ResolveDataFolders(const QString &programFolder, const TEnvironment &environment,
                                const QString &home) {
  TDataFolders folders;
  const QString beside = WithSlash(programFolder) + QLatin1String(kShippedBesideProgram);
  const QString installed =
      QDir::cleanPath(WithSlash(programFolder) + QLatin1String(kShippedInstalled));
  // Only where the shipped data is not beside the program yet is in the
  // installed place; anything else (a build folder, a test's executable) is
  // run as from the build folder, as it always was.
  folders.installed = !QFileInfo(beside).isDir() && QFileInfo(installed).isDir();
  if (folders.installed) {
    folders.shipped = WithSlash(installed);
    // Example: with home "/home/u" and neither XDG variable set, user is
    // "/home/u/.local/share/pelmarterm/pt.files/" and config is "/home/u/.config/pelmarterm/".
    folders.user = XdgFolder(environment, "XDG_DATA_HOME", home, ".local/share") +
                   QLatin1String(kProgramFolder) + u'/' + QLatin1String(kShippedBesideProgram) +
                   u'/';
    folders.config = XdgFolder(environment, "XDG_CONFIG_HOME", home, ".config") +
                     QLatin1String(kProgramFolder) + u'/';
  } else {
    folders = TDataFolders::Single(beside);
  }
  // PT_DATA_DIR replaces only the two data folders; installed and config are kept, so an installed
  // run still writes "config.xml" to the XDG config folder and MakeUserFolders still creates the
  // folders.
  if (const QString own = environment("PT_DATA_DIR"); !own.isEmpty()) {
    const TDataFolders single = TDataFolders::Single(own);
    folders.shipped = single.shipped;
    folders.user = single.user;
  }
  return folders;
}

TDataFolders DataFolders() {
  // Reads the real environment and home folder at each call, so nothing is cached between calls.
  return ResolveDataFolders(
      QCoreApplication::applicationDirPath(),
      [](const char *name) { return qEnvironmentVariable(name); }, QDir::homePath());
}

QString ResolveCacheFolder(const TEnvironment &environment, const QString &home) {
  return XdgFolder(environment, "XDG_CACHE_HOME", home, ".cache") + QLatin1String(kProgramFolder) +
         u'/';
}

QString CacheFolder() {
  return ResolveCacheFolder([](const char *name) { return qEnvironmentVariable(name); },
                            QDir::homePath());
}

QString PathPtFiles() {
  return DataFolders().user;
}
