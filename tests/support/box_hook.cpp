/*
 * A CBT hook and a thread timer share one box_hook through the thread-local current, since neither
 * callback is handed a pointer to it. Activation reads a dialog and posts its answer, destruction
 * forgets its handle, and the timer asks dialogs still up to close. Only one box_hook can be live
 * on a thread at a time, because the constructor sets current and the destructor clears it.
 */
#include "support/box_hook.h"

#include <algorithm>
#include <utility>

namespace {

thread_local box_hook* current = nullptr;

// Both Windows and Wine give the text of a message box the control id 0xFFFF.
constexpr int box_text_id = 0xFFFF;

std::string text_of(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool is_box(HWND window)
{
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    return std::string(name) == "#32770";
}

BOOL CALLBACK add_button(HWND child, LPARAM data)
{
    char name[16] = "";
    GetClassNameA(child, name, sizeof name);
    if (std::string(name) == "Button" && (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
        reinterpret_cast<std::vector<int>*>(data)->push_back(GetDlgCtrlID(child));
    return TRUE;
}

BOOL CALLBACK close_box(HWND window, LPARAM)
{
    if (is_box(window))
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

box_hook::box_hook(std::vector<int> answers) : answers_(std::move(answers))
{
    current = this;
    hook_ = SetWindowsHookExA(WH_CBT, on_cbt, nullptr, GetCurrentThreadId());
    // A thread timer: the box's own message loop runs it.
    watchdog_ = SetTimer(nullptr, 0, 15000, on_watchdog);
}

box_hook::~box_hook()
{
    KillTimer(nullptr, watchdog_);
    UnhookWindowsHookEx(hook_);
    current = nullptr;
}

LRESULT CALLBACK box_hook::on_cbt(int code, WPARAM wparam, LPARAM lparam)
{
    auto* self = current;
    auto window = reinterpret_cast<HWND>(wparam);
    // A box can be activated more than once while it is up, so one that is already in open_ is
    // neither read nor answered again.
    if (self && code == HCBT_ACTIVATE && is_box(window) &&
        std::find(self->open_.begin(), self->open_.end(), window) == self->open_.end()) {
        read_box box;
        box.caption = text_of(window);
        box.text = text_of(GetDlgItem(window, box_text_id));
        EnumChildWindows(window, add_button, reinterpret_cast<LPARAM>(&box.buttons));
        box.owner = GetWindow(window, GW_OWNER);
        self->boxes_.push_back(box);
        self->open_.push_back(window);
        // The box is already in boxes_, so the size is at least 1: with answers {6, 7}, boxes one,
        // two and three take indexes 0, 1 and 1.
        int answer = self->answers_[std::min(self->boxes_.size(), self->answers_.size()) - 1];
        // Posted, so that the box answers from its own loop as for a click.
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    } else if (self && code == HCBT_DESTROYWND) {
        // Windows may give the same handle to a later box, which would pass for one already read
        // if it stayed here.
        std::erase(self->open_, window);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void CALLBACK box_hook::on_watchdog(HWND, UINT, UINT_PTR, DWORD)
{
    if (current) {
        current->missed_ = true;
        EnumThreadWindows(GetCurrentThreadId(), close_box, 0);
    }
}
