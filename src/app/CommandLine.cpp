#include "app/CommandLine.h"

#include <QCommandLineParser>

#ifndef QUORREL_VERSION
#define QUORREL_VERSION "unknown"
#endif

namespace {

// The options QGuiApplication and QApplication take for themselves: known
// here so that they are not refused, left to Qt.
constexpr const char* s_qtValueOptions[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "display",
    "geometry",
    "title",
    "icon",
    "name",
    "session",
    "style",
    "stylesheet",
};
constexpr const char* s_qtFlagOptions[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

constexpr const char* s_help = R"(Usage: quorrel [options] [EDIT [WALL]]
Compose one picture into another: EDIT opens as the edit image, WALL as the wall image.

Options:
  -h, --help         Show this help and exit.
  -v, -V, --version  Show the version and exit.
  --                 End the options: the names after it are files, even when they start with '-'.

Qt's own options (-platform NAME, -style NAME, -reverse, ...) are passed to Qt.
See quorrel(1).
)";

} // namespace

CCommandLine::CCommandLine(const QStringList& arguments)
{
    // Parsed before the application object exists, so that --help, --version
    // and a mistyped option need no display.
    QCommandLineParser parser;
    // Qt's own options are words after one dash (-platform); so are -h and -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(
        QStringList{QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* pszName : s_qtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(pszName));
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* pszName : s_qtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(pszName));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    if (!parser.parse(arguments)) {
        m_bRuns = false;
        m_nExitCode = kExitUsage;
        m_strErrors = QStringLiteral("quorrel: ") + parser.errorText() +
                      QStringLiteral("\nTry 'quorrel --help' for more information.\n");
        return;
    }
    if (parser.isSet(help)) {
        m_bRuns = false;
        m_strOutput = QString::fromUtf8(s_help);
        return;
    }
    if (parser.isSet(version)) {
        m_bRuns = false;
        m_strOutput = QStringLiteral("quorrel " QUORREL_VERSION "\n");
        return;
    }
    m_files = parser.positionalArguments();
}
