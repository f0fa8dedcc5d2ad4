// GoogleTest on Windows gives each thread that keeps a record of its own (a
// SCOPED_TRACE, a failure) a thread that clears the record when the other
// ends. The main thread's comes with its first such record, which can be a
// few milliseconds before the process ends; a thread still in its start when
// the process ends is killed there, and Wine 8 then dies of a segmentation
// fault, after every test has passed. So the test programs start that thread
// before their first test, and wait until it runs.
#pragma once

// False, and said on standard error, when no thread started within a
// minute.
bool start_googletest_thread();
