// Linked into the test programs that run once per block width (see
// tests/CMakeLists.txt): HANSWAP_TEST_BLOCK_WIDTH names the width, "16" or
// "32", fixed as the program's width before any test runs. A width this
// processor does not run skips the run rather than passing on the other
// one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "util/block_width.h"

namespace {

class BlockWidthChoice : public testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("HANSWAP_TEST_BLOCK_WIDTH");
    if (!name) return;  // the width this processor would take
    BlockWidth width = std::strcmp(name, "32") == 0 ? BlockWidth::BLOCKS_32 : BlockWidth::BLOCKS_16;
    if (!block_width_runs_here(width)) GTEST_SKIP() << "this processor does not run the " << name << "-byte block loops";
    ASSERT_TRUE(fix_block_width(width)) << "the block width was read before the tests began";
  }
};

[[maybe_unused]] testing::Environment* const choice = testing::AddGlobalTestEnvironment(new BlockWidthChoice);

}  // namespace
