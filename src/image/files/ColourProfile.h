#pragma once

#include <string>

// ICC colour profiles, through LittleCMS 2.

// The profile's description (its 'desc' tag, in English where it has
// several), or empty when the bytes are no profile LittleCMS can open.
std::string ProfileDescription(const std::string& icc);
