/*
 * Builds an icon from a picture and two enlargements; the device pixel ratio makes the 48x48 copy
 * of a 16x16 picture still count as 16x16.
 */
#include "platform/CrispIcon.h"

#include <QPixmap>

QIcon CrispIcon(const QImage& picture)
{
    QIcon icon;
    if (picture.isNull())
        return icon;
    icon.addPixmap(QPixmap::fromImage(picture));
    for (int nScale : {2, 3}) {
        QImage larger = picture.scaled(picture.size() * nScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        larger.setDevicePixelRatio(nScale);
        icon.addPixmap(QPixmap::fromImage(larger));
    }
    return icon;
}
