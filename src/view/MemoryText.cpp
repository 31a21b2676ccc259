/*
 * Words the refusal of an image that needs more memory than is free.
 */
#include "view/MemoryText.h"

namespace {

QString Gigabytes(int64_t nBytes)
{
    // 40,000,000 bytes show as 0.0 GB.
    return QString::number(double(nBytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
}

} // namespace

QString MemoryRefusalMessage(const CMemoryRoom& room)
{
    return QStringLiteral("画像が大きすぎて開けません（必要なメモリ ") + Gigabytes(room.nNeeded) +
           QStringLiteral("、空き ") + Gigabytes(room.nAvailable) + QStringLiteral("）");
}
