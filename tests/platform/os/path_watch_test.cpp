// PathWatch on its own, its descriptor polled and read directly: what a
// change of the file or of the path means, that it follows renamed,
// re-created and re-pointed folders and links, that other names in the
// same folders are no change, and that Stop frees everything.
//
// The kernel queues an inotify event before the call that caused it
// returns, so a Read right after an action sees every event the action
// made: "no change" is shown by an immediate Read, followed by a change
// that must then be seen, and nothing here sleeps.
#include "platform/os/path_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

// Found by the test framework beside PathChange.
void PrintTo(PathChange c, std::ostream* os) {
  *os << (c == PathChange::kNone ? "kNone" : c == PathChange::kChanged ? "kChanged" : "kRearm");
}

namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
void Append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

// Waits for the descriptor to be readable (an event is expected, so the
// bound is only a guard against a hang), then reads it.
PathChange Wait(PathWatch& watch) {
  pollfd ready{watch.Descriptor(), POLLIN, 0};
  if (poll(&ready, 1, 5000) != 1) return PathChange::kNone;
  return watch.Read();
}

// The inotify watches that descriptor fd holds, as the kernel lists them.
std::size_t Watches(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::size_t n = 0;
  for (std::string line; std::getline(info, line);) n += line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
  return n;
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class PathWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessary-watch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
};

// ---------------------------------------------------------------------------
// Changes of the file itself
// ---------------------------------------------------------------------------

struct FileAction {
  const char* name;
  std::function<void(const std::string& file)> act;
  PathChange expected;
};
void PrintTo(const FileAction& a, std::ostream* os) { *os << a.name; }

class FileChange : public PathWatchTest, public ::testing::WithParamInterface<FileAction> {};

TEST_P(FileChange, IsSeenWithWhatItMeans) {
  const std::string file = dir_ + "/data.txt";
  Write(file, "1 1\n");
  PathWatch watch;
  ASSERT_EQ(watch.Watch(file), 0);
  GetParam().act(file);
  EXPECT_EQ(Wait(watch), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    PathWatch, FileChange,
    ::testing::Values(
        FileAction{"Overwritten", [](const std::string& f) { Write(f, "2 2\n"); }, PathChange::kChanged},
        FileAction{"AppendedTo", [](const std::string& f) { Append(f, "2 2\n"); }, PathChange::kChanged},
        FileAction{"MadeReadOnly", [](const std::string& f) { chmod(f.c_str(), 0444); },
                   PathChange::kChanged},
        FileAction{"ReplacedByARename",
                   [](const std::string& f) {
                     Write(f + ".tmp", "3 3\n");
                     fs::rename(f + ".tmp", f);
                   },
                   PathChange::kRearm},
        FileAction{"Deleted", [](const std::string& f) { fs::remove(f); }, PathChange::kRearm}),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Following the path: each row watches a path, changes what it names, and
// expects a re-arm, after which the old file is no concern and the new one
// is watched.
// ---------------------------------------------------------------------------

struct PathMove {
  const char* name;
  std::function<std::string(const std::string& dir)> setUp;  // the path to watch
  std::function<void(const std::string& dir)> change;
  const char* stale;  // the file the path named before, under dir; "" for none
  const char* now;    // the file it names after, under dir
};
void PrintTo(const PathMove& m, std::ostream* os) { *os << m.name; }

class FollowsThePath : public PathWatchTest, public ::testing::WithParamInterface<PathMove> {};

TEST_P(FollowsThePath, AndWatchesWhatItNamesNow) {
  const PathMove& m = GetParam();
  PathWatch watch;
  ASSERT_EQ(watch.Watch(m.setUp(dir_)), 0);
  m.change(dir_);
  EXPECT_EQ(Wait(watch), PathChange::kRearm);
  ASSERT_EQ(watch.Rearm(), 0);
  if (*m.stale != '\0') {
    Write(dir_ + "/" + m.stale, "old\n");
    EXPECT_EQ(watch.Read(), PathChange::kNone);
  }
  Write(dir_ + "/" + m.now, "new\n");
  EXPECT_EQ(Wait(watch), PathChange::kChanged);
}

INSTANTIATE_TEST_SUITE_P(
    PathWatch, FollowsThePath,
    ::testing::Values(PathMove{"AFolderUpThePathRenamedAndMadeAgain",
                               [](const std::string& d) {
                                 fs::create_directories(d + "/run/day");
                                 Write(d + "/run/day/f", "1\n");
                                 return d + "/run/day/f";
                               },
                               [](const std::string& d) {
                                 fs::rename(d + "/run", d + "/run.old");
                                 fs::create_directories(d + "/run/day");
                                 Write(d + "/run/day/f", "2\n");
                               },
                               "run.old/day/f", "run/day/f"},
                      PathMove{"AFileDeletedAndMadeAgain",
                               [](const std::string& d) {
                                 Write(d + "/f", "1\n");
                                 return d + "/f";
                               },
                               [](const std::string& d) {
                                 fs::remove(d + "/f");
                                 Write(d + "/f", "2\n");
                               },
                               "", "f"},
                      PathMove{"AMissingFolderAndFileAppearing",
                               [](const std::string& d) { return d + "/later/f"; },
                               [](const std::string& d) {
                                 fs::create_directory(d + "/later");
                                 Write(d + "/later/f", "1\n");  // in a folder not watched yet
                               },
                               "", "later/f"},
                      PathMove{"ALinkToTheFileRePointed",
                               [](const std::string& d) {
                                 fs::create_directory(d + "/one");
                                 fs::create_directory(d + "/two");
                                 Write(d + "/one/t", "1\n");
                                 Write(d + "/two/t", "2\n");
                                 fs::create_symlink("one/t", d + "/f");
                                 return d + "/f";
                               },
                               [](const std::string& d) {  // as ln -sf does: a new link renamed over the old
                                 fs::create_symlink("two/t", d + "/f.new");
                                 fs::rename(d + "/f.new", d + "/f");
                               },
                               "one/t", "two/t"},
                      PathMove{"AFolderBehindALinkRenamedAndMadeAgain",
                               [](const std::string& d) {
                                 fs::create_directories(d + "/store/run");
                                 Write(d + "/store/run/f", "1\n");
                                 fs::create_directory_symlink("store/run", d + "/current");
                                 return d + "/current/f";
                               },
                               [](const std::string& d) {
                                 fs::rename(d + "/store", d + "/store.old");
                                 fs::create_directories(d + "/store/run");
                                 Write(d + "/store/run/f", "2\n");
                               },
                               "store.old/run/f", "store/run/f"},
                      PathMove{"ALinkToAFolderRePointed",
                               [](const std::string& d) {
                                 fs::create_directory(d + "/run1");
                                 fs::create_directory(d + "/run2");
                                 Write(d + "/run1/f", "1\n");
                                 Write(d + "/run2/f", "2\n");
                                 fs::create_directory_symlink("run1", d + "/current");
                                 return d + "/current/f";
                               },
                               [](const std::string& d) {
                                 fs::create_directory_symlink("run2", d + "/current.new");
                                 fs::rename(d + "/current.new", d + "/current");
                               },
                               "run1/f", "run2/f"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PathWatchTest, AWriteThroughALinkIsAChangeOfTheFile) {
  fs::create_directories(dir_ + "/store/files");
  Write(dir_ + "/store/files/t", "1\n");
  fs::create_directory_symlink("store", dir_ + "/shelf");
  fs::create_symlink("shelf/files/t", dir_ + "/f");
  PathWatch watch;
  ASSERT_EQ(watch.Watch(dir_ + "/f"), 0);
  Append(dir_ + "/store/files/t", "2\n");
  EXPECT_EQ(Wait(watch), PathChange::kChanged);
}

// ---------------------------------------------------------------------------
// Other names
// ---------------------------------------------------------------------------

TEST_F(PathWatchTest, OtherNamesInTheFoldersAlongThePathAreNoChange) {
  fs::create_directories(dir_ + "/a/b");
  const std::string file = dir_ + "/a/b/f";
  Write(file, "1\n");
  Write(dir_ + "/a/b/g", "1\n");
  PathWatch watch;
  ASSERT_EQ(watch.Watch(file), 0);
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"a file beside it written", [&] { Append(dir_ + "/a/b/g", "2\n"); }},
      {"a file beside it made read-only", [&] { chmod((dir_ + "/a/b/g").c_str(), 0444); }},
      {"names that start like it",
       [&] {
         Write(dir_ + "/a/b/ff", "1\n");
         Write(file + ".tmp", "1\n");
       }},
      {"a file beside it renamed and deleted",
       [&] {
         fs::rename(dir_ + "/a/b/ff", dir_ + "/a/b/h");
         fs::remove(dir_ + "/a/b/h");
       }},
      {"a folder beside one on the way made and renamed",
       [&] {
         fs::create_directory(dir_ + "/a/c");
         fs::rename(dir_ + "/a/c", dir_ + "/a/d");
       }},
      {"a file in a folder on the way", [&] { Write(dir_ + "/a/f", "1\n"); }},
      {"the folder holding the file made read-only", [&] { chmod((dir_ + "/a/b").c_str(), 0555); }},
  };
  for (const auto& [what, act] : actions) {
    SCOPED_TRACE(what);
    act();
    EXPECT_EQ(watch.Read(), PathChange::kNone);
  }
  chmod((dir_ + "/a/b").c_str(), 0755);
  Append(file, "2\n");
  EXPECT_EQ(Wait(watch), PathChange::kChanged);
}

// ---------------------------------------------------------------------------
// Watching again, errors, stopping
// ---------------------------------------------------------------------------

TEST_F(PathWatchTest, WatchingAgainKeepsAWaitingChangeAndAnotherPathDropsTheOld) {
  fs::create_directory(dir_ + "/x");
  fs::create_directory(dir_ + "/y");
  Write(dir_ + "/x/f", "1\n");
  Write(dir_ + "/y/f", "1\n");
  PathWatch watch;
  ASSERT_EQ(watch.Watch(dir_ + "/x/f"), 0);
  const std::size_t folders = Watches(watch.Descriptor());
  EXPECT_GE(folders, 3u);  // at least /, the temporary folder and x
  Append(dir_ + "/x/f", "2\n");
  ASSERT_EQ(watch.Rearm(), 0);
  EXPECT_EQ(Wait(watch), PathChange::kChanged);

  ASSERT_EQ(watch.Watch(dir_ + "/y/f"), 0);
  EXPECT_EQ(watch.Path(), dir_ + "/y/f");
  EXPECT_EQ(Watches(watch.Descriptor()), folders);  // y in place of x
  Append(dir_ + "/x/f", "3\n");
  EXPECT_EQ(watch.Read(), PathChange::kNone);
  Append(dir_ + "/y/f", "2\n");
  EXPECT_EQ(Wait(watch), PathChange::kChanged);
}

TEST_F(PathWatchTest, APathThatCannotBeWatchedGivesItsErrno) {
  PathWatch watch;
  EXPECT_EQ(watch.Watch(""), EINVAL);
  EXPECT_EQ(watch.Watch(dir_ + "/"), EINVAL);
  fs::create_directory_symlink("loop", dir_ + "/loop");
  EXPECT_EQ(watch.Watch(dir_ + "/loop/f"), ELOOP);
  // A file where a folder should be waits for the folder, as a missing one.
  Write(dir_ + "/plain", "1\n");
  EXPECT_EQ(watch.Watch(dir_ + "/plain/f"), 0);
  if (geteuid() != 0) {  // the superuser may watch any folder
    fs::create_directory(dir_ + "/closed");
    chmod((dir_ + "/closed").c_str(), 0);
    EXPECT_EQ(watch.Watch(dir_ + "/closed/f"), EACCES);
    chmod((dir_ + "/closed").c_str(), 0755);
  }
}

TEST_F(PathWatchTest, StopFreesEverythingAndTheWatchCanStartAgain) {
  const std::string file = dir_ + "/f";
  Write(file, "1\n");
  const std::size_t before = OpenDescriptors();
  {
    PathWatch dropped;
    ASSERT_EQ(dropped.Watch(file), 0);
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);

  PathWatch watch;
  ASSERT_EQ(watch.Watch(file), 0);
  Append(file, "2\n");
  watch.Stop();
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(watch.Descriptor(), -1);
  EXPECT_EQ(watch.Path(), "");
  EXPECT_EQ(watch.Read(), PathChange::kNone);

  ASSERT_EQ(watch.Watch(file), 0);
  EXPECT_EQ(watch.Read(), PathChange::kNone);  // nothing left from before the stop
  Append(file, "3\n");
  EXPECT_EQ(Wait(watch), PathChange::kChanged);
}

}  // namespace
