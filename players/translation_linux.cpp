#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <sys/stat.h>

#include "players/translation.hpp"

namespace langswap {

namespace {

constexpr const char* kDomain = "langswap";

bool isFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of the running program, from /proc/self/exe; none where it
// cannot be read.
std::string programFolder() {
  std::string path(4096, '\0');
  const ssize_t size = readlink("/proc/self/exe", path.data(), path.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(size));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

void startTranslation() {
  static_cast<void>(std::setlocale(LC_ALL, ""));
  // An install's bin/../share/locale, wherever its prefix; else the build's
  // own locale folder, beside the programs. Where neither is, gettext's own
  // folder, and English where it has no catalogue.
  const std::string folder = programFolder();
  if (!folder.empty()) {
    for (const std::string& catalogues : {folder + "/../share/locale", folder + "/locale"}) {
      if (isFolder(catalogues + "/fr/LC_MESSAGES")) {
        static_cast<void>(bindtextdomain(kDomain, catalogues.c_str()));
        break;
      }
    }
  }
  static_cast<void>(bind_textdomain_codeset(kDomain, "UTF-8"));
}

std::string tr(const char* message) { return dgettext(kDomain, message); }

std::string trPlural(const char* singular, const char* plural, std::uint64_t n) {
  return dngettext(kDomain, singular, plural, static_cast<unsigned long>(n));
}

}  // namespace langswap
