// Linked into the test programs that run once per block path (see
// tests/CMakeLists.txt): HANSWAP_TEST_BLOCK_PATH names the path, "baseline"
// or "wide", and every test of the run takes it. A path this processor
// does not run skips the run rather than passing on another path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "util/block_path.h"

namespace {

class BlockPathChoice : public testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("HANSWAP_TEST_BLOCK_PATH");
    if (!name) return;  // the path this processor would take
    BlockPath path = std::strcmp(name, "wide") == 0 ? WIDE_BLOCKS : BASELINE_BLOCKS;
    if (!choose_block_path(path)) GTEST_SKIP() << "this processor does not run the " << name << " block path";
  }
};

[[maybe_unused]] testing::Environment* const choice = testing::AddGlobalTestEnvironment(new BlockPathChoice);

}  // namespace
