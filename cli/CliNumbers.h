#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decimal 32-bit integers as typed on the command line: an optional sign, then
// digits, nothing else. False on anything malformed or out of range.
bool ParseInt32(const std::string& text, int32_t& value);

// Comma-separated integers ("-10,4"). With count > 0 exactly that many are
// required; with count 0 any number of at least one.
bool ParseInt32List(const std::string& text, size_t count, std::vector<int32_t>& values);
