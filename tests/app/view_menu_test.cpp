// The View menu and the window around the plot, in-process on the offscreen
// platform: the keys the menus show, the settings kept between runs, Fit
// Automatically and the status bar after each kind of change.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/settings.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/import.h"
#include "files/import_load.h"
#include "platform/core/dialog.h"
#include "platform/core/main_loop.h"
#include "platform/core/menu.h"
#include "platform/core/message_queue.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "render/view.h"
#include "resources/resources.h"

namespace fs = std::filesystem;

namespace {

// Walks the main window's menu template in order and returns the first entry with this id that is
// not a separator. A missing template and an unknown id both give null, so callers must test the
// result.
const MenuItemTemplate* MainMenuItem(USHORT id) {
  const MenuTemplate* menu = FindMenu(0, ID_MAINWND);
  for (std::size_t i = 0; menu != nullptr && i < menu->count; ++i)
    if (menu->items[i].id == id && (menu->items[i].style & MIS_SEPARATOR) == 0) return &menu->items[i];
  return nullptr;
}

// Builds the text from the same template and accelerator table that belong to the main window,
// with no window created. An absent id gives "(no item)"; that text has no tab, so KeyOf returns
// an empty key for it too.
std::string Shown(USHORT id) {
  const MenuItemTemplate* item = MainMenuItem(id);
  return item != nullptr ? MenuItemShownText(*item, FindAccelTable(0, ID_MAINWND)) : "(no item)";
}

// The part after the tab: the key the menu shows beside the item.
std::string KeyOf(USHORT id) {
  const std::string text = Shown(id);
  const auto tab = text.find('\t');
  return tab == std::string::npos ? "" : text.substr(tab + 1);
}

}  // namespace

TEST(MenuKeys, EveryItemShowsTheKeyThatSendsIt) {
  const struct {
    USHORT id;
    const char* key;
  } cases[] = {
      {IDM_OPEN, "Ctrl+O"}, {IDM_SAVE, "Ctrl+S"},   {IDM_RELOAD, "F5"},   {IDM_EXPORT, "Ctrl+E"},
      {IDM_COPY, "Ctrl+C"}, {IDM_EXIT, "F3"},       {IDM_ZOOMIN, "+"},    {IDM_ZOOMOUT, "-"},
      {IDM_FIT, "F"},       {IDM_FULLVIEW, "Home"}, {IDM_STATUSBAR, "B"},
  };
  // The full shown text goes into the failure message, so a failure tells a wrong key from a
  // missing item.
  for (const auto& c : cases) EXPECT_EQ(KeyOf(c.id), c.key) << Shown(c.id);
  // An item that no key sends shows none; a submenu never does.
  EXPECT_EQ(KeyOf(IDM_WATCH), "");
  EXPECT_EQ(KeyOf(IDM_FILE), "");
}

// The reverse direction of the test above: it starts from the accelerator table and asks the menu,
// so an accelerator added for a menu command must also show up beside that command.
TEST(MenuKeys, EveryAcceleratorOfAMenuCommandIsNamedInTheMenu) {
  const AccelTable* accel = FindAccelTable(0, ID_MAINWND);
  ASSERT_NE(accel, nullptr);
  for (std::size_t i = 0; i < accel->count; ++i) {
    const AccelEntry& entry = accel->entries[i];
    EXPECT_NE(MenuAccelKeyName(entry), "") << "entry " << i;
    // An accelerator may send a command that the menu does not have. Its key still needs a name,
    // which is checked first, but there is no item to compare with.
    if (MainMenuItem(entry.command) == nullptr) continue;
    EXPECT_NE(KeyOf(entry.command), "") << "command " << entry.command;
  }
}

// The third value of each entry is the command. It is 1 throughout because only the flags and the
// key matter to the name; a lower-case letter comes out in upper case.
TEST(MenuKeys, NamesOfTheKeys) {
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_VIRTUALKEY, VK_F3, 1}), "F3");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_VIRTUALKEY, VK_F5, 1}), "F5");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_CHAR | AF_CONTROL, 'q', 1}), "Ctrl+Q");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_CHAR, 'z', 1}), "Z");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_CHAR, '1', 1}), "");  // the layer's accelerators take letters only
  // This key gets no name here, so by the test above the accelerator table may not hold such an
  // entry.
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_VIRTUALKEY, VK_HOME, 1}), "");
}

// ===========================================================================
// The settings file
// ===========================================================================
TEST(Settings, TextsAndWhatTheyGive) {
  // The text with a NUL needs its length given: 20 characters for the line with its end, plus the
  // NUL, make 21, where a plain literal would stop before it. The last text exceeds the limit only
  // through blank lines, which are accepted in a short text, so its length alone is what gets it
  // refused.
  const struct {
    const char* name;
    std::string text;
    bool good, fit, bar;
  } cases[] = {
      {"empty", "", true, false, true},
      {"as written", "fit-automatically=1\nstatus-bar=0\n", true, true, false},
      {"no last line end, Windows line ends", "status-bar=0\r\nfit-automatically=1", true, true, false},
      {"an unknown name is passed over", "legend=1\nfit-automatically=1\n", true, true, true},
      {"blank lines", "\n\nstatus-bar=0\n\n", true, false, false},
      {"a value other than 0 or 1", "fit-automatically=1\nstatus-bar=yes\n", false, false, true},
      {"a line without =", "fit-automatically=1\ngarbage\n", false, false, true},
      {"a NUL", std::string("fit-automatically=1\n\0", 21), false, false, true},
      {"too long", "fit-automatically=1\n" + std::string(kSettingsBytes, '\n'), false, false, true},
  };
  for (const auto& c : cases) {
    // Starts from the opposite of the defaults, so a field that the parser leaves untouched shows
    // up. Refused texts must give both defaults (false, true), even where their first line is a
    // good fit-automatically=1.
    Settings s{true, false};
    EXPECT_EQ(SettingsParse(c.text, &s), c.good) << c.name;
    EXPECT_EQ(s.fitAutomatically, c.fit) << c.name;
    EXPECT_EQ(s.statusBar, c.bar) << c.name;
  }
  // What SettingsText writes, SettingsParse must read back, again with both values away from their
  // defaults.
  Settings back;
  ASSERT_TRUE(SettingsParse(SettingsText(Settings{true, false}), &back));
  EXPECT_TRUE(back.fitAutomatically);
  EXPECT_FALSE(back.statusBar);
}

// A private configuration folder for one test.
class ConfigFolder : public ::testing::Test {
 protected:
  // Points XDG_CONFIG_HOME into a fresh folder, so a test neither reads nor changes the settings
  // of the user who runs it. The config folder itself is not made here: a test starts with no
  // settings file.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessary-view-XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own buffer, so the pattern holds the real
    // folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // An unset variable is kept as an empty string and comes back as an empty one, which the XDG
    // base directory rules treat alike.
    savedConfig = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    file = folder + "/config/tessary/settings";
  }
  // StartupFile is a global that outlives the test, so it is cleared here; otherwise a later run
  // would be given a file from the folder removed below.
  void TearDown() override {
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    StartupFile.clear();
    fs::remove_all(folder);
  }
  // Makes the folders when they are missing and replaces the old content. Binary mode writes the
  // bytes just as the test gives them.
  void WriteSettings(const std::string& text) {
    fs::create_directories(folder + "/config/tessary");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  // A missing file reads as an empty string, so a comparison with the expected text fails rather
  // than the read.
  std::string ReadSettings() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string folder, file, savedConfig;
};

using SettingsOnDisk = ConfigFolder;

TEST_F(SettingsOnDisk, WhatIsNotARegularFileOfSettingsGivesTheDefaults) {
  EXPECT_EQ(SettingsFile(), file);
  Settings s = SettingsRead();  // missing
  EXPECT_FALSE(s.fitAutomatically);
  EXPECT_TRUE(s.statusBar);

  WriteSettings("fit-automatically=1\nstatus-bar=0\n");
  s = SettingsRead();
  EXPECT_TRUE(s.fitAutomatically);
  EXPECT_FALSE(s.statusBar);

  // The text starts with valid lines that ask for the fit, so reading false shows that the length
  // made the whole file count as nothing.
  WriteSettings("fit-automatically=1\nstatus-bar=0\n" + std::string(kSettingsBytes, ' '));
  EXPECT_FALSE(SettingsRead().fitAutomatically) << "a file longer than settings are";

  // A FIFO without a writer must not hold the start; a folder is no file.
  fs::remove(file);
  // Opening a FIFO for reading normally blocks until a writer opens it. A read that waits would
  // hang the test here instead of failing it.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(SettingsRead().fitAutomatically);
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_TRUE(SettingsRead().statusBar);
  // SettingsWrite reports success as 0; with a folder in the file's place it must report something
  // else.
  EXPECT_NE(SettingsWrite(Settings{true, true}), 0);
  fs::remove(file);

  // Written whole, folders made; a symbolic link is followed to its file.
  fs::remove_all(folder + "/config");
  ASSERT_EQ(SettingsWrite(Settings{true, false}), 0);
  EXPECT_EQ(ReadSettings(), "fit-automatically=1\nstatus-bar=0\n");
  // The content moves out of the configuration folder and a link takes its place. Reading the fit
  // as true, which is not the default, shows that the link was followed.
  fs::rename(file, folder + "/real");
  fs::create_symlink(folder + "/real", file);
  EXPECT_TRUE(SettingsRead().fitAutomatically);
}

// ===========================================================================
// The window: Fit Automatically, the settings across runs, the status bar
// ===========================================================================
class ViewWindow : public ConfigFolder {
 protected:
  // Runs the program; `during` runs from its loop once start-up is done.
  static void Run(std::function<void()> during) {
    // The program keeps its state in globals, and a test may run it several times in one process,
    // so each run starts by resetting them. StartupFile has to survive this, since a test sets it
    // before calling Run.
    ResetSharedState();
    // Posted before TessaryMain, which returns only after the loop ends. The outer task does
    // nothing but post the inner one, which puts `during` behind the work start-up has queued. The
    // exit command then ends the loop, so the locals that `during` captures by reference are still
    // alive while it runs.
    PostToMainThread([during = std::move(during)] {
      PostToMainThread([during] {
        during();
        Command(IDM_EXIT);
      });
    });
    TessaryMain();
  }
  // WinSendMsg returns after the window has handled the message, so a test can look at the result
  // on its next line.
  static void Command(USHORT id) {
    WinSendMsg(App.ClientWindow, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_MENU, 0));
  }
  static void Tool(USHORT id) {
    WinSendMsg(App.ToolsDialog, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  }
  // The zeroed buffer makes an empty bar read as "".
  static std::string Status() {
    char text[400] = {};
    WinQueryWindowText(WinWindowFromID(App.FrameWindow, FID_STATUSBAR), sizeof text, text);
    return text;
  }
  // Compares the doubles exactly, with no tolerance: Fitted sets a view against one computed anew
  // from the same data, and the two should agree to the last bit.
  static bool SameView(const PlotView& a, const PlotView& b) {
    return a.zoomed == b.zoomed && a.xMin == b.xMin && a.xMax == b.xMax && a.yMin == b.yMin &&
           a.yMax == b.yMax;
  }
  // Whether the view is what Fit to Data gives for the data now.
  static bool Fitted() { return View.zoomed == 1 && SameView(View, PlotFitView(PlotCurrentGeometry())); }

  // Writes 100 rows: x from x0 to x0 + 24.75 and y from 315.5 to 345.2. Using a name again
  // overwrites that file, which the reload check depends on.
  std::string Data(const std::string& name, double x0) {
    const std::string path = folder + "/" + name;
    std::ofstream out(path);
    for (int r = 0; r < 100; ++r) out << x0 + r * 0.25 << " " << 315.5 + r * 0.3 << "\n";
    return path;
  }
};

TEST_F(ViewWindow, FitAutomaticallyFitsEveryLoadAndToolResultAndIsKept) {
  const std::string first = Data("first.txt", 1958), second = Data("second.txt", 1700);
  // Each flag starts at the value that fails its check, so a run in which the lambda never got
  // that far cannot pass.
  bool checkedAtStart = true, checked = false, afterLoad = false, afterReload = false, afterTool = false;
  bool zoomKept = false, offFull = false;
  Run([&] {
    checkedAtStart = WinIsMenuItemChecked(App.FrameWindow, IDM_FITAUTO) != FALSE;
    Command(IDM_FITAUTO);
    checked = WinIsMenuItemChecked(App.FrameWindow, IDM_FITAUTO) != FALSE;
    LoadPathAsOpen(first.c_str());
    afterLoad = Fitted();
    Command(IDM_ZOOMIN);
    zoomKept = !Fitted();  // a view command is the user's own
    // The same file now starts at 1800 instead of 1958, so an xMin below 1900 can only come from
    // the new content.
    Data("first.txt", 1800);
    Command(IDM_RELOAD);
    afterReload = Fitted() && View.xMin < 1900;
    // The tool has to push the fitted top above this value, so a view left over from before the
    // tool does not pass.
    const double yMax = View.yMax;
    Tool(IDD_INTEG);
    afterTool = Fitted() && View.yMax > yMax;
    Command(IDM_FITAUTO);
    LoadPathAsOpen(second.c_str());
    offFull = View.zoomed == 0;
  });
  EXPECT_FALSE(checkedAtStart);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(afterLoad);
  EXPECT_TRUE(zoomKept);
  EXPECT_TRUE(afterReload);
  EXPECT_TRUE(afterTool);
  EXPECT_TRUE(offFull) << "off again, a load shows the whole picture";
  // The option was switched on and off again, so the file must hold the last state, not the first
  // change.
  EXPECT_EQ(ReadSettings(), "fit-automatically=0\nstatus-bar=1\n");
}

TEST_F(ViewWindow, TheNextRunStartsWithTheSettingsOfTheLast) {
  bool fit = false, barChecked = true;
  Run([&] {
    Command(IDM_FITAUTO);
    Command(IDM_STATUSBAR);
  });
  EXPECT_EQ(ReadSettings(), "fit-automatically=1\nstatus-bar=0\n");
  StartupFile = Data("start.txt", 1958);
  Run([&] {
    // The startup file may not be loaded yet when the lambda runs, so the loop is turned until its
    // 100 rows are there; the built-in data set has 2048. If the wait runs out, `loaded` is false
    // and so is `fit`.
    const bool loaded = RunNestedLoop([] { return RowCount == 100; }, 5000);
    fit = loaded && WinIsMenuItemChecked(App.FrameWindow, IDM_FITAUTO) != FALSE && Fitted();
    barChecked = WinIsMenuItemChecked(App.FrameWindow, IDM_STATUSBAR) != FALSE;
  });
  EXPECT_TRUE(fit) << "the command line's file is fitted";
  EXPECT_FALSE(barChecked);

  // A broken file: the defaults, and no box.
  WriteSettings("fit-automatically=1\nstatus-bar=maybe\n");
  StartupFile.clear();
  // Both variables still hold the values of the run before, true and false, which are the opposite
  // of what is expected now.
  Run([&] {
    fit = WinIsMenuItemChecked(App.FrameWindow, IDM_FITAUTO) != FALSE;
    barChecked = WinIsMenuItemChecked(App.FrameWindow, IDM_STATUSBAR) != FALSE;
  });
  EXPECT_FALSE(fit);
  EXPECT_TRUE(barChecked);
}

TEST_F(ViewWindow, TheStatusBarFollowsLoadsToolsAndOptions) {
  const std::string path = Data("rise.txt", 1958);
  std::string zoomed, afterLoad, fitted, eachCol, afterTool;
  Run([&] {
    Command(IDM_ZOOMIN);
    zoomed = Status();
    LoadPathAsOpen(path.c_str());
    afterLoad = Status();  // the whole picture again: no view to show
    Command(IDM_FIT);
    fitted = Status();
    // Scale Each Col: the series keep their own y ranges, the view its x.
    WinSendDlgItemMsg(App.ToolsDialog, IDD_SCALEEACH, BM_SETCHECK, MPFROMLONG(1), nullptr);
    // Setting the check mark is only half of a click; this sends the dialog the notification that
    // goes with it, so that the option takes effect.
    WinSendMsg(App.ToolsDialog, WM_CONTROL, MPFROM2SHORT(IDD_SCALEEACH, BN_CLICKED), nullptr);
    eachCol = Status();
    Tool(IDD_FFT);
    afterTool = Status();
  });
  // The built-in data run from about -6.28 to 6.28, so a view zoomed in on them starts at a
  // negative x.
  EXPECT_NE(zoomed.find("view x -"), std::string::npos) << zoomed;
  EXPECT_EQ(afterLoad, "");
  // The rows span 1958 to 1982.75 and 315.5 to 345.2, which lie inside the limits shown here.
  EXPECT_NE(fitted.find("view x 1958 to 1983, y 315 to 346"), std::string::npos) << fitted;
  EXPECT_EQ(eachCol, "view x 1958 to 1983");
  EXPECT_EQ(afterTool, "");
}

TEST_F(ViewWindow, TheStatusBarWritesImportedTimesAsDates) {
  const std::string dated = folder + "/dated.csv";
  {
    // The inner block closes the stream, so the rows are on disk before the program reads them.
    std::ofstream out(dated);
    out << "time,level\n";
    // Six rows, ten minutes apart: 12:00 to 12:50, with levels 0 to 50, the very ends that the
    // status text below must show.
    for (int m = 0; m < 60; m += 10)
      out << "2024-03-01T12:" << (m < 10 ? "0" : "") << m << ":00," << m << "\n";
  }
  const std::string plain = Data("plain.txt", 1958);
  std::string times, numbers;
  Run([&] {
    std::ifstream in(dated);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadPathImported(dated.c_str(), ImportDetect(image));
    Command(IDM_FIT);
    times = Status();
    // Loading plain numbers after the dates checks that the date format does not stick to the next
    // file.
    LoadPathAsOpen(plain.c_str());
    Command(IDM_FIT);
    numbers = Status();
  });
  EXPECT_EQ(times, "view x 2024-03-01 12:00:00 to 2024-03-01 12:50:00, y 0 to 50");
  EXPECT_EQ(numbers.rfind("view x 1958 to 1983", 0), 0u) << numbers;
}

TEST_F(ViewWindow, TheSpectrumOptionsKeepTheViewAndTheStatusBarNamesTheFrequency) {
  // 1000 samples at 1 kHz of a 62.5 Hz cosine: 1024 bins of 1 / 1.024 Hz.
  const std::string path = folder + "/cosine.txt";
  {
    std::ofstream out(path);
    // 17 significant digits let a double survive the way through text, so the spacing read back is
    // that of the values written.
    out.precision(17);
    for (int r = 0; r < 1000; ++r)
      out << r / 1000.0 << " " << std::cos(2 * 3.141592653589793 * 62.5 * r / 1000.0) << "\n";
  }
  PlotView bins{}, frequencies{}, back{};
  std::string status;
  bool checked = false, uncheckedAtStart = false;
  double width = 0;
  Run([&] {
    uncheckedAtStart = WinIsMenuItemChecked(App.FrameWindow, IDM_MAGNITUDE) == FALSE &&
                       WinIsMenuItemChecked(App.FrameWindow, IDM_FREQAXIS) == FALSE;
    LoadPathAsOpen(path.c_str());
    Tool(IDD_FFT);
    // For these rows the width is 1 / 1.024 = 0.9765625 Hz, which puts the 62.5 Hz cosine at bin
    // 64.
    width = SpectrumBinWidth;
    Command(IDM_ZOOMIN);
    bins = View;
    Command(IDM_FREQAXIS);
    frequencies = View;
    // A pointer move to the middle of the plot makes the status bar describe that position,
    // frequency first and then the bin.
    WinSendMsg(App.ClientWindow, WM_MOUSEMOVE,
               MPFROM2SHORT(static_cast<USHORT>(ClientWidth / 2), static_cast<USHORT>(ClientHeight / 2)),
               nullptr);
    status = Status();
    Command(IDM_MAGNITUDE);
    checked = WinIsMenuItemChecked(App.FrameWindow, IDM_MAGNITUDE) != FALSE &&
              WinIsMenuItemChecked(App.FrameWindow, IDM_FREQAXIS) != FALSE && SpectrumMagnitude == 1;
    // Switching the axis back while the magnitude option is still on must restore the bin limits;
    // the two options work independently.
    Command(IDM_FREQAXIS);
    back = View;
    Command(IDM_MAGNITUDE);
  });
  EXPECT_TRUE(uncheckedAtStart);
  EXPECT_TRUE(checked);
  EXPECT_DOUBLE_EQ(width, 1.0 / (1024 * 0.001));  // 1 / (n dx), dx the mean spacing of the rows
  EXPECT_EQ(status.rfind("f ", 0), 0u) << status;
  EXPECT_NE(status.find("  bin "), std::string::npos) << status;
  // The view keeps showing the same stretch of the spectrum, so its limits are only multiplied by
  // the bin width, and divided by it on the way back.
  EXPECT_DOUBLE_EQ(frequencies.xMin, bins.xMin * width);
  EXPECT_DOUBLE_EQ(frequencies.xMax, bins.xMax * width);
  EXPECT_DOUBLE_EQ(back.xMin, bins.xMin);
  EXPECT_EQ(SpectrumMagnitude, 0);
  EXPECT_EQ(FrequencyAxis, 0);
}
