// The rights that Windows Vista and later give only on asking.
#pragma once

// On NT 6.0 and later, asks Windows once to start this program again
// elevated (ShellExecuteExW, verb "runas", its Unicode path) with the same
// arguments, and waits for that run to end (where Windows hands back no
// process, until that run has found the mark): for an administrator's limited
// token (User Account Control), and for a standard user's where Windows
// refuses the rights (the Session Manager key, ERROR_ACCESS_DENIED) and can
// ask for an administrator (EnableLUA not 0). A run that the elevation
// started (it finds the mark that the asking run holds) never asks. Returns
// 1 when it asked, whether Windows then started the program or the user
// declined: this run must then do nothing. Returns 0 elsewhere (a full
// token, a standard user's with the rights or without a way to ask, the
// elevated run, a program path too long to name whole, older Windows),
// having changed nothing.
int run_elevated_if_due();

// The mark of a run waiting for its elevated run: a named event in the
// session's own namespace, this base followed by the user's SID as text
// (S-1-5-21-...), where the elevated run of the same user finds it and
// sets it. Windows hands an elevated process no environment of the run
// that asked, and Wine's elevation keeps the token limited: the mark is
// what tells the elevated run not to ask again.
constexpr char elevation_mark_base[] = "Local\\Belmoria Quarvo Uninstall elevation ";
