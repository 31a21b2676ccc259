#pragma once

#include <QString>

#include <string>

// File paths are bytes on Linux, not always UTF-8 (a name written under a
// Latin-1 locale). These carry them through a QString and back unchanged:
// UTF-8 is decoded as usual, and each byte that is no part of valid UTF-8
// becomes the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), which no valid
// name holds; PathBytes gives the bytes back exactly.
QString PathFromBytes(const std::string& bytes);
std::string PathBytes(const QString& path);
