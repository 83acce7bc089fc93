// Running the project's programs from a test as real processes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::test {

// Runs `argv` (argv[0] is the program's path; no shell) with its standard output and error
// both into the file `log`, and waits for it: its exit code, or -1 when it could not start or
// did not exit normally.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& log);
// The same, and `output` gets what it wrote.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& log, std::string& output);

// A loopback port nobody listens on now, for a server the test starts next (or for a request
// that must find nobody). Taken below the kernel's range of ephemeral ports (32768 and up), so
// no outgoing connection of another test can be given it meanwhile; checked by binding it.
// 0 when none was found.
int FreeLoopbackPort();

}  // namespace zarvo::test
