// The rights that Windows Vista and later give only on asking.
#pragma once

// On NT 6.0 and later, when the program runs with an administrator's
// limited token (User Account Control), asks Windows to start it again
// elevated (ShellExecuteExA, verb "runas") with the same arguments, and
// waits for that run to end. Returns 1 when it asked, whether Windows then
// started the program or the user declined: this run must then do nothing.
// Returns 0 elsewhere (a full token, a standard user's, older Windows),
// having changed nothing.
int run_elevated_if_limited();
