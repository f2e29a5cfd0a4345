// The Import dialog on the real layer, built once with each backend: the
// settings it finds and shows, the preview following each change, the tab
// order, WinProcessDlg's result, and the loads that keep an import's
// settings (Reload, Recent Files) or forget them (Open).
#include "files/import_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/series_names.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/import_load.h"
#include "platform/core/dialog.h"
#include "platform/core/file_dialog.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/queue_rec.h"
#include "platform/core/window.h"
#include "resources/resources.h"

namespace fs = std::filesystem;

namespace {

// Binary mode asks for the bytes as they stand, CR LF ends included. A file that cannot be opened
// gives an empty string and no failure here, so a wrong fixture name shows up only in the checks
// that follow.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Fixture(const char* name) { return std::string(TESSARY_FIXTURE_DIR) + "/import/" + name; }

// The buffer starts zeroed, so a query that writes nothing reads as an empty string rather than as
// stray bytes.
std::string TextOf(HWND hwnd) {
  char text[8192] = {};
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Answers file dialogs from `choices` (nullopt: Cancel) and records boxes.
class ScriptedHost : public DialogHost {
 public:
  // Answers at once, so a load that reports a failure does not wait for a user; the text is kept
  // for the test to compare.
  ULONG MessageBox(HWND, PCSZ, PCSZ text, ULONG) override {
    boxes.emplace_back(text);
    return MBID_OK;
  }
  // Records the title before it looks at the script, so titles counts the cancelled dialogs too.
  void FileDialog(HWND, FILEDLG* dlg) override {
    titles.emplace_back(dlg->pszTitle != nullptr ? dlg->pszTitle : "");
    // Cancel is set first, so an exhausted script and a nullopt entry both leave by the early
    // returns as cancelled. Only a path that was copied into szFullFile turns the result into
    // DID_OK.
    dlg->lReturn = DID_CANCEL;
    if (choices.empty()) return;
    // A copy, because pop_front destroys the entry it came from.
    const std::optional<std::string> choice = choices.front();
    choices.pop_front();
    if (!choice) return;
    std::snprintf(dlg->szFullFile, sizeof dlg->szFullFile, "%s", choice->c_str());
    dlg->lReturn = DID_OK;
  }
  std::vector<std::string> boxes, titles;
  std::deque<std::optional<std::string>> choices;
};

class ImportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    LoadDefaultDataSet();
    hab_ = WinInitialize(0);
    queue_ = WinCreateMsgQueue(hab_, 0);
    // join() returns after the thread has set redraws_, so the store below cannot publish the null
    // the member starts with.
    std::thread([this] { redraws_ = WinCreateMsgQueue(0, 0); }).join();
    App.RenderQueue.store(redraws_);
    WinRegisterClass(hab_, "PLAIN", PlainProc, CS_SIZEREDRAW, 0);
    // In Presentation Manager the menu, accelerator table and icon of a standard frame come from
    // resources; this frame goes without them. The status bar is kept for the test of the notices
    // after Open.
    ULONG flags = (FCF_STANDARD | FCF_STATUSBAR) & ~(FCF_MENU | FCF_ACCELTABLE | FCF_ICON);
    App.FrameWindow =
        WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "PLAIN", "Tessary", 0, 0, 1, &App.ClientWindow);
    // The host replaced here is handed back in TearDown, so no later test reaches host_ after this
    // fixture is gone.
    previous_ = SetDialogHost(&host_);
    std::string pattern = (fs::temp_directory_path() / "tessary-import-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in place, which is why pattern is the real
    // folder afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The kept import settings in a folder of this run's own: the headless
    // and the Qt build of this test run at once, and the last writer of a
    // shared list would drop the other's entry.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    savedConfig_ = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  }

  // Undoes SetUp, windows first: the dialog goes before the frame that owns it, and both before
  // the queue and the anchor block they were made with.
  void TearDown() override {
    if (dialog_ != nullptr) WinDestroyWindow(dialog_);
    SetDialogHost(previous_);
    WinDestroyWindow(App.FrameWindow);
    // Cleared before the delete below, so App does not keep a pointer to a freed queue.
    App.RenderQueue.store(nullptr);
    WinDestroyMsgQueue(queue_);
    // Deleted directly, as the thread that created this queue ended during SetUp.
    delete redraws_;
    WinTerminate(hab_);
    App.FrameWindow = App.ClientWindow = nullptr;
    setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, so cleaning up cannot
    // fail a test.
    fs::remove_all(folder_, ignored);
  }

  // Dispatches what is waiting and returns once the queue is empty. The limit of 1000 messages
  // ends the loop even if a window keeps posting new ones. Tests call it after a change, before
  // they read the controls.
  void Pump() {
    QMSG msg{};
    for (int i = 0; i < 1000 && WinPeekMsg(hab_, &msg, nullptr, 0, 0, PM_REMOVE); ++i)
      WinDispatchMsg(hab_, &msg);
  }

  // Fills state_ before the dialog is created, since the dialog works on this very object: the
  // tests read the user's changes back from state_.settings. The ASSERT leaves only this helper,
  // not the test that called it.
  void Open(const char* fixture) {
    state_.head = ReadWhole(Fixture(fixture));
    state_.settings = ImportDetect(state_.head);
    dialog_ = ImportDialogCreate(App.FrameWindow, &state_);
    ASSERT_NE(dialog_, nullptr);
    Pump();
  }

  int Choice(USHORT id) {
    // The cast to SHORT keeps a 16-bit -1, PM's LIT_NONE for no selection, as -1 instead of 65535.
    return static_cast<SHORT>(
        LONGFROMMR(WinSendDlgItemMsg(dialog_, id, LM_QUERYSELECTION, nullptr, nullptr)));
  }
  // BM_QUERYCHECK answers with a state rather than a flag, so any state but 0 counts as checked.
  bool Checked(USHORT id) {
    return LONGFROMMR(WinSendDlgItemMsg(dialog_, id, BM_QUERYCHECK, nullptr, nullptr)) != 0;
  }
  std::string Item(USHORT id) { return TextOf(WinWindowFromID(dialog_, id)); }

  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the path is returned. A name used twice replaces the earlier file, which the reload test
    // relies on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  HAB hab_ = 0;
  HMQ queue_ = nullptr;
  HMQ redraws_ = nullptr;
  DialogHost* previous_ = nullptr;
  ScriptedHost host_;
  ImportDialogState state_;
  // Null while no dialog is open. A test that destroys the dialog itself must set this back to
  // null, or TearDown destroys it a second time.
  HWND dialog_ = nullptr;
  std::string folder_;
  std::string savedConfig_;
};

TEST_F(ImportDialogTest, ShowsTheFileTheSettingsFoundAndTheColumns) {
  Open("semicolon_decimal_comma_quoted.csv");
  EXPECT_EQ(TextOf(dialog_), "Import");
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dialog_, IDD_IMPORT_SEPARATOR, LM_QUERYITEMCOUNT, nullptr, nullptr)),
            4u);
  EXPECT_EQ(Choice(IDD_IMPORT_SEPARATOR), 1);  // semicolon
  EXPECT_EQ(Choice(IDD_IMPORT_X), 0);          // first column
  EXPECT_TRUE(Checked(IDD_IMPORT_HEADER));
  EXPECT_TRUE(Checked(IDD_IMPORT_DECIMAL));
  EXPECT_EQ(Item(IDD_IMPORT_LINES), ImportPreviewLines(state_.head));
  EXPECT_NE(Item(IDD_IMPORT_LINES).find("\"Zeit\";\"Druck (hPa)\""), std::string::npos);
  const std::string columns = Item(IDD_IMPORT_COLUMNS);
  EXPECT_NE(columns.find("Druck (hPa)"), std::string::npos) << columns;
  // The file writes this value as 1013,25; the point shows that the preview holds the converted
  // number and not the cell's text.
  EXPECT_NE(columns.find("1013.25"), std::string::npos) << columns;
  EXPECT_NE(columns.find("(gap)"), std::string::npos) << columns;
  // Cells marked as missing are ordinary gaps and raise no notice.
  EXPECT_EQ(Item(IDD_IMPORT_NOTICE), "");
}

TEST_F(ImportDialogTest, ThePreviewFollowsEachChange) {
  Open("semicolon_decimal_comma_quoted.csv");
  // The box starts checked, so the click clears it. Then 1013,25 is no number, its cell becomes a
  // gap, and the notice quotes the first such cell.
  WinSendDlgItemMsg(dialog_, IDD_IMPORT_DECIMAL, BM_CLICK, nullptr, nullptr);
  Pump();
  EXPECT_FALSE(state_.settings.decimalComma);
  EXPECT_EQ(Item(IDD_IMPORT_COLUMNS).find("1013.25"), std::string::npos);
  EXPECT_NE(Item(IDD_IMPORT_NOTICE).find("held no number, such as \"1013,25\" on line 3"), std::string::npos)
      << Item(IDD_IMPORT_NOTICE);

  WinSendDlgItemMsg(dialog_, IDD_IMPORT_HEADER, BM_CLICK, nullptr, nullptr);
  Pump();
  EXPECT_FALSE(state_.settings.header);
  EXPECT_NE(Item(IDD_IMPORT_NOTICE).find("row without an x value, from line 2"), std::string::npos);

  // Entry 1 of the x list stands for the row number, and entry 0 of the separator list for the
  // comma.
  WinSendDlgItemMsg(dialog_, IDD_IMPORT_X, LM_SELECTITEM, MPFROMLONG(1), MPFROMLONG(TRUE));
  WinSendDlgItemMsg(dialog_, IDD_IMPORT_SEPARATOR, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
  Pump();
  EXPECT_EQ(state_.settings.x, ImportX::kRowNumber);
  EXPECT_EQ(state_.settings.separator, ImportSeparator::kComma);
  EXPECT_EQ(Item(IDD_IMPORT_COLUMNS), ImportPreviewColumns(state_.head, state_.settings));
  // rfind with position 0 can match only at the start, so this tests how the text begins.
  EXPECT_EQ(Item(IDD_IMPORT_COLUMNS).rfind("          row", 0), 0u) << Item(IDD_IMPORT_COLUMNS);
}

TEST_F(ImportDialogTest, TabVisitsTheControlsInOrder) {
  Open("tab_crlf_missing.tsv");
  const std::vector<USHORT> expected = {IDD_IMPORT_LINES, IDD_IMPORT_COLUMNS, IDD_IMPORT_SEPARATOR,
                                        IDD_IMPORT_X,     IDD_IMPORT_HEADER,  IDD_IMPORT_DECIMAL,
                                        DID_OK,           DID_CANCEL};
  std::vector<USHORT> visited;
  HWND item = WinEnumDlgItem(dialog_, nullptr, EDI_FIRSTTABITEM);
  // Takes exactly as many steps as there are controls, so item ends one past the last, where the
  // order should have wrapped to the first.
  for (std::size_t i = 0; i < expected.size() && item != nullptr; ++i) {
    visited.push_back(WinQueryWindowUShort(item, QWS_ID));
    item = WinEnumDlgItem(dialog_, item, EDI_NEXTTABITEM);
  }
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(WinQueryWindowUShort(item, QWS_ID), IDD_IMPORT_LINES);  // and round again
}

TEST_F(ImportDialogTest, ProcessDlgGivesTheCommandThatDismissedIt) {
  for (const USHORT command : {DID_OK, DID_CANCEL}) {
    Open("tab_crlf_missing.tsv");
    // Posted before WinProcessDlg runs, so its message loop finds the command waiting and ends
    // instead of waiting for a user.
    WinPostMsg(dialog_, WM_COMMAND, MPFROMLONG(command), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    EXPECT_EQ(WinProcessDlg(dialog_), command);
    EXPECT_FALSE(TsIsModalOpen());
    // The dialog window outlives WinProcessDlg, so each round destroys its own and clears dialog_
    // for the next Open and for TearDown.
    WinDestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

TEST_F(ImportDialogTest, CancellingEitherDialogChangesNothing) {
#ifndef TESSARY_HEADLESS
  GTEST_SKIP() << "a shown dialog waits for its user; the headless build closes it for want of one";
#endif
  const int rows = RowCount;
  const double first = DataTable[1][0];
  // One entry for each call below: the first is cancelled in the file dialog, the second picks a
  // file and so gets as far as the Import dialog.
  host_.choices = {std::nullopt, Fixture("tab_crlf_missing.tsv")};
  ImportDataFile();  // the file dialog cancelled
  ImportDataFile();  // the Import dialog closed without OK
  ASSERT_EQ(host_.titles.size(), 2u);
  EXPECT_EQ(host_.titles[0], "Tessary - Import");
  EXPECT_EQ(RowCount, rows);
  EXPECT_EQ(DataTable[1][0], first);
  EXPECT_EQ(LastLoadedPath[0], '\0');
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(ImportDialogTest, ReloadKeepsTheImportAndOpenForgetsIt) {
  const std::string path = File("m.csv", "t;\"Druck\"\n1;2,5\n2;3,5\n");
  ImportSettings s = ImportDetect(ReadWhole(path));
  ASSERT_TRUE(LoadPathImported(path.c_str(), s));
  EXPECT_STREQ(LastLoadedPath, path.c_str());
  EXPECT_EQ(TextOf(App.FrameWindow), path);
  EXPECT_EQ(RowCount, 2);
  // The column comes first, then the row, both from 0: the first series in the second row, written
  // 3,5 in the file.
  EXPECT_EQ(DataTable[1][1], 3.5);
  EXPECT_STREQ(SeriesNames[0], "Druck");

  // Same path, new contents: 4.5 in the second row can come only from reading the file again, and
  // the name "Druck" only from reading it as an import.
  File("m.csv", "t;\"Druck\"\n1;2,5\n2;4,5\n3;5,5\n");
  ImportSettingsRead();  // as the next run finds them
  // Null means no entry for the path, so this must hold before the entry is compared.
  ASSERT_NE(ImportSettingsOf(path.c_str()), nullptr);
  EXPECT_EQ(*ImportSettingsOf(path.c_str()), s);
  ReloadDataFile();
  EXPECT_EQ(RowCount, 3);
  EXPECT_EQ(DataTable[1][1], 4.5);
  EXPECT_STREQ(SeriesNames[0], "Druck");

  ASSERT_TRUE(LoadPathAsOpen(path.c_str()));  // the plain reader: no names, no import next time
  EXPECT_STREQ(SeriesNames[0], "");
  EXPECT_EQ(ImportSettingsOf(path.c_str()), nullptr);
  // Read again from the stored list, to show that the entry is gone there as well as in memory.
  ImportSettingsRead();
  EXPECT_EQ(ImportSettingsOf(path.c_str()), nullptr);
}

TEST_F(ImportDialogTest, AFailedImportShowsItsReasonAndKeepsTheData) {
  const int rows = RowCount;
  // A comment is the whole file, so the import opens it and finds no row.
  const std::string path = File("none.csv", "# nothing\n");
  EXPECT_FALSE(LoadPathImported(path.c_str(), ImportSettings{}));
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0],
            "Unable to import " + path + ": the file holds no rows of values. The data were not changed.");
  EXPECT_EQ(RowCount, rows);
  // A failed import leaves no settings behind that a later reload could pick up.
  EXPECT_EQ(ImportSettingsOf(path.c_str()), nullptr);

  EXPECT_FALSE(LoadPathImported((folder_ + "/missing.csv").c_str(), ImportSettings{}));
  ASSERT_EQ(host_.boxes.size(), 2u);
  EXPECT_EQ(host_.boxes[1],
            "Unable to import " + folder_ +
                "/missing.csv: Unable to open selected file. The file does not exist. The data were not "
                "changed.");
}

// ---------------------------------------------------------------------------
// The status bar's notice after File > Open
// ---------------------------------------------------------------------------
struct OpenNoticeCase {
  const char* what;
  const char* file;
  const char* notice;  // "" for none
};

const OpenNoticeCase kOpenNotices[] = {
    {"a plain file leaves the readout", "1 2\n3 4\n", ""},
    {"a header is a row of zeros", "x,y\n1,2\n2,3\n",
     "Line 1 holds no number and was read as a row of zeros; File > Import reads headers, comments and gaps"},
    {"the first line of any kind is named", "1 2\n\n3 4abc\n# c\n5 6\n",
     "Line 3 holds \"4abc\", read as its leading number or 0; File > Import reads headers, comments and "
     "gaps"},
    {"a short last line", "1 2 3\n2 3 4\n3 4\n",
     "Line 3 holds 2 values and the line before it 3, so the file gives 1 series; File > Import reads "
     "headers, "
     "comments and gaps"},
};

TEST_F(ImportDialogTest, OpenNamesTheFirstSurprisingLineInTheStatusBar) {
  HWND bar = WinWindowFromID(App.FrameWindow, FID_STATUSBAR);
  ASSERT_NE(bar, nullptr);
  for (const OpenNoticeCase& c : kOpenNotices) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, so the notice of the case before cannot pass for this one's.
    WinSetWindowText(bar, "x 1  y 2");  // a readout shown before
    ASSERT_TRUE(LoadPathAsOpen(File("n.txt", c.file).c_str()));
    EXPECT_EQ(TextOf(bar), *c.notice != '\0' ? c.notice : "x 1  y 2");
    EXPECT_TRUE(host_.boxes.empty());
  }
  // After a notice, a file without one clears it.
  ASSERT_TRUE(LoadPathAsOpen(File("n.txt", kOpenNotices[0].file).c_str()));
  // The load above cleared the last case's notice; this second plain file must leave the bar
  // empty.
  ASSERT_TRUE(LoadPathAsOpen(File("n.txt", "1 2\n").c_str()));
  EXPECT_EQ(TextOf(bar), "");
}

}  // namespace
