#pragma once

#include <string>

// Exit statuses of quorrel-cli.
constexpr int kExitOk = 0;
constexpr int kExitInput = 1; // a missing or undecodable input, a value outside an image, a failed save
constexpr int kExitUsage = 2; // an unknown command or option, a missing or malformed value

// Prints "quorrel-cli: <message>" as one line on stderr and returns status.
int Fail(int status, const std::string& message);
