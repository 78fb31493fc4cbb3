// The dialog manager: the dialog procedure's answers, DialogBox and its modal
// loop with the message-filter chain, the dialog keyboard and the controls'
// notifications.
#include "user_fixture.h"

namespace drune::platform::testing {
namespace {

WORD IdOf(HWND h) { return GetWindowWord(h, GWW_ID); }
// The mask drops the window-style bits, so the result compares directly with values such as
// BS_PUSHBUTTON.
DWORD ButtonType(HWND dlg, int id) {
  return static_cast<DWORD>(GetWindowLong(GetDlgItem(dlg, static_cast<std::int16_t>(id)), GWL_STYLE)) &
         BS_TYPEMASK;
}

// ---------------------------------------------------------------- the procedure's answers

using DialogManager = CoreTest;

// The procedure gives the same answer to two messages, FALSE in the first pass and TRUE in the
// second. FALSE lets the default processing supply the result. TRUE ends the handling there, and
// the sender gets 0.
TEST_F(DialogManager, FalseMeansTheDefaultTrueMeansHandledWithResultZero) {
  HWND owner = Top();
  bool handle = false;
  dlgAnswer = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<BOOL> {
    if (msg == DM_GETDEFID || msg == WM_NCACTIVATE) return handle ? TRUE : FALSE;
    return std::nullopt;
  };
  struct Seen {
    LRESULT defId;
    HWND activeAfter;
  } seen[2]{};
  HWND other = Top({200, 200, 220, 220});  // not owned by the dialog's owner
  SetActiveWindow(owner);
  RunDialog(100, owner, {Do([&] {
              for (int i = 0; i < 2; ++i) {
                handle = i == 1;
                // Each pass starts with the dialog active again, because the first pass ends with
                // the activation gone to the other window.
                SetActiveWindow(dlg);
                seen[i].defId = SendMessage(dlg, DM_GETDEFID, 0, 0);
                SetActiveWindow(other);
                seen[i].activeAfter = GetActiveWindow();
              }
              // The answer goes back to FALSE so that the dialog stops refusing to give up the
              // activation for the rest of its life.
              handle = false;
              SetActiveWindow(dlg);
            })});
  EXPECT_EQ(seen[0].defId, MAKELONG(IDOK, DC_HASDEFID));
  EXPECT_EQ(seen[0].activeAfter, other) << "FALSE: the default lets the activation go";
  // With TRUE neither the id nor the DC_HASDEFID flag reaches the sender, since the default
  // processing that would build the pair is skipped.
  EXPECT_EQ(seen[1].defId, 0);
  EXPECT_EQ(seen[1].activeAfter, dlg) << "TRUE for WM_NCACTIVATE(0) refuses";
}

TEST_F(DialogManager, InitDialogTrueFocusesTheFirstTabStopFalseKeepsTheProceduresChoice) {
  for (BOOL answer : {TRUE, FALSE}) {
    HWND owner = Top();
    dlgAnswer = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<BOOL> {
      if (msg != WM_INITDIALOG) return std::nullopt;
      // The focus is set to 14 in both passes, so the difference in the outcome comes from the
      // return value alone: after TRUE the manager moves it to 10, after FALSE it stays on 14.
      SetFocus(GetDlgItem(h, 14));
      return answer;
    };
    WORD focus = 0;
    RunDialog(100, owner, {Do([&] { focus = IdOf(GetFocus()); })});
    EXPECT_EQ(focus, answer ? 10 : 14) << answer;
    DestroyWindow(owner);
  }
}

// The two probes start at the opposite of what is expected, TRUE and 0, so a step that never ran
// would fail the test. The owner must be enabled again and hold both activation and focus once the
// dialog has ended.
TEST_F(DialogManager, DialogBoxDisablesTheOwnerAndGivesBackActivationAndResult) {
  HWND owner = Top();
  BOOL enabledInside = TRUE;
  HWND activeInside = 0;
  int r = RunDialog(100, owner, {Do([&] {
                      enabledInside = IsWindowEnabled(owner);
                      activeInside = GetActiveWindow();
                      // The value given here comes back through the modal loop as the result of
                      // RunDialog.
                      End(42);
                    })});
  EXPECT_EQ(r, 42);
  EXPECT_FALSE(enabledInside);
  EXPECT_EQ(activeInside, dlg);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), owner);
}

// An outer dialog opens an inner one from one of its own steps, so two modal loops are nested.
// When the inner one ends, the outer must be active again with the focus on the control that had
// it, not on its first tab stop.
TEST_F(DialogManager, DialogOwnedByADialogGivesTheFocusBackWhereItWas) {
  HWND owner = Top();
  HWND outer = 0;
  BOOL outerEnabledInside = TRUE;
  int innerResult = 0;
  WORD focusAfter = 0;
  HWND activeAfter = 0;
  // Control 14 differs from 10, where the focus starts, so a focus that was merely reset would
  // show up as 10.
  std::vector<Step> steps = Key('N', 'n', {VK_MENU});  // the focus to control 14
  steps.push_back(Do([&] {
    outer = dlg;
    // The inner dialog's loop runs the next step.
    backend.steps.push_front(Do([&] {
      // This runs while the DialogBox call below is still waiting, and End(5) is what lets that
      // call return. It was put at the front of the queue because the inner loop would otherwise
      // take the outer dialog's next step, the one that reads the focus afterwards.
      outerEnabledInside = IsWindowEnabled(outer);
      End(5);
    }));
    FARPROC proc = MakeProcInstance(&RecordingDlgProc, kInst);
    innerResult = DialogBox(kInst, 101, outer, proc);
    // The instance is released only after DialogBox has returned, since the inner dialog is called
    // through it for as long as it is up.
    FreeProcInstance(proc);
    // Later code reads the outer dialog through dlg, so it is pointed back at that window once the
    // inner one has ended.
    dlg = outer;
  }));
  steps.push_back(Do([&] {
    focusAfter = IdOf(GetFocus());
    activeAfter = GetActiveWindow();
  }));
  RunDialog(100, owner, steps);
  EXPECT_EQ(innerResult, 5);
  EXPECT_FALSE(outerEnabledInside);
  EXPECT_EQ(activeAfter, outer);
  EXPECT_EQ(focusAfter, 14);
}

// The owner's timer has a period of 10 and the dialog's only step is set for clock 45, so the
// modal loop must deliver the ticks at 10, 20, 30 and 40. The next would be due at 50, after that
// step.
TEST_F(DialogManager, ModalLoopKeepsOtherWindowsTimersTicking) {
  HWND owner = Top();
  std::vector<std::uint32_t> ticks;
  wndAnswer = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == owner && msg == WM_TIMER) ticks.push_back(backend.now);
    return std::nullopt;
  };
  SetTimer(owner, 1, 10, 0);
  RunDialog(100, owner, {At(45)});
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{10, 20, 30, 40}));
}

// ---------------------------------------------------------------- the message-filter chain

struct HookLog {
  struct Call {
    // 0 is the hook installed first, 1 the one installed after it.
    int hook;
    std::int16_t code;
    HWND hwnd;
    UINT msg;
  };
  std::vector<Call> calls;
  FARPROC next[2] = {};  // what SetWindowsHook gave each hook
  // The raw value of the last call is kept so that the test can try to resolve it after the loop
  // has ended.
  LPARAM lastToken = 0;
};
// A hook procedure gets no user pointer, so both reach the log through this global. It must be set
// before the first hook is installed, because Filter uses it without a check, and it is cleared
// after the last is removed.
HookLog* g_hooks = nullptr;

LRESULT Filter(int which, std::int16_t code, WPARAM w, LPARAM l) {
  const MSG* m = static_cast<const MSG*>(LParamToPointer(l));
  // When the token resolves to no message the call is still logged, with a zero window and
  // message, so the count of calls stays complete.
  g_hooks->calls.push_back({which, code, m != nullptr ? m->hwnd : HWND{0}, m != nullptr ? m->message : UINT{0}});
  g_hooks->lastToken = l;
  // Only the newer hook swallows this message. It returns without DefHookProc, so the older hook
  // is not called for it at all.
  if (m != nullptr && m->message == WM_USER + 5 && which == 1) return 1;  // swallowed
  // Each hook hands on through the value SetWindowsHook gave it. The newer one therefore reaches
  // the older, whose own value is 0, the end of the chain.
  return static_cast<LRESULT>(DefHookProc(code, w, l, &g_hooks->next[which]));
}
LRESULT Older(std::int16_t code, WPARAM w, LPARAM l) { return Filter(0, code, w, l); }
LRESULT Newer(std::int16_t code, WPARAM w, LPARAM l) { return Filter(1, code, w, l); }

TEST_F(DialogManager, MessageFilterChainSeesEachMessageBeforeItIsDispatched) {
  HookLog log;
  g_hooks = &log;
  HWND owner = Top();
  FARPROC older = MakeProcInstance(&Older, kInst);
  FARPROC newer = MakeProcInstance(&Newer, kInst);
  // The order of installation matters: the last hook installed is called first, and each call
  // returns the previous head, 0 for the first and older for the second.
  log.next[0] = SetWindowsHook(WH_MSGFILTER, older);
  log.next[1] = SetWindowsHook(WH_MSGFILTER, newer);
  EXPECT_EQ(log.next[0], 0u);
  EXPECT_EQ(log.next[1], older);
  std::size_t afterUnhook = 0;
  RunDialog(100, owner, {Do([&] {
                           PostMessage(dlg, WM_USER + 5, 0, 0);
                           PostMessage(dlg, WM_USER + 6, 0, 0);
                         }),
                         Do([&] {
                           EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, newer));
                           // Taken straight after the removal, this index splits the log: each
                           // entry from here on must belong to the older hook.
                           afterUnhook = log.calls.size();
                           PostMessage(dlg, WM_USER + 7, 0, 0);
                         })});
  auto dialogGot = [&](UINT m) {
    return std::any_of(dlgGot.begin(), dlgGot.end(), [&](const Got& g) { return g.msg == m; });
  };
  EXPECT_FALSE(dialogGot(WM_USER + 5)) << "a nonzero answer skips the message";
  EXPECT_TRUE(dialogGot(WM_USER + 6));
  EXPECT_TRUE(dialogGot(WM_USER + 7));
  std::vector<std::pair<int, UINT>> user;
  for (const HookLog::Call& c : log.calls) {
    EXPECT_EQ(c.code, MSGF_DIALOGBOX);
    if (c.msg >= WM_USER + 5 && c.msg <= WM_USER + 7) {
      EXPECT_EQ(c.hwnd, dlg);
      user.emplace_back(c.hook, c.msg);
    }
  }
  // WM_USER + 5 stops at the newer hook, + 6 passes from the newer to the older, and + 7 is posted
  // after the newer has been removed, so the older alone sees it. Filtering to these three keeps
  // the dialog's other traffic out of the comparison.
  EXPECT_EQ(user, (std::vector<std::pair<int, UINT>>{
                      {1, WM_USER + 5}, {1, WM_USER + 6}, {0, WM_USER + 6}, {0, WM_USER + 7}}));
  for (std::size_t i = afterUnhook; i < log.calls.size(); ++i) EXPECT_EQ(log.calls[i].hook, 0);
  EXPECT_EQ(LParamToPointer(log.lastToken), nullptr) << "the MSG is lent only for the call";
  EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, older));
  // A hook already removed is no longer in the chain, so a second removal reports failure.
  EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, older));
  FreeProcInstance(newer);
  FreeProcInstance(older);
  g_hooks = nullptr;
}

// ---------------------------------------------------------------- the dialog keyboard

constexpr UINT kMark = 0xFFFF;
constexpr WORD kTab = VK_TAB;

struct KeysCase {
  const char* name;
  UINT tpl;
  std::vector<Step> keys;
  std::vector<WORD> clicks;  // WM_COMMAND ids with BN_CLICKED, kMark where a Mark() step ran
  WORD focus;                // the focused control's id at the end
};

class DialogKeys : public CoreTest, public ::testing::WithParamInterface<KeysCase> {};

// Joins the parts in order. A single step goes in as a braced list of one, which lets it stand
// beside the lists that Key returns.
std::vector<Step> Cat(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Steps that reach the running dialog through the fixture of the test running.
CoreTest* g_test = nullptr;
// The case tables are built before any fixture or dialog exists, so their steps cannot capture
// one. They look it up here when they run. The constructor and destructor keep g_test valid for
// just the lifetime of one test.
class DialogKeysWithHandle : public DialogKeys {
 protected:
  DialogKeysWithHandle() { g_test = this; }
  ~DialogKeysWithHandle() override { g_test = nullptr; }

 public:
  static HWND Dlg() { return static_cast<DialogKeysWithHandle*>(g_test)->dlg; }
  // The mark goes into the same list as the real messages, so its place among the clicks shows
  // what came before it and what after.
  static void MarkNow() { static_cast<DialogKeysWithHandle*>(g_test)->dlgGot.push_back({0, kMark, 0, 0}); }
};
Step SetDefId(WORD id) {
  // Only the id is captured; the dialog's handle is read when the step runs.
  return Do([id] { SendMessage(DialogKeysWithHandle::Dlg(), DM_SETDEFID, id, 0); });
}
Step Mark() { return Do([] { DialogKeysWithHandle::MarkNow(); }); }

TEST_P(DialogKeysWithHandle, KeysActOnTheDialog) {
  const KeysCase& c = GetParam();
  HWND owner = Top();
  WORD focus = 0;
  std::vector<Step> steps = c.keys;
  // The focus is read in a last step, after the case's keys and while the dialog is still up.
  steps.push_back(Do([&] { focus = IdOf(GetFocus()); }));
  RunDialog(c.tpl, owner, steps);
  std::vector<WORD> clicks;
  for (const Got& g : dlgGot) {
    // The high word of lParam is the notification code. BN_CLICKED is 0, so a command without a
    // control, such as IDCANCEL from Escape, is counted too, while an edit's notifications have
    // nonzero codes and are left out.
    if (g.msg == WM_COMMAND && HIWORD(static_cast<DWORD>(g.l)) == BN_CLICKED) clicks.push_back(g.w);
    if (g.msg == kMark) clicks.push_back(kMark);
  }
  EXPECT_EQ(clicks, c.clicks);
  EXPECT_EQ(focus, c.focus);
}

// In template 100 the focus starts on 10 and Tab goes on to 11 and then 14, passing the disabled
// 12; IDOK is last, so Shift+Tab from 10 lands there. In SpaceClicksOnRelease the mark lies
// between press and release, and the expected kMark before 11 shows that the click comes with the
// release.
INSTANTIATE_TEST_SUITE_P(
    Core, DialogKeysWithHandle,
    ::testing::Values(
        KeysCase{"TabSkipsDisabled", 100, Cat({Key(kTab), Key(kTab)}), {}, 14},
        KeysCase{"ShiftTabWrapsToTheLast", 100, Key(kTab, 0, {VK_SHIFT}), {}, IDOK},
        KeysCase{"TabWrapsToTheFirst", 100, Cat({Key(kTab, 0, {VK_SHIFT}), Key(kTab)}), {}, 10},
        KeysCase{"EnterInAnEditGivesTheDefault", 100, Key(VK_RETURN, '\r'), {IDOK}, 10},
        KeysCase{"EnterOnAPushButtonGivesIt", 100, Cat({Key(kTab), Key(VK_RETURN, '\r')}), {11}, 11},
        KeysCase{"EnterGivesTheNewDefault", 100, Cat({{SetDefId(11)}, Key(VK_RETURN, '\r')}), {11}, 10},
        KeysCase{"DisabledDefaultDoesNothing", 100, Cat({{SetDefId(12)}, Key(VK_RETURN, '\r')}), {}, 10},
        KeysCase{"EnterWithoutDefaultIsIdOk", 101, Key(VK_RETURN, '\r'), {IDOK}, 10},
        KeysCase{"EscapeIsCancelWithoutAButton", 100, Key(VK_ESCAPE, 0x1B), {IDCANCEL}, 10},
        KeysCase{"AltLabelMnemonicFocusesTheNextTabStop", 100, Key('N', 'n', {VK_MENU}), {}, 14},
        KeysCase{"AltButtonMnemonicClicksIt", 100, Key('A', 'a', {VK_MENU}), {11}, 11},
        KeysCase{"AltMnemonicOfADisabledButtonDoesNothing", 100, Key('D', 'd', {VK_MENU}), {}, 10},
        KeysCase{"SpaceClicksOnRelease", 100,
                 Cat({Key(kTab), {Down(VK_SPACE, ' '), Mark(), Up(VK_SPACE)}}), {kMark, 11}, 11},
        KeysCase{"SpaceInAnEditTypes", 100, Key(VK_SPACE, ' '), {}, 10}),
    [](const auto& p) { return std::string(p.param.name); });

using DialogControls = CoreTest;

TEST_F(DialogControls, CommandCarriesTheControlAndCodeAndCheckBoxFlipsFirst) {
  HWND owner = Top();
  // 99 is no state a check box can report, so it remains visible if the click never arrives.
  UINT checkAtClick = 99;
  dlgAnswer = [&](HWND h, UINT msg, WPARAM w, LPARAM l) -> std::optional<BOOL> {
    if (msg != WM_COMMAND) return std::nullopt;
    // The state is read while the command is being handled. A 1 here means that the box was
    // flipped before its parent was told.
    if (w == 15) checkAtClick = IsDlgButtonChecked(h, 15);
    // The low word of lParam is the control's window, which must be the one that the id in wParam
    // names.
    EXPECT_EQ(LOWORD(static_cast<DWORD>(l)), GetDlgItem(h, static_cast<std::int16_t>(w))) << w;
    return std::nullopt;
  };
  // Three Tabs lead from 10 over 11 and 14 to the check box 15. Space then clicks it, and Enter
  // goes to the default button.
  RunDialog(100, owner, Cat({Key(kTab), Key(kTab), Key(kTab), Key(VK_SPACE, ' '), Key(VK_RETURN, '\r')}));
  EXPECT_EQ(checkAtClick, 1u);
  std::vector<Got> commands;
  for (const Got& g : dlgGot)
    if (g.msg == WM_COMMAND && HIWORD(static_cast<DWORD>(g.l)) == BN_CLICKED) commands.push_back(g);
  ASSERT_EQ(commands.size(), 2u);
  // The check box has the focus: Enter goes to the default button.
  EXPECT_EQ(commands[0].w, 15);
  EXPECT_EQ(commands[1].w, IDOK);
}

TEST_F(DialogControls, EditNotifiesInOrderAndLimitTextCapsTyping) {
  HWND owner = Top();
  std::vector<std::pair<WORD, WORD>> notes;  // id, code
  HWND edit10 = 0;
  LPARAM firstLParam = 0;
  dlgAnswer = [&](HWND h, UINT msg, WPARAM w, LPARAM l) -> std::optional<BOOL> {
    if (msg == WM_COMMAND && HIWORD(static_cast<DWORD>(l)) != BN_CLICKED) {
      if (notes.empty()) {
        // The control's handle is fetched on the first notification, while the dialog exists, for
        // the comparison after the run.
        edit10 = GetDlgItem(h, 10);
        firstLParam = l;
      }
      notes.emplace_back(w, HIWORD(static_cast<DWORD>(l)));
    }
    return std::nullopt;
  };
  char typed[16] = "?";
  RunDialog(100, owner,
            Cat({{Do([&] { SendDlgItemMessage(dlg, 10, EM_LIMITTEXT, 2, 0); })},
                 Key('A', 'a'), Key('B', 'b'), Key('C', 'c'), Key(kTab),
                 {Do([&] { GetDlgItemText(dlg, 10, typed, sizeof typed); })}}));
  EXPECT_STREQ(typed, "ab");
  EXPECT_EQ(firstLParam, MAKELONG(edit10, EN_SETFOCUS));
  // Two characters fit the limit, and each gives an EN_UPDATE followed by an EN_CHANGE. The third
  // is refused and gives neither, so the next note is the EN_KILLFOCUS that Tab causes.
  EXPECT_EQ(notes, (std::vector<std::pair<WORD, WORD>>{{10, EN_SETFOCUS},
                                                        {10, EN_UPDATE},
                                                        {10, EN_CHANGE},
                                                        {10, EN_UPDATE},
                                                        {10, EN_CHANGE},
                                                        {10, EN_KILLFOCUS}}));
}

TEST_F(DialogControls, ACharacterTheSetCannotHoldIsRefusedAloudInAFieldOnly) {
  HWND owner = Top();
  char typed[16] = "?";
  int beepsInTheField = -1;
  // Text(0) stands for the character that cannot be held. The edit must skip it, keep a and b, and
  // sound the bell once.
  RunDialog(100, owner,
            {Text('a'), Text(0), Text('b'),
             Do([&] {
               // The count is taken before the focus moves to the button, so the two controls can
               // be told apart: 1 here, and still 1 after the last Text(0).
               beepsInTheField = backend.beeps;
               GetDlgItemText(dlg, 10, typed, sizeof typed);
               SetFocus(GetDlgItem(dlg, 11));  // a button wants no characters
             }),
             Text(0)});
  EXPECT_STREQ(typed, "ab");
  EXPECT_EQ(beepsInTheField, 1);
  EXPECT_EQ(backend.beeps, 1) << "a button is not told of characters with the bell";
}

TEST_F(DialogControls, GetDlgItemTextCutsToTheBufferAndAlwaysTerminates) {
  HWND owner = Top();
  // The size includes the terminator: size 6 gives the five characters of hello, and size 1 only
  // the terminator. With size 0 nothing may be written, so the # put in beforehand must survive.
  struct Case {
    int id;  // an edit and a button answer through different code
    std::int16_t size;
    const char* want;
    int length;
  } cases[] = {{10, 100, "hello world", 11}, {10, 6, "hello", 5}, {10, 1, "", 0}, {10, 0, "#", 0},
               {11, 100, "hello world", 11}, {11, 6, "hello", 5}, {11, 1, "", 0}, {11, 0, "#", 0}};
  RunDialog(100, owner, {Do([&] {
              for (const Case& c : cases) {
                SetDlgItemText(dlg, static_cast<std::int16_t>(c.id), "hello world");
                char buf[32] = "#";
                EXPECT_EQ(GetDlgItemText(dlg, static_cast<std::int16_t>(c.id), buf, c.size), c.length)
                    << c.id << " " << c.size;
                EXPECT_STREQ(buf, c.want) << c.id << " " << c.size;
              }
              char buf[8] = "#";
              // A missing control returns 0 but still empties the buffer, unlike the size 0 case
              // above.
              EXPECT_EQ(GetDlgItemText(dlg, 77, buf, sizeof buf), 0) << "no such control";
              EXPECT_STREQ(buf, "");
            })});
}

// The look is sampled five times: at the start, after 11 becomes the default, after IDOK is set
// back, with the focus on 11, and after Shift+Tab to 10. A focused push button takes the default
// look without changing the default id, and IDOK has it again once the focus is back in the edit.
TEST_F(DialogControls, DefaultLookFollowsTheDefaultIdAndTheFocusedPushButton) {
  HWND owner = Top();
  std::vector<std::pair<DWORD, DWORD>> looks;  // types of 11 and OK
  auto look = [&] { looks.emplace_back(ButtonType(dlg, 11), ButtonType(dlg, IDOK)); };
  LRESULT defId = 0;
  RunDialog(100, owner, Cat({{Do(look), Do([&] { SendMessage(dlg, DM_SETDEFID, 11, 0); }), Do(look),
                              Do([&] { defId = SendMessage(dlg, DM_GETDEFID, 0, 0); }),
                              Do([&] { SendMessage(dlg, DM_SETDEFID, IDOK, 0); }), Do(look)},
                             Key(kTab), {Do(look)}, Key(kTab, 0, {VK_SHIFT}), {Do(look)}}));
  EXPECT_EQ(defId, MAKELONG(11, DC_HASDEFID));
  using L = std::pair<DWORD, DWORD>;
  EXPECT_EQ(looks, (std::vector<L>{{BS_PUSHBUTTON, BS_DEFPUSHBUTTON},
                                   {BS_DEFPUSHBUTTON, BS_PUSHBUTTON},
                                   {BS_PUSHBUTTON, BS_DEFPUSHBUTTON},
                                   {BS_DEFPUSHBUTTON, BS_PUSHBUTTON},  // focus on 11
                                   {BS_PUSHBUTTON, BS_DEFPUSHBUTTON}}));
}

}  // namespace
}  // namespace drune::platform::testing
