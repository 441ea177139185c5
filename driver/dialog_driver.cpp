// The font dialog driver.
//
// A CBT hook on the thread sees the dialog being activated when the modal
// loop shows it, and arms a one-shot thread timer; a slower thread timer polls
// as well, in case an activation is missed. Both are dispatched by whatever
// message loop runs on the thread (the dialog's own modal loop, a message box
// of it), so the answering code runs as an ordinary message handler, never
// inside the hook. The dialog is answered the way a user's clicks would do:
// the selection is set and the notification the control would send
// (CBN_SELCHANGE, BN_CLICKED) is sent to the dialog, so that the dialog's own
// code updates its LOGFONT; OK and Cancel are WM_COMMAND BN_CLICKED of the
// buttons.
#include "dialog_driver.h"

#include <dlgs.h>

#include "fault_stop.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace dialogdriver {

namespace {

const UINT PollPeriodMs = 50;

std::string WindowText(HWND window)
{
    char text[256];
    text[0] = '\0';
    if (window != nullptr)
        GetWindowTextA(window, text, sizeof text);
    return text;
}

bool HasClass(HWND window, const char* name)
{
    char cls[64];
    return window != nullptr && GetClassNameA(window, cls, sizeof cls) > 0 && lstrcmpiA(cls, name) == 0;
}

const char* StyleName(Style style)
{
    switch (style) {
    case Style::Regular: return "Regular";
    case Style::Italic: return "Italic";
    case Style::Bold: return "Bold";
    case Style::BoldItalic: return "Bold Italic";
    case Style::Keep: break;
    }
    return nullptr;
}

}  // namespace

bool IsFontDialog(HWND window)
{
    return HasClass(window, "#32770") && HasClass(GetDlgItem(window, cmb1), "ComboBox") &&
           HasClass(GetDlgItem(window, cmb2), "ComboBox") &&
           HasClass(GetDlgItem(window, cmb3), "ComboBox") && GetDlgItem(window, IDOK) != nullptr;
}

// Everything the driver knows about one ScopedAnswer.
struct Driver {
    Answer answer;
    Observation observed;
    int answered = 0;
    DWORD thread = 0;
    HHOOK hook = nullptr;
    UINT_PTR pollTimer = 0;
    HWND busy = nullptr;         // the dialog being answered
    HWND pressing = nullptr;     // the dialog whose OK or Cancel is being pressed
    HWND lastDialog = nullptr;   // the dialog answered last
    Driver* previous = nullptr;  // the thread's enclosing ScopedAnswer

    void AddError(const std::string& text);
    void Scan();
    void Handle(HWND dialog);
    void Observe(HWND dialog);
    std::string Apply(HWND dialog);
    void Close(HWND dialog, int button);
    void EndForeignBoxes(HWND dialog);
};

struct ScopedAnswer::State : Driver {};

namespace {

// The thread's innermost ScopedAnswer.
DWORD CurrentSlot = TlsAlloc();  // NOLINT(cert-err58-cpp): a C function of the system throws nothing

Driver* Current()
{
    return static_cast<Driver*>(TlsGetValue(CurrentSlot));
}

void CALLBACK PollTimer(HWND, UINT, UINT_PTR, DWORD)
{
    TimerCallbackScope faultsEndTheProgram;
    if (Driver* state = Current())
        state->Scan();
}

void CALLBACK QuickTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    TimerCallbackScope faultsEndTheProgram;
    KillTimer(nullptr, id);
    if (Driver* state = Current())
        state->Scan();
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    Driver* state = Current();
    if (code == HCBT_ACTIVATE && state != nullptr && IsFontDialog(reinterpret_cast<HWND>(wParam)))
        SetTimer(nullptr, 0, USER_TIMER_MINIMUM, QuickTimer);
    return CallNextHookEx(state != nullptr ? state->hook : nullptr, code, wParam, lParam);
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindowsOfThread()
{
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Selects item index of a combo box of the dialog and tells the dialog, as
// the combo box does when the user picks an item.
void SelectComboItem(HWND dialog, int id, LRESULT index)
{
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Picks the item whose text is exactly `text`; false when there is none.
bool SelectComboText(HWND dialog, int id, const std::string& text)
{
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR)
        return false;
    SelectComboItem(dialog, id, index);
    return true;
}

// Checks or clears an auto check box the way a click does: the state
// changes, then the dialog gets BN_CLICKED.
void SetCheck(HWND dialog, int id, bool checked)
{
    HWND box = GetDlgItem(dialog, id);
    const bool now = SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (now == checked)
        return;
    SendMessageA(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(box));
}

// The texts of a combo box's items, separated by ", ".
std::string ComboItems(HWND dialog, int id)
{
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    std::string items;
    for (LRESULT i = 0; i < count; i++) {
        char text[256];
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length == CB_ERR || length >= static_cast<LRESULT>(sizeof text))
            continue;
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items += (items.empty() ? "" : ", ") + std::string(text);
    }
    return items;
}

bool Shown(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && IsWindowVisible(control);
}

// EndDialog hides the dialog at once; the modal loop destroys it later.
bool StillOpen(HWND dialog)
{
    return IsWindow(dialog) && IsWindowVisible(dialog);
}

}  // namespace

void Driver::AddError(const std::string& text)
{
    if (!observed.error.empty())
        observed.error += "; ";
    observed.error += text;
}

void Driver::Scan()
{
    for (HWND window : TopLevelWindowsOfThread()) {
        if (!IsWindowVisible(window))
            continue;
        HWND owner = GetWindow(window, GW_OWNER);
        if (owner != nullptr && !IsFontDialog(window) && IsFontDialog(owner) &&
            (owner == pressing || owner != busy)) {
            // A box of the dialog's own (a refused value on OK, a complaint
            // while it starts) that nobody is there to answer: ended here.
            // While whileOpen runs, the dialog's boxes are its business.
            EndForeignBoxes(owner);
            continue;
        }
        if (!IsFontDialog(window))
            continue;
        if (window == busy)
            continue;
        if (busy != nullptr) {
            AddError("a second font dialog opened while one was open; cancelled");
            Close(window, IDCANCEL);
            continue;
        }
        if (window == lastDialog) {
            // Answered before and still shown: it refused to close.
            AddError("the font dialog stayed open after it was answered; ended");
            EndDialog(window, 0);
            continue;
        }
        Handle(window);
    }
}

void Driver::Observe(HWND dialog)
{
    std::string error = std::move(observed.error);
    observed = Observation();
    observed.error = std::move(error);
    observed.opened = true;
    observed.dialog = dialog;
    observed.owner = GetWindow(dialog, GW_OWNER);
    observed.face = WindowText(GetDlgItem(dialog, cmb1));
    observed.style = WindowText(GetDlgItem(dialog, cmb2));
    observed.size = WindowText(GetDlgItem(dialog, cmb3));
    observed.effectsShown = Shown(dialog, chx1) && Shown(dialog, chx2) && Shown(dialog, cmb4);
    observed.colour = CLR_INVALID;
    HWND colours = GetDlgItem(dialog, cmb4);
    if (colours != nullptr) {
        const LRESULT selected = SendMessageA(colours, CB_GETCURSEL, 0, 0);
        if (selected != CB_ERR)
            observed.colour = static_cast<COLORREF>(SendMessageA(colours, CB_GETITEMDATA, selected, 0));
    }
}

std::string Driver::Apply(HWND dialog)
{
    if (!answer.face.empty()) {
        if (!SelectComboText(dialog, cmb1, answer.face))
            return "the face list has no \"" + answer.face + "\"";
        // The list finds a face in any case, as a user typing it would;
        // the box then shows the list's own spelling.
        if (lstrcmpiA(WindowText(GetDlgItem(dialog, cmb1)).c_str(), answer.face.c_str()) != 0)
            return "the face box did not take \"" + answer.face + "\"";
    }
    if (const char* style = StyleName(answer.style)) {
        if (!SelectComboText(dialog, cmb2, style))
            return std::string("the style list has no \"") + style + "\"";
    }
    const std::string text = !answer.sizeText.empty() ? answer.sizeText
                             : answer.size > 0        ? std::to_string(answer.size)
                                                      : std::string();
    if (!text.empty()) {
        if (!SelectComboText(dialog, cmb3, text)) {
            // Not a listed size: typed into the box, as a user may. With no
            // list item selected the dialog takes the size from the text.
            HWND box = GetDlgItem(dialog, cmb3);
            SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            SetWindowTextA(box, text.c_str());
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb3, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(box));
        }
        if (WindowText(GetDlgItem(dialog, cmb3)) != text)
            return "the size box did not take " + text;
    }
    const bool effects = Shown(dialog, chx1) && Shown(dialog, chx2) && Shown(dialog, cmb4);
    if (!effects && (answer.underline || answer.strikeOut || !answer.colour.empty()))
        return "underline, strike-out or colour asked for, but the dialog hides the effects";
    if (effects) {
        SetCheck(dialog, chx2, answer.underline);
        SetCheck(dialog, chx1, answer.strikeOut);
    }
    if (!answer.colour.empty() && !SelectComboText(dialog, cmb4, answer.colour))
        return "the colour list has no \"" + answer.colour + "\" (it has " + ComboItems(dialog, cmb4) + ")";
    return std::string();
}

void Driver::Close(HWND dialog, int button)
{
    HWND previous = pressing;
    pressing = dialog;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    pressing = previous;
}

void Driver::EndForeignBoxes(HWND dialog)
{
    for (HWND window : TopLevelWindowsOfThread()) {
        if (window == dialog || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != dialog)
            continue;
        // A message box keeps its text in a static control with id 0xFFFF.
        std::string text = WindowText(GetDlgItem(window, 0xFFFF));
        if (text.empty())
            text = WindowText(window);
        AddError("the font dialog showed \"" + text + "\" when answered");
        if (HasClass(window, "#32770"))
            EndDialog(window, IDCANCEL);
        else
            PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

void Driver::Handle(HWND dialog)
{
    busy = dialog;
    Observe(dialog);
    std::string reason;
    if (!answer.screenshotPath.empty() && !SaveWindowPng(dialog, answer.screenshotPath, &reason))
        AddError("could not save " + answer.screenshotPath + ": " + reason);

    if (answer.whileOpen) {
        try {
            answer.whileOpen(dialog);
        } catch (const std::exception& e) {
            AddError(std::string("whileOpen threw: ") + e.what());
        } catch (...) {
            AddError("whileOpen threw");
        }
    }

    if (!StillOpen(dialog)) {
        AddError("the font dialog closed before it was answered");
    } else {
        std::string problem;
        try {
            problem = Apply(dialog);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        const int button = problem.empty() && answer.confirm ? IDOK : IDCANCEL;
        if (!problem.empty())
            AddError(problem + "; cancelled");
        Close(dialog, button);
        if (StillOpen(dialog) && button == IDOK) {
            AddError("the font dialog refused OK; cancelled");
            Close(dialog, IDCANCEL);
        }
        if (StillOpen(dialog)) {
            AddError("the font dialog did not close; ended");
            EndDialog(dialog, 0);
        }
    }
    answered++;
    lastDialog = dialog;
    busy = nullptr;
}

ScopedAnswer::ScopedAnswer(Answer answer) : state_(new State)
{
    state_->answer = std::move(answer);
    state_->thread = GetCurrentThreadId();
    state_->previous = Current();
    TlsSetValue(CurrentSlot, state_);
    state_->hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, state_->thread);
    state_->pollTimer = SetTimer(nullptr, 0, PollPeriodMs, PollTimer);
    if (state_->hook == nullptr || state_->pollTimer == 0)
        state_->AddError("could not install the hook or the timer");
}

ScopedAnswer::~ScopedAnswer()
{
    if (state_->hook != nullptr)
        UnhookWindowsHookEx(state_->hook);
    if (state_->pollTimer != 0)
        KillTimer(nullptr, state_->pollTimer);
    TlsSetValue(CurrentSlot, state_->previous);
    delete state_;
}

const Observation& ScopedAnswer::observed() const
{
    return state_->observed;
}

int ScopedAnswer::dialogsAnswered() const
{
    return state_->answered;
}

Answer Pick(const std::string& face, Style style, int size, bool underline, bool strikeOut,
            const std::string& colour)
{
    Answer answer;
    answer.face = face;
    answer.style = style;
    answer.size = size;
    answer.underline = underline;
    answer.strikeOut = strikeOut;
    answer.colour = colour;
    return answer;
}

Answer Cancel()
{
    Answer answer;
    answer.confirm = false;
    return answer;
}

}  // namespace dialogdriver
