// The run's record of its outputs: a file counts as the run's own only while
// the path the run wrote it to still holds it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/run_outputs.h"
#include "tests/test_support.h"

namespace {

FileStamp stamp_of(const std::string& path) { return path_file_stamp(path.c_str()); }

TEST(RunOutputs, OwnWhileTheRecordedPathHoldsIt) {
  TempDir dir;
  write_file(dir.file("a.b5"), "ours");
  RunOutputs outputs;
  record_run_output(outputs, dir.file("a.b5"), stamp_of(dir.file("a.b5")));
  // Reached by its own path or through another name for the same file.
  link(dir.file("a.b5").c_str(), dir.file("hard").c_str());
  symlink("a.b5", dir.file("soft").c_str());
  for (const char* name : {"a.b5", "hard", "soft"}) EXPECT_TRUE(is_run_output(outputs, stamp_of(dir.file(name)))) << name;

  // Another process replaces it: neither its file nor ours (kept by the
  // hard link) is the run's output any more.
  write_file(dir.file("new"), "theirs");
  ASSERT_EQ(std::rename(dir.file("new").c_str(), dir.file("a.b5").c_str()), 0);
  EXPECT_FALSE(is_run_output(outputs, stamp_of(dir.file("a.b5"))));
  EXPECT_FALSE(is_run_output(outputs, stamp_of(dir.file("hard"))));
  unlink(dir.file("a.b5").c_str());
  EXPECT_FALSE(is_run_output(outputs, stamp_of(dir.file("hard"))));
  EXPECT_FALSE(is_run_output(outputs, stamp_of(dir.file("a.b5"))));  // not known
}

// A file that got the identity of a removed output: under another path, or
// under the same path with another modification time.
TEST(RunOutputs, AReusedIdentityIsNotTheRuns) {
  TempDir dir;
  write_file(dir.file("x.b5"), "theirs, with a freed identity");
  write_file(dir.file("y.b5"), "another");
  FileStamp reused = stamp_of(dir.file("x.b5"));
  RunOutputs outputs;
  record_run_output(outputs, dir.file("y.b5"), reused);  // y.b5 held it once
  EXPECT_FALSE(is_run_output(outputs, reused));

  FileStamp earlier = reused;
  earlier.modified_ns -= 1;
  record_run_output(outputs, dir.file("x.b5"), earlier);
  EXPECT_FALSE(is_run_output(outputs, reused));
  record_run_output(outputs, dir.file("x.b5"), reused);
  EXPECT_TRUE(is_run_output(outputs, reused));

  RunOutputs none;
  record_run_output(none, dir.file("missing"), stamp_of(dir.file("missing")));
  EXPECT_TRUE(none.by_identity.empty());
  EXPECT_FALSE(is_run_output(none, reused));
}

}  // namespace
