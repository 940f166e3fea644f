// Waiting for something that another program holds.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace langswap {

// Calls `attempt` until it returns true, with pauses of a few milliseconds in
// between, for at most `wait`; at least once.
template <typename Attempt>
void retryFor(std::chrono::milliseconds wait, Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  while (!attempt() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace langswap
