// FileReplacement on its own: a prepared file is invisible until committed,
// an abort or a failure leaves the old file and no temporary file behind,
// and several files are committed all or nothing.
#include "platform/os/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, puts files there with Write, and runs replacements on
// paths inside it. The outcome is then judged from the disk: Read gives what a target's name now
// holds, and Entries shows whether a temporary file is still there. That count works because
// pending files are created in the target's own folder.
class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tessary-replace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so absence has to be checked with
    // fs::exists.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static FileContentWriter Bytes(const std::string& text) {
    // The text is captured by value, so the writer does not depend on how long the caller's string
    // lives.
    return [text](int fd) { return WriteAll(fd, text.data(), text.size()); };
  }
  // Entries of the folder besides the named files: left-over temporaries.
  std::size_t Entries() const {
    // Targets are counted too: with one target on disk, 1 means that no temporary file is left.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++n;
    return n;
  }

  fs::path dir_;
};

TEST_F(FileReplaceTest, APreparedFileAppearsOnlyOnCommit) {
  const std::string target = Path("data.txt");
  Write(target, "old");
  FileReplacement replacement;
  ASSERT_EQ(replacement.Prepare(target.c_str(), Bytes("new")), 0);
  EXPECT_TRUE(replacement.Prepared());
  EXPECT_EQ(Read(target), "old");
  ASSERT_EQ(replacement.Commit(), 0);
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileReplaceTest, AnAbortOrAFailedWriteKeepsTheOldFileAndLeavesNothing) {
  const std::string target = Path("data.txt");
  Write(target, "old");
  {
    FileReplacement dropped;
    ASSERT_EQ(dropped.Prepare(target.c_str(), Bytes("new")), 0);
  }  // aborted as it goes
  // This object is still alive when the entries are counted, so the failed Prepare itself has to
  // remove its temporary file; the destructor would come too late.
  FileReplacement failing;
  EXPECT_EQ(failing.Prepare(target.c_str(), [](int) { return ENOSPC; }), ENOSPC);
  EXPECT_FALSE(failing.Prepared());
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileReplaceTest, AFolderIsRefusedAndAMissingFileIsCreated) {
  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(ReplaceFileContents(Path("folder").c_str(), Bytes("x")), EISDIR);
  EXPECT_EQ(ReplaceFileContents(Path("new.txt").c_str(), Bytes("x")), 0);
  EXPECT_EQ(Read(Path("new.txt")), "x");
}

TEST_F(FileReplaceTest, SeveralFilesAreCommittedAllOrNothing) {
  const std::string a = Path("a.txt"), b = Path("b.txt");
  Write(a, "old a");
  Write(b, "old b");
  FileReplacement first, second;
  ASSERT_EQ(first.Prepare(a.c_str(), Bytes("new a")), 0);
  ASSERT_EQ(second.Prepare(b.c_str(), Bytes("new b")), 0);
  std::size_t failed = 99;
  ASSERT_EQ(CommitReplacements({&first, &second}, failed), 0);
  EXPECT_EQ(Read(a), "new a");
  EXPECT_EQ(Read(b), "new b");
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileReplaceTest, EverySpellingOfOneFileHasOneLocation) {
  fs::create_directory(dir_ / "sub");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "link");
  std::string direct, dotted, linked;
  // x.txt is never created: a location has to be found for a file that does not exist yet.
  ASSERT_EQ(ReplaceFileLocation(Path("sub/x.txt").c_str(), direct), 0);
  ASSERT_EQ(ReplaceFileLocation(Path("sub/../sub/./x.txt").c_str(), dotted), 0);
  ASSERT_EQ(ReplaceFileLocation(Path("link/x.txt").c_str(), linked), 0);
  EXPECT_EQ(direct, dotted);
  EXPECT_EQ(direct, linked);
}

}  // namespace

TEST_F(FileReplaceTest, RemovingThePendingFilesLeavesEveryTargetAsItWas) {
  const std::string a = Path("a.txt"), b = Path("b.txt");
  Write(a, "old a");
  FileReplacement first, second;
  ASSERT_EQ(first.Prepare(a.c_str(), Bytes("new a")), 0);
  // b.txt has no old file, so leaving it as it was means that it must still be absent at the end.
  ASSERT_EQ(second.Prepare(b.c_str(), Bytes("new b")), 0);
  EXPECT_EQ(Entries(), 3u);  // a.txt and two temporary files

  RemovePendingReplacements();  // what a signal's handler does

  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(Read(a), "old a");
  EXPECT_NE(first.Commit(), 0);  // its file has gone: nothing is put in place
  EXPECT_EQ(Read(a), "old a");
  EXPECT_FALSE(fs::exists(b));
}
