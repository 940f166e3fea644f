#include "app/outcomes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace langswap {

namespace {

// How long the line may wait for room on standard output.
constexpr std::chrono::seconds kOutputWait{3};

// Writes `pieces` to standard output, in one call where it can. Where standard
// output is a pipe, a terminal or a socket, it waits at most kOutputWait for
// room: the file is done by then, and a reader that never comes must not hold
// the run, which keeps its status and loses the line. The pipe or terminal is
// opened anew without waiting, so that the flags of the one that the run was
// given, which others may share, stay as they are.
void writeLine(std::initializer_list<std::string_view> pieces) {
  iovec parts[4];  // at most four pieces
  int count = 0;
  for (const std::string_view piece : pieces) {
    parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
  }
  int fd = STDOUT_FILENO;
  int reopened = -1;
  bool socket = false;
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) == 0) {
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      reopened = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (reopened < 0 && errno == ENXIO) return;  // a pipe that nobody reads
      if (reopened >= 0) fd = reopened;
    }
    socket = S_ISSOCK(info.st_mode);
  }
  const auto deadline = std::chrono::steady_clock::now() + kOutputWait;
  iovec* part = parts;
  while (count > 0) {
    msghdr message{};
    message.msg_iov = part;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t written =
        socket ? sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) : writev(fd, part, count);
    if (written > 0) {
      auto left = static_cast<std::size_t>(written);
      for (; count > 0 && left >= part->iov_len; ++part, --count) left -= part->iov_len;
      if (count > 0) {
        part->iov_base = static_cast<char*>(part->iov_base) + left;
        part->iov_len -= left;
      }
      continue;
    }
    if (written == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;  // closed, or failing: the line is lost
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Whatever poll says, the write is tried again until the deadline.
    pollfd ready{fd, POLLOUT, 0};
    static_cast<void>(poll(&ready, 1, static_cast<int>(left.count())));
  }
  // Opened only for this line, which is written or lost by now.
  if (reopened >= 0) static_cast<void>(close(reopened));
}

}  // namespace

void printLine(const char* line) { writeLine({line, "\n"}); }

int report(const Message& message) {
  printLine(message.line);
  return message.status;
}

int report(const Report& report) {
  const Message message = messageOf(report.outcome);
  if (report.outcome != Outcome::kForeignJournal) return langswap::report(message);
  // The user's name stands in the line; it is text of a fixed format, never a format.
  const std::string_view line = message.line;
  const std::size_t name = line.find("%s");
  writeLine({line.substr(0, name), report.journalOwner, line.substr(name + 2), "\n"});
  return message.status;
}

int reportInvalidTag(const char* tag) {
  writeLine({"Argument \"", tag, "\" is not valid!\n"});
  return kInvalidTagStatus;
}

}  // namespace langswap
