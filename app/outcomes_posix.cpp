#include "app/outcomes.hpp"

namespace langswap {

int reportInvalidTag(const char* tag) {
  std::printf("Argument \"%s\" is not valid!\n", tag);
  return kInvalidTagStatus;
}

}  // namespace langswap
