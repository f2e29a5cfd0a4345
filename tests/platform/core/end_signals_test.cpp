// SIGINT, SIGTERM and SIGHUP in a program without a window: a child process
// with a replacement prepared gets the signal, on its main thread or on
// another one, and must end by it with no temporary file left.
#include "platform/core/end_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/file_replace.h"

namespace fs = std::filesystem;

namespace {

struct SignalCase {
  int sig;
  bool otherThread;  // delivered to a thread that makes no files
};

// In the child: prepares a replacement of `target`, then takes the signal.
[[noreturn]] void PrepareAndTakeSignal(const std::string& target, const SignalCase& c) {
  TsEndOnSignals();
  FileReplacement pending;
  const std::string text = "new";
  if (pending.Prepare(target.c_str(), [&text](int fd) { return WriteAll(fd, text.data(), text.size()); }) !=
      0)
    _exit(3);
  if (c.otherThread) {
    std::thread([sig = c.sig] { pthread_kill(pthread_self(), sig); }).join();
  } else {
    raise(c.sig);
  }
  for (;;) pause();  // a signal passed on arrives here
}

}  // namespace

TEST(EndSignals, RemoveThePendingFilesAndEndByTheSignal) {
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer holds an asynchronous signal back until its thread
  // makes an intercepted call, and a forked child's handler then sometimes
  // never runs, so the child waits for ever. The other builds run this.
  GTEST_SKIP() << "signals are deferred by the thread sanitizer";
#endif
  const SignalCase cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}};
  for (const SignalCase& c : cases) {
    char pattern[] = "/tmp/tessary-signals-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string target = (dir / "data.txt").string();
    std::ofstream(target) << "old";

    const pid_t child = fork();
    if (child == 0) PrepareAndTakeSignal(target, c);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    const std::string what = std::string(strsignal(c.sig)) + (c.otherThread ? " on another thread" : "");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << what << ": status " << status;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u) << what << ": a temporary file is left";
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "old") << what;
    fs::remove_all(dir);
  }
}
