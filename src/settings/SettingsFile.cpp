#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line of at most 1023 characters; the rest of a longer line is skipped.
std::optional<QByteArray> ReadLine(QFile& file)
{
    if (file.atEnd())
        return std::nullopt;
    QByteArray line = file.readLine(1024);
    if (!line.endsWith('\n')) {
        char c;
        while (file.getChar(&c) && c != '\n') {
        }
    }
    return line;
}

} // namespace

QString CSettingsFile::ChooseFolder(const QString& overrideFolder, const QString& executableFolder,
                                    const QString& configHome, const QString& homeFolder)
{
    if (!overrideFolder.isEmpty())
        return overrideFolder;
    const QFileInfo executableInfo(executableFolder);
    if (!executableFolder.isEmpty() && executableInfo.isDir()) {
        // One that stands there already keeps being used, where it can be written.
        const QFileInfo existing(executableFolder + QLatin1Char('/') + QLatin1String(kFileName));
        if (existing.exists() && existing.isWritable())
            return executableFolder;
        if (executableInfo.isWritable() && !IsInstallationFolder(executableFolder))
            return executableFolder;
    }
    // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
    const QString base = (!configHome.isEmpty() && QDir::isAbsolutePath(configHome))
                             ? configHome
                             : homeFolder + QStringLiteral("/.config");
    return base + QStringLiteral("/quorrel");
}

bool CSettingsFile::IsInstallationFolder(const QString& folder)
{
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(folder).absolutePath());
    const auto isUnder = [&path](const char* pszPrefix) {
        const QString prefix = QLatin1String(pszPrefix);
        return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
    };
    // Sources are built under /usr/src and /usr/local/src too: build folders.
    if (isUnder("/usr/src") || isUnder("/usr/local/src"))
        return false;
    for (const char* pszPrefix : {"/usr", "/bin", "/sbin", "/opt", "/snap", "/app"})
        if (isUnder(pszPrefix))
            return true;
#ifdef QUORREL_INSTALL_BINDIR
    if (path == QDir::cleanPath(QStringLiteral(QUORREL_INSTALL_BINDIR)))
        return true;
#endif
    const QDir bin(path);
    return bin.dirName() == QLatin1String("bin") &&
           QFileInfo::exists(bin.absoluteFilePath(QStringLiteral("../share/applications/quorrel.desktop")));
}

QString CSettingsFile::DefaultPath()
{
    const QString folder =
        ChooseFolder(qEnvironmentVariable(kFolderVariable), QCoreApplication::applicationDirPath(),
                     qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
    return folder + QLatin1Char('/') + QLatin1String(kFileName);
}

std::optional<int> CSettingsFile::ParseInteger(const QByteArray& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                     text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool bNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    if (i >= n || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    // Accumulate with a ceiling so that no number of digits can overflow.
    constexpr int64_t kCeiling = int64_t(std::numeric_limits<int>::max()) + 1;
    int64_t value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), kCeiling);
    if (bNegative)
        value = -value;
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int CSettingsFile::ReadNoConfirmApply(const QString& path)
{
    int nFlag = 0;
    // Only a regular file is read. Anything else there (a FIFO, a device, a
    // folder) counts as no file: opening without blocking and then asking the
    // opened file what it is means that nothing put there can hang the start.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nFlag;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nFlag;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nFlag;
    }
    const std::optional<QByteArray> first = ReadLine(file);
    if (!first)
        return nFlag;
    if (ParseInteger(*first).value_or(0) != 0)
        return nFlag;
    if (const std::optional<QByteArray> second = ReadLine(file))
        if (const std::optional<int> value = ParseInteger(*second))
            nFlag = *value;
    return nFlag;
}

bool CSettingsFile::WriteNoConfirmApply(const QString& path, int nNoConfirmApply)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(QByteArray("0\n") + QByteArray::number(nNoConfirmApply));
    return file.commit();
}
