// Sees the message boxes that this thread shows, through a thread-local
// WH_CBT hook: reads each one when it is activated and closes it with the
// button the test chose for it.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

struct read_box {
    std::string caption;
    std::string text;
    std::vector<int> buttons; // ids of the buttons shown, in window order
    HWND owner = nullptr;
};

class box_hook {
public:
    explicit box_hook(int answer) : box_hook(std::vector<int>{answer}) {}
    // The first box gets the first answer, the next the next; the last
    // answer closes every later box.
    explicit box_hook(std::vector<int> answers);
    ~box_hook();
    box_hook(const box_hook&) = delete;
    box_hook& operator=(const box_hook&) = delete;

    const std::vector<read_box>& boxes() const { return boxes_; }
    // A box that the hook missed is closed after a while, so that a test
    // fails instead of hanging; this says whether that happened.
    bool missed_a_box() const { return missed_; }

private:
    static LRESULT CALLBACK on_cbt(int code, WPARAM wparam, LPARAM lparam);
    static void CALLBACK on_watchdog(HWND, UINT, UINT_PTR, DWORD);

    HHOOK hook_;
    UINT_PTR watchdog_;
    std::vector<int> answers_;
    bool missed_ = false;
    std::vector<read_box> boxes_;
    std::vector<HWND> open_; // boxes read and not yet destroyed
};
