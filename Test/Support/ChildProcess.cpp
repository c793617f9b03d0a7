/** @file
  Starting the harness's scripts from its host tests.
**/
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Both Spawn forms hand their arguments to SpawnWith, which starts the program, waits for it and
// reduces its wait status to one int. The caller is blocked until the child ends, and -1 stands
// for every outcome that has no exit status.
extern char **environ;

namespace CxlHarness {

namespace {

int
SpawnWith (const std::vector<std::string> &Arguments, const std::string *Output)
{
  if (Arguments.empty ()) {
    return -1;
  }

  std::vector<char *> Argv;
  for (const std::string &A : Arguments) {
    Argv.push_back (const_cast<char *> (A.c_str ()));
  }
  Argv.push_back (nullptr);

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init (&Actions);
  posix_spawn_file_actions_addopen (&Actions, 0, "/dev/null", O_RDONLY, 0);
  if (Output != nullptr) {
    posix_spawn_file_actions_addopen (&Actions, 1, Output->c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error becomes a copy of descriptor 1, so this action must follow the open;
    // otherwise it would copy the parent's standard output.
    posix_spawn_file_actions_adddup2 (&Actions, 1, 2);
  }
  pid_t Child  = 0;
  int   Failed = posix_spawn (&Child, Argv[0], &Actions, nullptr, Argv.data (), environ);
  posix_spawn_file_actions_destroy (&Actions);
  if (Failed != 0) {
    std::cerr << "cannot start " << Arguments[0] << ": " << std::strerror (Failed) << "\n";
    return -1;
  }

  int Raw = 0;
  while (waitpid (Child, &Raw, 0) < 0) {
    // A signal handled by this process can interrupt the wait; only then is it repeated.
    if (errno != EINTR) {
      return -1;
    }
  }

  return WIFEXITED (Raw) ? WEXITSTATUS (Raw) : -1;
}

}  // namespace

int
Spawn (const std::vector<std::string> &Arguments)
{
  return SpawnWith (Arguments, nullptr);
}

int
Spawn (const std::vector<std::string> &Arguments, const std::string &Output)
{
  return SpawnWith (Arguments, &Output);
}

}  // namespace CxlHarness
