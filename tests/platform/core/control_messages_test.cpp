// The control messages as every backend answers them: the answer, the
// notifications the dialog receives, and the control's state, for the rules
// the core applies before a backend sees a call (classes, indexes, limits,
// buffers).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/dialog.h"
#include "platform/core/message_queue.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"

namespace {

// These ids travel in the notifications, so each control needs its own. The step table uses 77 as
// an id that no control has, so keep that number free.
constexpr USHORT kBox = 1;
constexpr USHORT kButton = 2;
constexpr USHORT kSpin = 3;
constexpr USHORT kList = 4;
constexpr USHORT kLabel = 5;
constexpr ULONG kDialogId = 900;

constexpr ULONG kItemStyle = WS_VISIBLE | WS_TABSTOP;
const DlgItemTemplate kItems[] = {
    {DlgClass::CheckBox, kBox, "~Box", 4, 60, 60, 10, kItemStyle | BS_AUTOCHECKBOX, nullptr},
    {DlgClass::PushButton, kButton, "~Press", 70, 60, 40, 12, kItemStyle | BS_PUSHBUTTON, nullptr},
    {DlgClass::SpinButton, kSpin, "", 4, 40, 50, 12, kItemStyle | SPBS_MASTER | SPBS_NUMERICONLY, nullptr},
    {DlgClass::ComboBox, kList, "", 4, 20, 60, 40, kItemStyle | CBS_DROPDOWNLIST, nullptr},
    {DlgClass::StaticText, kLabel, "Label", 4, 4, 60, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP, nullptr},
};
const DlgTemplate kDialog = {kDialogId, "Controls", 10, 10, 120, 80, 0, 0, kItems, std::size(kItems)};
// Only the dialog table is filled, with one entry; the other tables are null with a count of 0.
const ResourceModule kModule = {nullptr, 0, nullptr, 0, nullptr, 0, &kDialog, 1, nullptr, 0};

// What the dialog procedure received: WM_COMMAND or WM_CONTROL and its mp1.
struct Note {
  ULONG msg;
  // For WM_CONTROL the low half is the control's id and the high half the notification code. mp2
  // is not kept, so no test can check it.
  ULONG mp1;
  bool operator==(const Note&) const = default;
};
// Global because a window procedure is a plain function with no access to the fixture.
// RecordingProc appends to it and Notified() empties it.
std::vector<Note> Log;

// Both notification messages stop here. Under Presentation Manager's rules the default procedure
// dismisses a dialog on WM_COMMAND, which would end the sequence at the first pressed button.
MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND || msg == WM_CONTROL) {
    Log.push_back({msg, LONGFROMMP(mp1)});
    return nullptr;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

Note Control(USHORT id, USHORT code) { return {WM_CONTROL, LONGFROMMP(MPFROM2SHORT(id, code))}; }
Note Command(USHORT id) { return {WM_COMMAND, id}; }

class ControlMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The template must be registered before WinLoadDlg can find kDialogId, and the message queue
    // must exist before the window does.
    WinRegisterResources(&kModule);
    hab_ = WinInitialize(0);
    queue_ = WinCreateMsgQueue(hab_, 0);
    dialog_ = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingProc, 0, kDialogId, nullptr);
    ASSERT_NE(dialog_, nullptr);
    // Discards whatever creating the dialog reported, and any notes left by an earlier test, so
    // the first step starts from an empty log.
    Notified();
  }

  // Takes things down in the reverse order of SetUp: window, queue, then the anchor block.
  void TearDown() override {
    WinDestroyWindow(dialog_);
    WinDestroyMsgQueue(queue_);
    WinTerminate(hab_);
  }

  ULONG Send(USHORT id, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
    return LONGFROMMR(WinSendDlgItemMsg(dialog_, id, msg, mp1, mp2));
  }

  // Dispatches what was posted and gives what the dialog received since
  // the last call.
  std::vector<Note> Notified() {
    // A notification may be sent, and so logged during Send(), or posted, and so still waiting in
    // the queue. Draining the queue first brings both kinds into Log.
    QMSG msg{};
    while (WinPeekMsg(hab_, &msg, nullptr, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &msg);
    std::vector<Note> got;
    // The swap hands over the notes and leaves Log empty, so no note is counted for two steps.
    got.swap(Log);
    return got;
  }

  HAB hab_ = 0;
  HMQ queue_ = nullptr;
  HWND dialog_ = nullptr;
};

MPARAM Long(LONG v) { return MPFROMLONG(static_cast<ULONG>(v)); }
// Going through USHORT keeps the upper half of the parameter clear: -2 arrives as 0xFFFE, not as a
// sign-extended long.
MPARAM Index(SHORT i) { return MPFROMLONG(static_cast<USHORT>(i)); }
MPARAM Text(const char* text) { return const_cast<char*>(text); }

// Converted to the type Send() returns. It must differ from 0, which is a real answer: the index
// of the first item.
constexpr auto kNone = static_cast<ULONG>(LIT_NONE);

// One dialog, the steps in order: each step's answer and notifications.
TEST_F(ControlMessagesTest, AnswersAndNotificationsInOrder) {
  struct Step {
    const char* what;
    USHORT id;
    ULONG msg;
    MPARAM mp1, mp2;
    ULONG answer;
    std::vector<Note> notified;
  };
  // State carries over, so a step inserted or moved changes later answers. The spin value runs:
  // -50 is held to -3, a step of 0 gives -2, 100 stops at 7, one more stays at 7 without
  // SPBN_CHANGE, down 2 gives 5, and limits 0 to 2 pull it to 2, where the last spin up again
  // changes nothing.
  const Step steps[] = {
      {"an unknown message", kBox, WM_USER + 5, Long(1), Long(1), 0, {}},
      {"an unknown id", 77, BM_CLICK, nullptr, nullptr, 0, {}},
      {"a static text knows no button message", kLabel, BM_CLICK, nullptr, nullptr, 0, {}},
      {"a click turns the box over", kBox, BM_CLICK, nullptr, nullptr, 0, {Control(kBox, BN_CLICKED)}},
      {"and leaves it checked", kBox, BM_QUERYCHECK, nullptr, nullptr, 1, {}},
      {"setting the mark does not notify", kBox, BM_SETCHECK, Long(0), nullptr, 0, {}},
      {"nor leave it", kBox, BM_QUERYCHECK, nullptr, nullptr, 0, {}},
      {"a push button has no mark to set", kButton, BM_SETCHECK, Long(1), nullptr, 0, {}},
      {"nor to query", kButton, BM_QUERYCHECK, nullptr, nullptr, 0, {}},
      {"a pressed push button sends its command", kButton, BM_CLICK, nullptr, nullptr, 0, {Command(kButton)}},
      {"a box is no spin button", kBox, SPBM_SETLIMITS, Long(10), Long(0), 0, {}},
      {"limits in either order", kSpin, SPBM_SETLIMITS, Long(-3), Long(7), 1, {}},
      {"a value is held to them", kSpin, SPBM_SETCURRENTVALUE, Long(-50), nullptr, 1, {}},
      {"no step is one step",
       kSpin,
       SPBM_SPINUP,
       Long(0),
       nullptr,
       1,
       {Control(kSpin, SPBN_UPARROW), Control(kSpin, SPBN_CHANGE), Control(kSpin, SPBN_ENDSPIN)}},
      {"a spin stops at the limit",
       kSpin,
       SPBM_SPINUP,
       Long(100),
       nullptr,
       1,
       {Control(kSpin, SPBN_UPARROW), Control(kSpin, SPBN_CHANGE), Control(kSpin, SPBN_ENDSPIN)}},
      {"and past it changes nothing",
       kSpin,
       SPBM_SPINUP,
       Long(1),
       nullptr,
       1,
       {Control(kSpin, SPBN_UPARROW), Control(kSpin, SPBN_ENDSPIN)}},
      {"a spin down",
       kSpin,
       SPBM_SPINDOWN,
       Long(2),
       nullptr,
       1,
       {Control(kSpin, SPBN_DOWNARROW), Control(kSpin, SPBN_CHANGE), Control(kSpin, SPBN_ENDSPIN)}},
      {"limits that move the value do not notify", kSpin, SPBM_SETLIMITS, Long(2), Long(0), 1, {}},
      {"but hold it",
       kSpin,
       SPBM_SPINUP,
       Long(1),
       nullptr,
       1,
       {Control(kSpin, SPBN_UPARROW), Control(kSpin, SPBN_ENDSPIN)}},
      {"a spin button is no list", kSpin, LM_QUERYITEMCOUNT, nullptr, nullptr, 0, {}},
      {"an empty list has no selection", kList, LM_QUERYSELECTION, nullptr, nullptr, kNone, {}},
      {"an index past the end appends", kList, LM_INSERTITEM, Index(5), Text("b"), 0, {}},
      {"a drop-down list shows its first item", kList, LM_QUERYSELECTION, nullptr, nullptr, 0, {}},
      {"an insert before the selection", kList, LM_INSERTITEM, Index(0), Text("a"), 0, {}},
      {"keeps the selected item", kList, LM_QUERYSELECTION, nullptr, nullptr, 1, {}},
      {"a null text is an empty item", kList, LM_INSERTITEM, Index(LIT_END), nullptr, 2, {}},
      {"three items", kList, LM_QUERYITEMCOUNT, nullptr, nullptr, 3, {}},
      {"an index outside the list", kList, LM_SELECTITEM, Index(3), Long(TRUE), FALSE, {}},
      {"a negative index", kList, LM_SELECTITEM, Index(-2), Long(TRUE), FALSE, {}},
      {"the selected item again", kList, LM_SELECTITEM, Index(1), Long(TRUE), TRUE, {}},
      {"another item notifies",
       kList,
       LM_SELECTITEM,
       Index(2),
       Long(TRUE),
       TRUE,
       {Control(kList, CBN_LBSELECT)}},
      {"a list emptied", kList, LM_DELETEALL, nullptr, nullptr, 0, {}},
      {"has no selection", kList, LM_QUERYSELECTION, nullptr, nullptr, kNone, {}},
  };
  // The list steps run the same way: "b" lands at 0 and is selected, "a" before it moves the
  // selection to 1, and the null text appends at 2. Selecting 1 again is silent; selecting 2
  // notifies.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // EXPECT lets the later steps run after a failure. As they build on the earlier state, the
    // first failure reported is the one to look at.
    EXPECT_EQ(Send(step.id, step.msg, step.mp1, step.mp2), step.answer);
    // Has to run at every step, even where nothing is expected, or a stray note would be blamed on
    // the next one. Order counts in the comparison.
    EXPECT_EQ(Notified(), step.notified);
  }
}

// The spin button's value, read as a number and as the field's text, into
// buffers of every kind.
TEST_F(ControlMessagesTest, SpinValueIntoBuffers) {
  // Set before the value, since a value is held to the limits in force; 12345 lies within -5 to
  // 99999.
  Send(kSpin, SPBM_SETLIMITS, Long(99999), Long(-5));
  Send(kSpin, SPBM_SETCURRENTVALUE, Long(12345));
  int value = -1;
  // With mp2 left null the buffer size is 0, which asks for the number, written through mp1 as an
  // int. A size other than 0 asks for the text.
  EXPECT_EQ(Send(kSpin, SPBM_QUERYVALUE, &value), TRUE);
  EXPECT_EQ(value, 12345);
  EXPECT_EQ(Send(kSpin, SPBM_QUERYVALUE, nullptr), TRUE) << "a null int receives nothing";
  EXPECT_EQ(Send(kSpin, SPBM_QUERYVALUE, nullptr, MPFROM2SHORT(8, 0)), TRUE) << "nor a null buffer";

  char text[8];
  // The filler makes each written byte visible. The call is told of 4 bytes out of 8, so "12345"
  // becomes three digits and a terminator in text[0] to text[3], and text[4] must keep its '#'.
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(Send(kSpin, SPBM_QUERYVALUE, text, MPFROM2SHORT(4, 0)), TRUE);
  EXPECT_STREQ(text, "123") << "cut to the buffer";
  EXPECT_EQ(text[4], '#') << "nothing written past it";
  // The buffer still holds "123", so reading back an empty string proves that the terminator was
  // written.
  Send(kSpin, SPBM_QUERYVALUE, text, MPFROM2SHORT(1, 0));
  EXPECT_STREQ(text, "") << "room for the terminator alone";

  // Reset because value still holds 12345 from the first query; -1 afterwards shows that the
  // refused query wrote nothing.
  value = -1;
  EXPECT_EQ(Send(kList, SPBM_QUERYVALUE, &value), FALSE) << "a list has no value";
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(Notified().empty()) << "queries and settings never notify";
}

}  // namespace
