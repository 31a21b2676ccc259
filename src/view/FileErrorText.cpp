/*
 * Maps load and save error codes to Japanese sentences and builds the two-line messages around
 * them. The message functions take their second line from the text functions, so a new error code
 * needs its wording only there.
 */
#include "view/FileErrorText.h"

#include <QFileInfo>

QString LoadErrorText(ELoadError eError)
{
    switch (eError) {
    case ELoadError::None:
        // No error has no wording: it leaves the switch and yields the empty string, as does a
        // value without a case. With no default label, a compiler that checks enum switches can
        // point out a forgotten code.
        break;
    case ELoadError::NotFound:
        return QStringLiteral("ファイルが見つかりません。");
    case ELoadError::NotReadable:
        return QStringLiteral("ファイルを読み込めません。");
    case ELoadError::NotAnImage:
        return QStringLiteral("画像ファイルではないか、読み込めない形式です。");
    case ELoadError::TooLarge:
        return QStringLiteral("画像が大きすぎます。");
    case ELoadError::OutOfMemory:
        return QStringLiteral("メモリが足りません。");
    case ELoadError::Damaged:
        return QStringLiteral("壊れている画像ファイルです。");
    }
    return QString();
}

QString SaveErrorText(ESaveError eError)
{
    switch (eError) {
    case ESaveError::None:
        break;
    case ESaveError::NoEncoder:
        return QStringLiteral("この拡張子の形式では保存できません（bmp、jpg、jpeg、png、gif、tiff）。");
    case ESaveError::CannotWrite:
        return QStringLiteral("ファイルに書き込めません。");
    case ESaveError::EncoderFailed:
        return QStringLiteral("画像を書き出せませんでした。");
    case ESaveError::TooLargeForFormat:
        return QStringLiteral("画像がこの形式には大きすぎます。");
    case ESaveError::OutOfMemory:
        return QStringLiteral("メモリが足りません。");
    case ESaveError::NoSpace:
        return QStringLiteral("ディスクの空き容量が足りません。");
    case ESaveError::ReadOnly:
        return QStringLiteral("書き込みが禁止されています。");
    case ESaveError::PermissionDenied:
        return QStringLiteral("このフォルダーに書き込む権限がありません。");
    case ESaveError::ReadOnlyFileSystem:
        return QStringLiteral("読み取り専用のドライブには書き込めません。");
    case ESaveError::NotRegularFile:
        return QStringLiteral("通常のファイルではないため保存できません。");
    }
    return QString();
}

QString OpenFailedMessage(const QString& path, ELoadError eError)
{
    // Only the last part of the path is shown, so "/home/a/b.png" appears as "b.png". The line
    // break is added even when the reason is empty.
    return QStringLiteral("画像を開けませんでした: ") + QFileInfo(path).fileName() + QLatin1Char('\n') +
           LoadErrorText(eError);
}

QString SaveFailedMessage(const QString& path, ESaveError eError)
{
    // Built like the opening message, but with the reason taken from the save errors, whose codes
    // are a separate enum.
    return QStringLiteral("保存できませんでした: ") + QFileInfo(path).fileName() + QLatin1Char('\n') +
           SaveErrorText(eError);
}
