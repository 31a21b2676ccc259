#pragma once

#include <QString>
#include <QStringList>

// The editor's command line: `quorrel [options] [EDIT [WALL]]`, read by
// QCommandLineParser. --help and --version print and end the program; an
// unknown option ends it with a message and status 2; `--` ends the options,
// so that a file whose name starts with '-' can be named.
class CCommandLine {
  public:
    static constexpr int kExitUsage = 2;

    // arguments include the program's name, as argv does.
    explicit CCommandLine(const QStringList& arguments);

    // Whether the editor starts; when not, ExitCode() is the status to end with
    // after Output() went to standard output and Errors() to standard error.
    bool Runs() const { return m_bRuns; }
    int ExitCode() const { return m_nExitCode; }
    const QString& Output() const { return m_strOutput; }
    const QString& Errors() const { return m_strErrors; }
    // The files to open: the edit image, then the wall image.
    const QStringList& Files() const { return m_files; }

  private:
    bool m_bRuns = true;
    int m_nExitCode = 0;
    QString m_strOutput;
    QString m_strErrors;
    QStringList m_files;
};
