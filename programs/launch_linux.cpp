#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "programs/launch.hpp"

namespace langswap {

void notifyPlayer(std::string_view title, std::string_view text) {
  // notify-send, in a grandchild of this process, which the system takes
  // over: nothing waits for it, and the game started next inherits no
  // child of ours.
  const std::string heading(title);
  const std::string body(text);
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    if (fork() == 0) {
      const char* const argv[] = {"notify-send", "--app-name=langswap", heading.c_str(), body.c_str(), nullptr};
      execvp(argv[0], const_cast<char* const*>(argv));
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

Start startGame(const std::vector<Path>& command) {
  std::vector<char*> argv;
  for (const Path& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  return {false, 127, std::strerror(errno)};
}

}  // namespace langswap
