// The recent-files list against other runs and hostile list files: two
// runs adding at the same moment, a FIFO, a device, a huge line, and a
// list that is written only when it changes.
#include "files/recent_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/resources.h"

namespace fs = std::filesystem;

namespace {

class RecentList : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessary-recent-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    const char* before = std::getenv("XDG_CONFIG_HOME");
    if (before != nullptr) saved_ = before;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    fs::create_directory(folder + "/tessary");
    list = folder + "/tessary/recent";
    RecentRead();  // empty: nothing from another test stays in memory
  }
  void TearDown() override {
    if (saved_.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    RecentRead();
    fs::remove_all(folder);
  }

  std::string Read() const {
    std::ifstream in(list, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::string& text) const { std::ofstream(list, std::ios::binary) << text; }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (int i = 0; i < RecentCount(); ++i) paths.emplace_back(RecentPath(i));
    return paths;
  }

  std::string folder, list;

 private:
  std::string saved_;
};

// A child process that waits at `gate` and then adds `path`, as another
// running copy of the program would.
pid_t AddInChild(const int* gate, const std::string& path) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(gate[1]);
  char go = 0;
  const bool opened = read(gate[0], &go, 1) == 0;  // the parent closes the gate: end of file
  RecentAdd(path.c_str());
  _exit(opened ? 0 : 1);
}

}  // namespace

TEST_F(RecentList, TwoRunsAddingAtOnceKeepBothPaths) {
  constexpr int kRounds = 60;
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string a = "/round" + std::to_string(round) + "/a.txt";
    const std::string b = "/round" + std::to_string(round) + "/b.txt";
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t first = AddInChild(gate, a);
    const pid_t second = AddInChild(gate, b);
    close(gate[0]);
    close(gate[1]);  // both start now
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    RecentRead();
    const std::vector<std::string> paths = Paths();
    const bool both =
        paths.size() >= 2 && ((paths[0] == a && paths[1] == b) || (paths[0] == b && paths[1] == a));
    if (!both) ++lost;
  }
  EXPECT_EQ(lost, 0) << "rounds that lost a path, of " << kRounds;
}

TEST_F(RecentList, AnUnchangedListIsNotWrittenAgain) {
  RecentAdd("/data/one.txt");
  RecentAdd("/data/two.txt");
  struct stat before {};
  ASSERT_EQ(stat(list.c_str(), &before), 0);
  RecentAdd("/data/two.txt");  // already first, as on every watched reload
  struct stat after {};
  ASSERT_EQ(stat(list.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // a write renames a new file in
  EXPECT_EQ(Read(), "/data/two.txt\n/data/one.txt\n");
  RecentAdd("/data/one.txt");
  EXPECT_EQ(Read(), "/data/one.txt\n/data/two.txt\n");
}

// Each list file is read at once, into a list of the good lines it starts
// with; an add puts the new path first and leaves a list that is no
// regular file as it is.
struct HostileList {
  const char* name;
  void (*make)(const std::string& list);
  std::vector<std::string> read;  // the list read from it
  bool rewritten;                 // an add replaces it by a clean list
};
void PrintTo(const HostileList& c, std::ostream* os) { *os << c.name; }

class HostileRecentList : public RecentList, public ::testing::WithParamInterface<HostileList> {};

TEST_P(HostileRecentList, ReadsAtOnceAndKeepsOnlyPaths) {
  GetParam().make(list);
  RecentRead();
  EXPECT_EQ(Paths(), GetParam().read);
  RecentAdd("/new.txt");
  ASSERT_GE(RecentCount(), 1);
  EXPECT_STREQ(RecentPath(0), "/new.txt");
  struct stat info {};
  ASSERT_EQ(lstat(list.c_str(), &info), 0);
  if (GetParam().rewritten) {
    std::string expected = "/new.txt\n";
    for (const std::string& p : GetParam().read) expected += p + "\n";
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(Read(), expected);
  } else {
    EXPECT_FALSE(S_ISREG(info.st_mode));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileRecentList,
    ::testing::Values(
        HostileList{
            "Fifo", [](const std::string& list) { ASSERT_EQ(mkfifo(list.c_str(), 0600), 0); }, {}, false},
        HostileList{"LinkToDevZero",
                    [](const std::string& list) { ASSERT_EQ(symlink("/dev/zero", list.c_str()), 0); },
                    {},
                    false},
        HostileList{"Folder", [](const std::string& list) { fs::create_directory(list); }, {}, false},
        // 50 MB of one line, sparse: read no further than a few kilobytes.
        HostileList{"LineOf50MB",
                    [](const std::string& list) {
                      std::ofstream(list, std::ios::binary) << "/first.txt\n";
                      ASSERT_EQ(truncate(list.c_str(), 50 << 20), 0);
                      std::ofstream(list, std::ios::binary | std::ios::app) << "\n/after.txt\n";
                    },
                    {"/first.txt"},
                    true},
        HostileList{"LinesNoPathCanBe",
                    [](const std::string& list) {
                      std::ofstream(list, std::ios::binary)
                          << "/" << std::string(300, 'a') << "\nrelative.txt\n/tab\there\n/kept.txt\n";
                    },
                    {"/kept.txt"},
                    true}),
    [](const ::testing::TestParamInfo<HostileList>& c) { return std::string(c.param.name); });
