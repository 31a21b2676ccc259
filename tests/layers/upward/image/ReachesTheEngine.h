// An image file that reaches up into the composition engine, and into Qt.
#include "compose/ColorRange.h"
#include <QImage>
