#pragma once

#include "files/TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// What a run of quorrel-cli ended with and printed.
struct CRun {
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

// Runs quorrel-cli in folder (names in args are relative to it), its standard
// output and error caught in files of capture. With a prefix (a program and its
// arguments, found on the PATH) the tool runs under it: setpriv, unshare. The
// standard input is the file stdinPath, or /dev/null.
inline CRun RunCli(const std::filesystem::path& folder, const std::filesystem::path& capture,
                   const std::vector<std::string>& args, const std::vector<std::string>& prefix = {},
                   const std::string& stdinPath = {})
{
    std::vector<std::string> all = prefix;
    all.push_back(QUORREL_CLI_PATH);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = (capture / "stdout").string();
    const std::string errPath = (capture / "stderr").string();
    const std::string inPath = stdinPath.empty() ? std::string("/dev/null") : stdinPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    CRun run;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.strOut = ReadFileBytes(outPath);
    run.strErr = ReadFileBytes(errPath);
    return run;
}
