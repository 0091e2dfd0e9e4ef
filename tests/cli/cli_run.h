// Runs the built batch tool with a shell command line's arguments and
// gives its exit code, standard output and standard error.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "formats/image_fixture.h"

struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline CliRun RunCli(const ScratchDir& dir, const std::string& arguments) {
  CliRun run;
  const std::string errPath = dir.File("stderr.txt");
  const std::string command = std::string("'") + PELMORA_BUILD_DIR + "/pelmora-cli' " + arguments + " 2>'" + errPath + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes err = ReadBytes(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
}
