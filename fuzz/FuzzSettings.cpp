// libFuzzer: the settings file's bytes through its reader.
#include "settings/SettingsFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)CSettingsFile::ParseInteger(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // The reader takes a path and not a buffer, so the bytes go into an in-memory file, which has
    // a path under /proc/self/fd.
    const int fd = ::memfd_create("quorrel-fuzz-settings", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    // A short or failed write skips the read.
    if (::write(fd, data, size) == ssize_t(size))
        (void)CSettingsFile::ReadNoConfirmApply(QStringLiteral("/proc/self/fd/") + QString::number(fd));
    ::close(fd);
    return 0;
}
