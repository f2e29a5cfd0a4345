// The program beside the rest of the desktop, in-process on the offscreen
// platform: the file named on the command line, Reload, Watch File, the
// recent files, Export Picture and drops, each through the commands and
// messages the real window sends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "data/messages.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/recent_files.h"
#include "platform/core/clipboard.h"
#include "platform/core/dialog.h"
#include "platform/core/drop.h"
#include "platform/core/file_dialog.h"
#include "platform/core/main_loop.h"
#include "platform/core/menu.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "resources/resources.h"
#include "tools/tool_runs.h"

namespace fs = std::filesystem;

namespace {

// Records boxes and answers them (No to a question, unless told Yes);
// file dialogs take the paths in `choices`, then Cancel.
class Host : public DialogHost {
 public:
  // The box is recorded before whileOpen runs, so code running inside it already finds the box in
  // `boxes`. Tests compare the recorded form "title: text".
  ULONG MessageBox(HWND, PCSZ title, PCSZ text, ULONG style) override {
    boxes.push_back(std::string(title) + ": " + text);
    // Called before the answer is returned, so the program is still inside its message box call,
    // as it would be with a real box on the screen.
    if (whileOpen) whileOpen();
    // The mask takes the button type out of the style, so icon bits do not matter: MB_YESNO |
    // MB_ICONHAND is still a question. Any other type is answered with OK.
    if ((style & MB_TYPEMASK) == MB_YESNO) return yes ? MBID_YES : MBID_NO;
    return MBID_OK;
  }
  // The proposal has to be saved first, because the chosen path is written into the same
  // szFullFile buffer.
  void FileDialog(HWND, FILEDLG* dlg) override {
    titles.push_back(dlg->pszTitle);
    proposals.push_back(dlg->szFullFile);
    // Cancel is the result set in advance; an empty queue returns with it and leaves the proposal
    // untouched.
    dlg->lReturn = DID_CANCEL;
    if (choices.empty()) return;
    std::snprintf(dlg->szFullFile, sizeof dlg->szFullFile, "%s", choices.front().c_str());
    choices.pop_front();
    dlg->lReturn = DID_OK;
  }
  // Filled in the order of the calls, and kept over several Run calls of one test, so a test that
  // runs the program twice clears what it wants to count anew.
  std::vector<std::string> boxes, titles, proposals;
  std::deque<std::string> choices;
  bool yes = false;
  std::function<void()> whileOpen;  // runs while a box is open
};

// Reads the frame's title, which the tests use as the visible state of loading: "Tessary" at
// first, then the path of the loaded file, with a note in parentheses when a reload or a watch
// failed.
std::string Title() {
  char text[600] = {};
  WinQueryWindowText(App.FrameWindow, sizeof text, text);
  return text;
}

// Sent, not posted: the command has been handled when this returns, so a test can look at the
// state on its next line. Work the command leaves to a worker or a timer still needs Until.
void Command(USHORT id) {
  WinSendMsg(App.ClientWindow, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_MENU, 0));
}

// Truncates the existing file and writes into it, so the file keeps its identity; tests that want
// a replaced file write another name and rename it. The stream closes on return, so the text is
// out before the caller goes on.
void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of throwing.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with `host`, a private configuration folder and
// `startup` as the command line's file; `during` runs from the message
// loop once start-up is done, and the program is closed after it.
class Desktop : public ::testing::Test {
 protected:
  // mkdtemp writes the unique letters over the X's in the string itself, which is why it gets
  // pattern.data(). With XDG_CONFIG_HOME inside the folder, the list of recent files is kept apart
  // from the user's own and from that of other tests.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessary-desktop-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    previous_ = SetDialogHost(&host);
  }
  // The dialog host is put back while `host` still exists, since the layer would otherwise keep
  // using a destroyed member. StartupFile is global and would make the next test load a file.
  void TearDown() override {
    SetDialogHost(previous_);
    StartupFile.clear();
    fs::remove_all(folder);
  }

  // Resets the shared data, queues `during` and enters the program, returning when Exit has ended
  // its loop. The windows are gone by then, so tests copy titles and menu states into locals
  // inside `during` and check them afterwards. The reset also lets one test call Run twice, each
  // time from the default data.
  int Run(std::function<void()> during) {
    ResetSharedState();
    PostToMainThread([during = std::move(during)] {
      // Posting a second time from within the loop puts `during` behind whatever start-up had
      // queued up to that moment.
      PostToMainThread([during] {
        during();
        Command(IDM_EXIT);
      });
    });
    return TessaryMain();
  }

  // Runs the loop until `done`, at most 5 s; whether it became true.
  static bool Until(const std::function<bool()>& done) { return RunNestedLoop(done, 5000); }

  std::string folder;
  Host host;

 private:
  // Stays null if the folder could not be made, as SetUp then stops before the host is replaced.
  DialogHost* previous_ = nullptr;
};

}  // namespace

// ===========================================================================
// The command line's file and Reload
// ===========================================================================
TEST_F(Desktop, StartupFileLoadsAsOpenOnceTheWindowIsShown) {
  // The four lines hold three different x. The two at x = 1 become one row with y = (10 + 30) / 2
  // = 20, and sorting puts it first, so there are 3 rows from 4 points. DataTable is indexed by
  // column, then row: [1][0] is the first y.
  const std::string path = folder + "/start.txt";
  Write(path, "3 30\n1 10\n2 20\n1 30\n");
  StartupFile = path;
  std::string title;
  int rows = 0, points = 0;
  double firstY = 0;
  std::vector<std::string> proposals;
  Run([&] {
    // The load comes after the window is shown, so the test waits for it. The three rows of the
    // file are told from the default data by their number.
    Until([] { return RowCount != kDefaultRows; });
    title = Title();
    rows = RowCount;
    points = PointCount;
    firstY = DataTable[1][0];
    host.choices.clear();
    Command(IDM_OPEN);  // cancelled: only the proposal is looked at
  });
  EXPECT_EQ(title, path);
  EXPECT_EQ(rows, 3);     // sorted and merged
  EXPECT_EQ(points, 4);   // the rows read
  EXPECT_EQ(firstY, 20);  // the mean of x = 1
  EXPECT_TRUE(host.boxes.empty());
  ASSERT_EQ(host.proposals.size(), 1u);
  EXPECT_EQ(host.proposals[0], folder + "/*");
}

// The box is the sign that the load was tried. The title and the row count then show that the
// refusal changed nothing.
TEST_F(Desktop, StartupFileThatIsMissingShowsOpensBoxAndKeepsTheDefaultData) {
  StartupFile = folder + "/missing.txt";
  std::string title;
  Run([&] {
    Until([&] { return !host.boxes.empty(); });
    title = Title();
  });
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "Error: Unable to open selected file. The file does not exist.");
  EXPECT_EQ(title, "Tessary");
  EXPECT_EQ(RowCount, kDefaultRows);
}

TEST_F(Desktop, StartupFileWithAPathTooLongGetsTheReadersMessage) {
  // The name alone has 266 characters, over the limit of 259 that the message gives, so the result
  // does not depend on the length of the temporary folder's path.
  StartupFile = folder + "/" + std::string(266, 'a');
  Run([&] { Until([&] { return !host.boxes.empty(); }); });
  EXPECT_EQ(host.boxes, std::vector<std::string>{
                            "Error: Unable to open selected file. The path is longer than 259 characters."});
}

TEST_F(Desktop, ReloadReadsTheLastLoadedPathAgainAndDoesNothingBeforeALoad) {
  const std::string path = folder + "/data.txt";
  Write(path, "1 1\n2 2\n");
  int rowsBefore = 0, rowsAfter = 0, rowsAfterBadReload = 0;
  // Starts at a value the test does not expect, so the check fails if `during` is never run. Other
  // locals of these tests start the same way.
  std::size_t boxesBefore = 1;
  Run([&] {
    Command(IDM_RELOAD);  // nothing loaded yet
    boxesBefore = host.boxes.size();
    rowsBefore = RowCount;
    LoadPathAsOpen(path.c_str());
    Write(path, "1 1\n2 2\n3 3\n");
    Command(IDM_RELOAD);
    rowsAfter = RowCount;
    fs::remove(path);
    // The file is gone, so this reload must give the one box of the test and keep the 3 rows of
    // the reload before.
    Command(IDM_RELOAD);  // refused as Open refuses it, with its box
    rowsAfterBadReload = RowCount;
  });
  EXPECT_EQ(boxesBefore, 0u);
  EXPECT_EQ(rowsBefore, kDefaultRows);
  EXPECT_EQ(rowsAfter, 3);
  EXPECT_EQ(rowsAfterBadReload, 3);
  EXPECT_EQ(host.boxes,
            std::vector<std::string>{"Error: Unable to open selected file. The file does not exist."});
}

// A file read on all cores goes on in the background once the load wait
// has passed: Esc cancels it and leaves the data as they were, and a load
// left to run is committed when its worker is done.
TEST_F(Desktop, ALongLoadGoesOnInTheBackgroundAndEscCancelsIt) {
  const std::string path = folder + "/long.txt";
  std::string text;
  for (int r = 0; r < 150000; ++r) text += std::to_string(r) + " 1.5 2.5\n";
  Write(path, text);
  bool runningAfterStart = false, runningAfterEsc = true, committed = false;
  int rowsAfterEsc = 0;
  std::string titleAfterEsc, title;
  // With a wait of -1 the call is expected to come back while the worker still runs, whatever the
  // speed of the machine. The setting outlives Run, so it is put back to 300 below.
  SetLoadWait(-1);
  Run([&] {
    LoadPathAsOpen(path.c_str());
    runningAfterStart = BackgroundLoadRunning();
    const USHORT esc = VK_ESC;
    // WM_CHAR carries the flags in the low word of the first parameter and the virtual key in the
    // high word of the second, so KC_VIRTUALKEY and VK_ESC stand in different parameters.
    WinSendMsg(App.ClientWindow, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 0), MPFROM2SHORT(0, esc));
    runningAfterEsc = BackgroundLoadRunning();
    rowsAfterEsc = RowCount;
    titleAfterEsc = Title();
    // The condition is never true, so this simply handles messages for 100 ms and gives a late
    // completion message of the cancelled load the chance to arrive before the second load starts.
    RunNestedLoop([] { return false; }, 100);  // its UM_LOADDONE, if posted, changes nothing
    LoadPathAsOpen(path.c_str());
    committed = Until([] { return RowCount == 150000; });
    title = Title();
  });
  SetLoadWait(300);
  EXPECT_TRUE(runningAfterStart);
  EXPECT_FALSE(runningAfterEsc);
  EXPECT_EQ(rowsAfterEsc, kDefaultRows);
  EXPECT_NE(titleAfterEsc, path);
  EXPECT_TRUE(committed);
  EXPECT_EQ(title, path);
  EXPECT_TRUE(host.boxes.empty());
}

// Goes through three ways a background job ends: cancelled from the dialog, completed, and dropped
// because its input was replaced. The order matters, as the inverse transform needs the finished
// FFT and the last load must come while that inverse is running.
TEST_F(Desktop, ALongToolGoesOnInTheBackgroundAndEscInTheToolsDialogCancelsItOrALoad) {
  const std::string longPath = folder + "/long.txt", shortPath = folder + "/short.txt";
  std::string text;
  for (int r = 0; r < 150000; ++r) text += std::to_string(r) + " " + std::to_string(r % 97) + "\n";
  Write(longPath, text);
  Write(shortPath, "1 1\n2 4\n3 9\n");
  // Sends to the Tools dialog itself, so its buttons and Esc are tested by the dialog's own
  // handling, not by that of the client window.
  auto press = [](USHORT id) { WinSendMsg(App.ToolsDialog, WM_COMMAND, MPFROMLONG(id), nullptr); };
  auto status = [] {
    char bar[200] = {};
    WinQueryWindowText(WinWindowFromID(App.FrameWindow, FID_STATUSBAR), sizeof bar, bar);
    return std::string(bar);
  };
  bool loadingAfterEsc = true, runningAfterPress = false, runningAfterEsc = true, transformed = false,
       dropped = false;
  int transformedAfterEsc = -1, rowsAfterEsc = 0, rowsAfterLoad = 0;
  std::string statusRunning, statusCancelled, statusDropped;
  LONG highBound = 0;
  SetToolWait(-1);
  Run([&] {
    SetLoadWait(-1);
    LoadPathAsOpen(longPath.c_str());
    press(DID_CANCEL);
    loadingAfterEsc = BackgroundLoadRunning();
    // The next loads are wanted as data, not as background jobs to cancel, so the usual wait is
    // set again. The tool wait stays at -1 until after Run.
    SetLoadWait(300);
    LoadPathAsOpen(longPath.c_str());
    Until([] { return RowCount == 150000; });
    press(IDD_FFT);
    runningAfterPress = ToolRunning();
    // Has to be read before the cancel, which replaces the text in the status bar.
    statusRunning = status();
    press(DID_CANCEL);  // what Esc in the dialog sends
    runningAfterEsc = ToolRunning();
    transformedAfterEsc = Transformed;
    rowsAfterEsc = RowCount;
    statusCancelled = status();
    RunNestedLoop([] { return false; }, 100);  // its UM_TOOLDONE, if posted, changes nothing

    press(IDD_FFT);
    // Waits on the flag that the finished transform sets; after the cancelled run above it was
    // still 0.
    transformed = Until([] { return Transformed == 1; });
    // The 150000 rows do not fit in 2^17 = 131072 points, so the transform is expected to use 2^18
    // = 262144. The Hi Freq field then shows half of that, 131072.
    WinSendDlgItemMsg(App.ToolsDialog, IDD_HIFREQ, SPBM_QUERYVALUE, MPFROMP(&highBound), nullptr);

    press(IDD_IFFT);
    LoadPathAsOpen(shortPath.c_str());  // replaces the data the inverse transform read
    // The load does not wait for the inverse transform, so the loop runs until the worker has
    // reported. The 3 rows of the short file must still be there afterwards: a result computed
    // from the old data is not written over the new.
    dropped = Until([] { return !ToolRunning(); });
    rowsAfterLoad = RowCount;
    statusDropped = status();
  });
  SetToolWait(300);
  EXPECT_FALSE(loadingAfterEsc);
  EXPECT_TRUE(runningAfterPress);
  EXPECT_EQ(statusRunning, "Running FFT... (Esc cancels)");
  EXPECT_FALSE(runningAfterEsc);
  EXPECT_EQ(transformedAfterEsc, 0);
  EXPECT_EQ(rowsAfterEsc, 150000);
  EXPECT_EQ(statusCancelled, "FFT cancelled: the data are as they were.");
  EXPECT_TRUE(transformed);
  EXPECT_EQ(highBound, 131072);  // n / 2 of the 262144 points
  EXPECT_TRUE(dropped);
  EXPECT_EQ(rowsAfterLoad, 3);
  EXPECT_EQ(statusDropped, "IFFT was not applied: the data changed while it ran.");
  EXPECT_TRUE(host.boxes.empty());
}

// The change is made while a box is open. A watch that reloaded at once would swap the data under
// the code waiting for the box's answer, so x must stay 1 until the box has closed and become 5
// after it.
TEST_F(Desktop, AWatchedChangeWaitsUntilTheOpenBoxHasClosed) {
  const std::string path = folder + "/live.txt";
  Write(path, "1 1\n");
  double during = 0;
  bool after = false;
  Run([&] {
    LoadPathAsOpen(path.c_str());
    Command(IDM_WATCH);
    host.whileOpen = [&] {
      Write(path, "5 5\n");
      RunNestedLoop([] { return false; }, 600);  // the box's own loop, long past the coalescing
      during = DataTable[0][0];
    };
    WinMessageBox(HWND_DESKTOP, App.ClientWindow, "text", "Caution", 0, MB_YESNO | MB_ICONHAND);
    // The function writes the file again whenever a box opens, so it is taken away before the
    // wait.
    host.whileOpen = nullptr;
    after = Until([] { return DataTable[0][0] == 5; });
  });
  EXPECT_EQ(during, 1);
  EXPECT_TRUE(after);
}

// ===========================================================================
// Recent files
// ===========================================================================
TEST_F(Desktop, RecentFilesKeepTheLastEightGoodLoadsNewestFirstAcrossRuns) {
  // Ten loads leave f9 down to f2 in the list of eight. Loading f5 again moves it to the front: 5,
  // 9, 8, 7, 6, 4, 3, 2. Positions in the submenu count from 0 but labels from 1, so position 7 is
  // "~8" with f2.
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i) {
    paths.push_back(folder + "/f" + std::to_string(i) + ".txt");
    Write(paths.back(), std::to_string(i) + " 1\n");
  }
  ULONG count = 0;
  char first[600] = {}, last[600] = {};
  Run([&] {
    for (const std::string& p : paths) LoadPathAsOpen(p.c_str());
    LoadPathAsOpen(paths[5].c_str());                   // moves to the front, once
    LoadPathAsOpen((folder + "/missing.txt").c_str());  // a failed load is not listed
    count = TsQuerySubmenuCount(App.FrameWindow, IDM_RECENT);
    TsQuerySubmenuItemText(App.FrameWindow, IDM_RECENT, 0, sizeof first, first);
    TsQuerySubmenuItemText(App.FrameWindow, IDM_RECENT, 7, sizeof last, last);
  });
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(std::string(first), "~1 " + paths[5]);
  EXPECT_EQ(std::string(last), "~8 " + paths[2]);
  // The list on disk has one path per line, newest first, which is how the order reaches the next
  // run.
  EXPECT_EQ(Read(folder + "/config/tessary/recent"), paths[5] + "\n" + paths[9] + "\n" + paths[8] + "\n" +
                                                         paths[7] + "\n" + paths[6] + "\n" + paths[4] + "\n" +
                                                         paths[3] + "\n" + paths[2] + "\n");

  // The next run shows the list; a listed file that has gone is refused as
  // Open refuses it and stays listed; choosing another loads it.
  fs::remove(paths[9]);
  std::string title;
  int rows = 0;
  double x = 0;
  // The first run left the box of missing.txt here, and the checks below count only those of the
  // second run.
  host.boxes.clear();
  // At the start the list is 5, 9, 8 and so on. The refused f9 does not move; f8 loads and goes to
  // the front, which pushes f5 to position 1 with the label "~2". The file f8 holds "8 1", so x is
  // 8.
  Run([&] {
    count = TsQuerySubmenuCount(App.FrameWindow, IDM_RECENT);
    Command(IDM_RECENT_FIRST + 1);  // f9, gone
    Command(IDM_RECENT_FIRST + 2);  // f8
    title = Title();
    rows = RowCount;
    x = DataTable[0][0];
    TsQuerySubmenuItemText(App.FrameWindow, IDM_RECENT, 1, sizeof first, first);
  });
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(host.boxes,
            std::vector<std::string>{"Error: Unable to open selected file. The file does not exist."});
  EXPECT_EQ(title, paths[8]);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(std::string(first), "~2 " + paths[5]);
  EXPECT_EQ(Read(folder + "/config/tessary/recent").substr(0, paths[8].size() + 1), paths[8] + "\n");
}

// ===========================================================================
// Watch File
// ===========================================================================
TEST_F(Desktop, WatchFollowsWritesRenamesAndAppendsAndShowsAFailedReadInTheTitle) {
  const std::string path = folder + "/live.txt";
  Write(path, "1 1\n");
  bool checkedOn = false, checkedOff = true;
  bool appended = false, replaced = false, failedShown = false, recovered = false, followedOther = false;
  bool inLineage = false;  // the lines appended, not the file read again: the drawing index is extended
  std::string failedTitle, otherPath = folder + "/other.txt";
  Write(otherPath, "1 1\n");
  Run([&] {
    LoadPathAsOpen(path.c_str());
    Command(IDM_WATCH);
    checkedOn = WinIsMenuItemChecked(App.FrameWindow, IDM_WATCH) != FALSE;

    // Appended to line by line, the file is followed to its last line.
    const std::uint64_t lineage = DataTable.Lineage();
    {
      // Nineteen separate writes, one for each line from 2 to 20, so the watch may wake up in the
      // middle. The final count of 20 shows that no line was lost or taken twice.
      std::ofstream out(path, std::ios::app);
      for (int i = 2; i <= 20; ++i) out << i << " " << i << "\n" << std::flush;
    }
    appended = Until([] { return RowCount == 20; });
    inLineage = DataTable.Lineage() == lineage;

    // Replaced by a rename, as editors save.
    Write(folder + "/live.tmp", "5 5\n6 6\n");
    // The path now names a different file, and a watch tied to the old one would hear nothing
    // more. The row count and the first x are both checked, so the data are known to be the new
    // ones.
    fs::rename(folder + "/live.tmp", path);
    replaced = Until([] { return RowCount == 2 && DataTable[0][0] == 5; });

    // A read that fails shows no box, only the title, until a good read.
    Write(path, "1 2 3 4 5 6 7 8 9 10 11\n");
    // Eleven values are one more than the ten a line may have. The title is the only sign here,
    // since a watched reload must not open a box.
    failedShown = Until([&] { return Title() != path; });
    failedTitle = Title();
    Write(path, "7 7\n");
    // The title must lose its note and the data must change; waiting for both avoids reading the
    // state between two steps.
    recovered = Until([&] { return Title() == path && DataTable[0][0] == 7; });

    // Opening another file watches that one.
    LoadPathAsOpen(otherPath.c_str());
    Write(otherPath, "9 9\n8 8\n");
    // The rows are written as 9, 8 and sorted on loading, so the first x is 8.
    followedOther = Until([] { return RowCount == 2 && DataTable[0][0] == 8; });

    // The same command switches the watch off again and unticks the item.
    Command(IDM_WATCH);
    checkedOff = WinIsMenuItemChecked(App.FrameWindow, IDM_WATCH) != FALSE;
  });
  EXPECT_TRUE(checkedOn);
  EXPECT_TRUE(appended);
  EXPECT_TRUE(inLineage);
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(failedShown);
  EXPECT_EQ(failedTitle,
            path + " (not reloaded: line 1: more than 10 values on one line (x and at most nine series))");
  EXPECT_TRUE(recovered);
  EXPECT_TRUE(followedOther);
  EXPECT_FALSE(checkedOff);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(WatchingFile());  // the end of the program ends the watch
}

// Watch File follows the path: each row loads a path, watches it, changes
// what the path names and expects the new data shown.
struct PathChange {
  const char* name;
  // Runs before the program starts and makes the files; the path it returns is loaded, watched and
  // later replaced.
  std::function<std::string(const std::string& folder)> setUp;  // the path to load
  std::function<void(const std::string& folder)> change;
  double x;  // the first x the new data show
};
// Found by GoogleTest through its name, so a failing row is reported by name and not as the bytes
// of the struct.
void PrintTo(const PathChange& c, std::ostream* os) { *os << c.name; }

class WatchPath : public Desktop, public ::testing::WithParamInterface<PathChange> {};

// The row's own change proves that the watch notices it. The second change, through the same path,
// proves that the watch was then set on the new file or folder, since one left on the old would
// miss it.
TEST_P(WatchPath, ShowsWhatThePathNamesNow) {
  const std::string path = GetParam().setUp(folder);
  bool followed = false, again = false;
  Run([&] {
    LoadPathAsOpen(path.c_str());
    Command(IDM_WATCH);
    GetParam().change(folder);
    const double x = GetParam().x;
    followed = Until([x] { return DataTable[0][0] == x; });
    // Still followed after it: the watch was set on what the path names now.
    Write(folder + "/again.tmp", "77 1\n");
    // Where the path is itself a link, the rename replaces the link with a plain file and leaves
    // the link's old target alone. Where only a folder above is a link, it is followed, and the
    // file in the folder it now points to is replaced.
    fs::rename(folder + "/again.tmp", path);
    again = Until([] { return DataTable[0][0] == 77; });
  });
  EXPECT_TRUE(followed);
  EXPECT_TRUE(again);
  EXPECT_TRUE(host.boxes.empty());
}

// Removing a name that does not exist is no error, so this also makes a first link. A relative
// target is resolved from the folder the link is in, not from the working directory: "run1" beside
// `current` means folder/run1.
void Link(const std::string& target, const std::string& link) {
  fs::remove(link);
  fs::create_symlink(target, link);
}

// As ln -sfn does it: a new link renamed over the old one.
void Repoint(const std::string& target, const std::string& link) {
  fs::create_symlink(target, link + ".new");
  // The rename puts the new link in place in one step, so the watched name is never missing in
  // between. It acts on the link itself, not on what the link points to.
  fs::rename(link + ".new", link);
}

// Each row changes a different part of what the path goes through: a folder, a link to a folder,
// the target of a link, or the link itself. The x values differ from the 1 loaded first, so old
// data cannot satisfy the wait. The names become part of the test names and must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Desktop, WatchPath,
    ::testing::Values(PathChange{"FolderRenamedAndMadeAgain",
                                 [](const std::string& f) {
                                   fs::create_directory(f + "/d");
                                   Write(f + "/d/data.txt", "1 1\n");
                                   return f + "/d/data.txt";
                                 },
                                 [](const std::string& f) {
                                   // The old folder lives on as d.old with its file unchanged, so
                                   // a watch held on that folder sees none of the writes in the
                                   // new one.
                                   fs::rename(f + "/d", f + "/d.old");
                                   fs::create_directory(f + "/d");
                                   Write(f + "/d/data.txt", "2 2\n");
                                 },
                                 2},
                      PathChange{"FolderLinkRepointed",
                                 [](const std::string& f) {
                                   // Both files exist before the watch is set and neither is
                                   // written by the change; the one event is that `current` points
                                   // elsewhere.
                                   fs::create_directory(f + "/run1");
                                   fs::create_directory(f + "/run2");
                                   Write(f + "/run1/data.txt", "1 1\n");
                                   Write(f + "/run2/data.txt", "3 3\n");
                                   Link("run1", f + "/current");
                                   return f + "/current/data.txt";
                                 },
                                 [](const std::string& f) { Repoint("run2", f + "/current"); }, 3},
                      PathChange{"LinkedFileItsTargetReplaced",
                                 [](const std::string& f) {
                                   // The target lies in another folder than its link, so its
                                   // replacement leaves the folder of link.txt without any event.
                                   fs::create_directory(f + "/real");
                                   Write(f + "/real/data.txt", "1 1\n");
                                   Link(f + "/real/data.txt", f + "/link.txt");
                                   return f + "/link.txt";
                                 },
                                 [](const std::string& f) {
                                   Write(f + "/real/new.tmp", "4 4\n");
                                   fs::rename(f + "/real/new.tmp", f + "/real/data.txt");
                                 },
                                 4},
                      PathChange{"LinkedFileItsTargetWrittenInPlace",
                                 [](const std::string& f) {
                                   // The link is relative this time and the target keeps its
                                   // identity; only its contents change.
                                   fs::create_directory(f + "/real");
                                   Write(f + "/real/data.txt", "1 1\n");
                                   Link("real/data.txt", f + "/link.txt");
                                   return f + "/link.txt";
                                 },
                                 [](const std::string& f) { Write(f + "/real/data.txt", "5 5\n"); }, 5},
                      PathChange{"LinkRepointed",
                                 [](const std::string& f) {
                                   // Both files lie beside the link and stay as they are, so the
                                   // new x of 6 can only come from following the link again.
                                   Write(f + "/one.txt", "1 1\n");
                                   Write(f + "/two.txt", "6 6\n");
                                   Link("one.txt", f + "/link.txt");
                                   return f + "/link.txt";
                                 },
                                 [](const std::string& f) { Repoint("two.txt", f + "/link.txt"); }, 6}),
    [](const ::testing::TestParamInfo<PathChange>& c) { return std::string(c.param.name); });

// No message loop runs between the rename and the reload, so the watch has had no chance to
// recover on its own. The reload itself must move it to the new folder; the later write of 3 is
// followed only if it did.
TEST_F(Desktop, ReloadSetsTheWatchAgainOnARecreatedFolder) {
  fs::create_directory(folder + "/d");
  const std::string path = folder + "/d/data.txt";
  Write(path, "1 1\n");
  double afterReload = 0;
  bool followed = false;
  Run([&] {
    LoadPathAsOpen(path.c_str());
    Command(IDM_WATCH);
    fs::rename(folder + "/d", folder + "/d.old");
    fs::create_directory(folder + "/d");
    Write(path, "2 2\n");
    Command(IDM_RELOAD);  // before the watch's own timer
    afterReload = DataTable[0][0];
    Write(path, "3 3\n");
    followed = Until([] { return DataTable[0][0] == 3; });
  });
  EXPECT_EQ(afterReload, 2);
  EXPECT_TRUE(followed);
}

TEST_F(Desktop, AWatchThatCannotBeSetSaysSoInTheTitleAndUnticksTheItem) {
  const std::string path = folder + "/data.txt";
  Write(path, "1 1\n");
  std::string title;
  bool checked = true, watching = true;
  Run([&] {
    LoadPathAsOpen(path.c_str());
    // No descriptor left for the watch: the process's limit is its lowest free one.
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    // dup takes the lowest free descriptor, and the limit is one above the highest number allowed.
    // If 0 to 11 are open, this gives 12, and a limit of 12 leaves no number for a new descriptor.
    const int lowest = dup(0);
    close(lowest);
    // Copying the old values keeps the hard limit as it was, which is what permits raising the
    // soft one again two lines later.
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    setrlimit(RLIMIT_NOFILE, &none);
    Command(IDM_WATCH);
    // Put back before anything else is done, as the rest of the run needs descriptors too.
    setrlimit(RLIMIT_NOFILE, &before);
    title = Title();
    checked = WinIsMenuItemChecked(App.FrameWindow, IDM_WATCH) != FALSE;
    watching = WatchingFile();
  });
  EXPECT_EQ(title, path + " (not watched: the system's limit of watched files is reached)");
  EXPECT_FALSE(checked);
  EXPECT_FALSE(watching);
  EXPECT_TRUE(host.boxes.empty());
}

// ===========================================================================
// Export Picture
// ===========================================================================
TEST_F(Desktop, ExportWritesTheClientPictureAndAsksBeforeReplacing) {
  const std::string data = folder + "/run1.dat";
  Write(data, "0 0\n1 1\n2 0\n");
  const std::string png = folder + "/run1.png", svg = folder + "/run1.svg";
  std::vector<std::string> proposals;
  LONG cx = 0, cy = 0;
  std::vector<std::uint32_t> shown;
  Run([&] {
    host.choices = {folder + "/before.png"};
    Command(IDM_EXPORT);  // before a load
    LoadPathAsOpen(data.c_str());
    // The two commands take these in turn, so the second export writes the SVG file that is read
    // below.
    host.choices = {png, svg};
    Command(IDM_EXPORT);
    Command(IDM_EXPORT);
    cx = ClientWidth;
    cy = ClientHeight;
    const PsGuard ps(DrawClientPicture());
    shown = PsLastImage(ps.Get()).pixels;
    // The text stands in for the exported picture, so that a replacement in spite of the answer
    // would show in the file.
    Write(png, "old");
    host.choices = {png};
    Command(IDM_EXPORT);  // answered No
  });
  ASSERT_EQ(host.titles.size(), 4u);
  EXPECT_EQ(host.titles[0], "Export Picture");
  EXPECT_EQ(host.proposals[0], "plot.png");
  EXPECT_EQ(host.proposals[1], folder + "/run1.png");
  EXPECT_TRUE(fs::exists(folder + "/before.png"));
  EXPECT_EQ(host.boxes,
            std::vector<std::string>{"Warning: File Exists!: This file already exists! Overwrite?"});
  EXPECT_EQ(Read(png), "old");
  const std::string picture = Read(svg);
  EXPECT_NE(picture.find("<svg"), std::string::npos);
  EXPECT_NE(picture.find("width=\"" + std::to_string(cx) + "\""), std::string::npos);
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy));
}

// ===========================================================================
// Drops
// ===========================================================================
TEST_F(Desktop, ADropLoadsTheFirstLocalFileAndRefusesAnythingElse) {
  const std::string a = folder + "/a.txt", b = folder + "/b.txt";
  Write(a, "1 1\n2 2\n3 3\n");
  Write(b, "1 1\n");
  int rowsAfterFrameDrop = 0, rowsAfterDialogDrop = 0;
  std::string title;
  BOOL noTarget = TRUE;
  Run([&] {
    // The address comes first but is not a local file, so the drop must go on to `a`. The files
    // have 3 rows and 1 row, which tells by the row count which one was loaded.
    TsDropped(App.FrameWindow, {{false, "https://example.org/a.txt"}, {true, a}, {true, b}});
    Until([] { return RowCount == 3; });
    rowsAfterFrameDrop = RowCount;
    title = Title();
    TsDropped(App.ToolsDialog, {{true, b}});
    Until([] { return RowCount == 1; });
    rowsAfterDialogDrop = RowCount;
    TsDropped(App.ToolsDialog, {{false, "some text"}});
    Until([&] { return !host.boxes.empty(); });
    // `a` would load well anywhere else; the result FALSE shows that the window, not the file, is
    // the reason for the refusal.
    noTarget = TsDropped(App.ClientWindow, {{true, a}});  // the client is no drop target of its own
  });
  EXPECT_EQ(rowsAfterFrameDrop, 3);
  EXPECT_EQ(title, a);
  EXPECT_EQ(rowsAfterDialogDrop, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  // rfind from position 0 can only match at the start, so this compares the beginning of the text
  // and leaves the rest open.
  EXPECT_EQ(host.boxes[0].rfind("Error: Only a local file", 0), 0u);
  EXPECT_EQ(noTarget, FALSE);
}

// A dropped address names a local file only by the file URI rules.
TEST(DroppedUri, NamesALocalFileOnlyByTheFileUriRules) {
  // The machine's own name counts as local in a file URI, so the table needs the real one at run
  // time.
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host), 0);
  struct Case {
    std::string uri;
    const char* path;  // null: refused
  };
  // Accepted are an absent or empty host, localhost in any case and this machine's name, each with
  // an absolute path whose % escapes are decoded to bytes. Refused are control characters, raw or
  // escaped, relative paths, other hosts, incomplete or non-hexadecimal escapes, a query or
  // fragment, and other schemes.
  const Case cases[] = {
      {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
      {"file://localhost/tmp/a.txt", "/tmp/a.txt"},
      {"FILE://LocalHost/tmp/a.txt", "/tmp/a.txt"},
      {std::string("file://") + host + "/tmp/a.txt", "/tmp/a.txt"},
      {"file:/tmp/a.txt", "/tmp/a.txt"},
      {"file:///tmp/%C3%A9t%C3%A9.txt", "/tmp/\xC3\xA9t\xC3\xA9.txt"},
      {"file:///tmp/x%00y.txt", nullptr},
      {"file:///tmp/x%0Ay.txt", nullptr},
      {"file:///tmp/x%7Fy.txt", nullptr},
      {"file:///tmp/x\ty.txt", nullptr},
      {"file:a.txt", nullptr},
      {"file:./a.txt", nullptr},
      {"file://elsewhere.example/tmp/a.txt", nullptr},
      {"file://", nullptr},
      {"file:///tmp/a%2", nullptr},
      {"file:///tmp/a%zz.txt", nullptr},
      {"file:///tmp/a.txt#part", nullptr},
      {"file:///tmp/a.txt?v=1", nullptr},
      {"https://example.org/a.txt", nullptr},
  };
  for (const Case& c : cases) {
    std::string path;
    const bool taken = DrgFileUriPath(c.uri, path);
    EXPECT_EQ(taken, c.path != nullptr) << c.uri;
    // The path is compared only for accepted addresses; for refused ones the table asks nothing of
    // the output string.
    if (c.path != nullptr) {
      EXPECT_EQ(path, c.path) << c.uri;
    }
  }
}

// If the decoded path were cut at its zero byte, it would name x, a real file with one row. The
// default row count shows that it was not loaded. The second drop then proves that a good address
// still works after the refusal.
TEST_F(Desktop, ADroppedUriWithAZeroByteLoadsNothing) {
  const std::string x = folder + "/x", good = folder + "/good.txt";
  Write(x, "5 5\n");  // what the address before %00 names
  Write(good, "1 1\n2 2\n");
  int rowsAfterZero = 0, rowsAfterHost = 0;
  Run([&] {
    TsDropped(App.FrameWindow, {{false, "file://" + x + "%00y.txt"}});
    Until([&] { return !host.boxes.empty(); });
    rowsAfterZero = RowCount;
    TsDropped(App.FrameWindow, {{false, "file://localhost" + good}});
    Until([] { return RowCount == 2; });
    rowsAfterHost = RowCount;
  });
  EXPECT_EQ(rowsAfterZero, kDefaultRows);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].rfind("Error: Only a local file", 0), 0u);
  EXPECT_EQ(rowsAfterHost, 2);
}

// ===========================================================================
// Copy Picture
// ===========================================================================
TEST_F(Desktop, CopyPutsThePictureTheWindowShowsOnTheClipboard) {
  // The clipboard picture is compared with one drawn anew in the same run, with no change of data
  // or view between them, so the two must agree in size and in each pixel.
  PsImage copied, shown;
  BOOL got = FALSE;
  Run([&] {
    const std::string data = folder + "/wave.txt";
    Write(data, "0 0\n1 3\n2 -1\n3 2\n");
    LoadPathAsOpen(data.c_str());
    Command(IDM_COPY);
    got = TsQueryClipboardPicture(0, &copied);
    const PsGuard ps(DrawClientPicture());
    shown = PsLastImage(ps.Get());
  });
  // Stops here if the clipboard held no picture, since `copied` would then have nothing to
  // compare.
  ASSERT_TRUE(got);
  EXPECT_EQ(copied.width, shown.width);
  EXPECT_EQ(copied.height, shown.height);
  // Compared inside EXPECT_TRUE, so a difference is reported without printing both pixel arrays.
  EXPECT_TRUE(copied.pixels == shown.pixels);
}
