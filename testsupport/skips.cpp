#include "testsupport/skips.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace langswap::test {

namespace {

class SkipNotes : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult& result = *info.result();
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    std::string line = "ran " + name;
    if (result.Skipped()) {
      std::string reason;
      for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        // Its first line: a scoped trace adds lines of its own.
        if (part.skipped()) reason = std::string(part.message()).substr(0, std::string(part.message()).find('\n'));
      }
      notes_.push_back(name + ": " + reason);
      line = "skipped " + notes_.back();
    }
    // One line at a time, appended: the tests that CTest runs at once write
    // to the same file.
    if (const char* path = std::getenv("LANGSWAP_SKIPS"); path != nullptr && *path != '\0') {
      if (std::FILE* file = std::fopen(path, "ab")) {  // lines end in LF on every system
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
      }
    }
  }

  void OnTestProgramEnd(const testing::UnitTest&) override {
    for (const std::string& note : notes_) std::printf("[ SKIPPED  ] %s\n", note.c_str());
  }

 private:
  std::vector<std::string> notes_;
};

}  // namespace

void noteSkips() { testing::UnitTest::GetInstance()->listeners().Append(new SkipNotes); }

}  // namespace langswap::test
