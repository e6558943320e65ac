// The signal cleanup, each case in a child process of its own (the handler
// is installed once per process and ends it): which registered files a
// signal removes, and how the process then ends.
#include "io/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/test_support.h"

namespace {

// Runs body in a child process without core dumps; how the child ended: its
// exit status, or 128 + the signal that ended it.
template <typename Body>
int end_of_child(Body body) {
  pid_t child = fork();
  if (child == 0) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body();
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the child: installs the cleanup and registers the file "temporary" of
// the folder; the exit status 90 when that cannot be done.
void install_and_register(const std::string& folder) {
  install_signal_cleanup();
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) _exit(90);
  hold_ending_signals();
  int fd = openat(folder_fd, "temporary", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int slot = fd >= 0 ? register_temporary_file(folder_fd, "temporary") : -1;
  release_ending_signals();
  if (slot < 0) _exit(90);
}

volatile int stop_at_depth = -1;  // never reached: the recursion runs out of stack

// Recurses with large frames, each used after the call, until the stack
// is exhausted.
int overflow_stack(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == stop_at_depth) return frame[0];
  return overflow_stack(depth + 1) + frame[0];
}

// A stack overflow's SIGSEGV still runs the cleanup, on its own stack, and
// then ends the process by SIGSEGV.
TEST(SignalCleanup, StackOverflowRemovesTheFile) {
  TempDir dir;
  int end = end_of_child([&] {
    install_and_register(dir.path);
    _exit(overflow_stack(0) == 0 ? 91 : 92);
  });
  EXPECT_EQ(end, 128 + SIGSEGV);
  EXPECT_FALSE(file_exists(dir.file("temporary")));
}

// A forked child that a signal ends leaves the files of the process that
// registered them; that process, ended by a signal, removes them.
TEST(SignalCleanup, ChildLeavesParentsFiles) {
  TempDir dir;
  int end = end_of_child([&] {
    install_and_register(dir.path);
    int child_end = end_of_child([] { raise(SIGTERM); });
    if (child_end != 128 + SIGTERM) _exit(93);
    if (access((dir.path + "/temporary").c_str(), F_OK) != 0) _exit(94);
    raise(SIGUSR1);
  });
  EXPECT_EQ(end, 128 + SIGUSR1);
  EXPECT_FALSE(file_exists(dir.file("temporary")));
}

// A signal that comes while other threads, which block every signal, are
// between a hold and its release waits for them: the files they make there
// are registered by then and removed, however many.
TEST(SignalCleanup, WaitsOutOtherThreadsHolds) {
  TempDir dir;
  int end = end_of_child([&] {
    install_signal_cleanup();
    int folder_fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::atomic<int> holding{0};
    std::vector<std::thread> threads;
    static const char* const names[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};
    for (const char* name : names) {
      threads.emplace_back([&holding, folder_fd, name] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        hold_ending_signals();
        ++holding;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int fd = openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || register_temporary_file(folder_fd, name) < 0) _exit(95);
        release_ending_signals();
        // A later hold never returns once the cleanup has begun.
        hold_ending_signals();
        _exit(96);
      });
    }
    while (holding.load() < 8) std::this_thread::yield();
    raise(SIGTERM);
    _exit(97);
  });
  EXPECT_EQ(end, 128 + SIGTERM);
  EXPECT_EQ(list_names(dir.path), std::vector<std::string>{});
}

// A signal that was ignored when the cleanup was installed (as under nohup)
// stays ignored, and the files stay.
TEST(SignalCleanup, IgnoredSignalStaysIgnored) {
  TempDir dir;
  int end = end_of_child([&] {
    signal(SIGHUP, SIG_IGN);
    signal(SIGRTMIN, SIG_IGN);
    install_and_register(dir.path);
    raise(SIGHUP);
    raise(SIGRTMIN);
  });
  EXPECT_EQ(end, 0);
  EXPECT_TRUE(file_exists(dir.file("temporary")));
}

}  // namespace
