#pragma once

#include <string>
#include <vector>

// The commands; args are the tokens after the command's name. Each
// returns the exit status, having printed its one line on failure.
int RunCompose(const std::vector<std::string>& args);
int RunPaint(const std::vector<std::string>& args);
int RunResize(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);

// The usage text of --help.
const char* UsageText();
