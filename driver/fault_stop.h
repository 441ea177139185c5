// Faults in timer callbacks end the program.
//
// Wine, like Windows, runs a thread timer's callback under a handler that
// takes an access violation and carries on as if the callback had returned.
// The dialog driver answers the dialog from timer callbacks, so a fault in
// the dialog's code, in the module's hook or in the driver itself would be
// swallowed there, and the program would go on with the dialog open and its
// state broken until something timed out. Inside a TimerCallbackScope, a
// fault instead writes one line on standard error,
//   fault stop: access violation (0xC0000005) writing 0x00000000 at
//   0x6A281234 (Glyphtrove.lmd+0x1234) in a timer callback; the program ends
// and ends the process at once with the fault's code as its exit code.
#ifndef GLYPHTROVE_FAULT_STOP_H
#define GLYPHTROVE_FAULT_STOP_H

namespace dialogdriver {

class TimerCallbackScope {
public:
    TimerCallbackScope();
    ~TimerCallbackScope();
    TimerCallbackScope(const TimerCallbackScope&) = delete;
    TimerCallbackScope& operator=(const TimerCallbackScope&) = delete;
};

}  // namespace dialogdriver

#endif
