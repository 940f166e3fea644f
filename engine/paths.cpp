#include "engine/paths.hpp"

namespace langswap {

namespace {

constexpr std::size_t kMaxPath = 260;  // Windows' MAX_PATH, the terminator included
constexpr std::wstring_view kVerbatim = LR"(\\?\)";
constexpr std::wstring_view kDevice = LR"(\\.\)";
constexpr std::wstring_view kShare = LR"(\\)";

}  // namespace

std::wstring longPathForm(std::wstring_view full) {
  if (full.size() < kMaxPath || full.starts_with(kVerbatim)) return std::wstring(full);
  if (full.starts_with(kDevice)) return std::wstring(kVerbatim) + std::wstring(full.substr(kDevice.size()));
  if (full.starts_with(kShare)) return LR"(\\?\UNC\)" + std::wstring(full.substr(kShare.size()));
  return std::wstring(kVerbatim) + std::wstring(full);
}

}  // namespace langswap
