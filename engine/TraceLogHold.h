// Two windows of one user write the same trace log. Every running program holds the log open
// under a shared lock (flock) for its whole life, so a window that wants to start the log
// afresh can tell whether another running program writes it.
#pragma once

// Takes the shared hold on the trace log as it is now: opens it (creating it and its folder)
// and locks it, again when the file was removed or replaced since the last hold. A log that is
// no regular file, or a link, is not held.
void HoldTraceLog();

// Empties the trace log when no other running program holds it, through the descriptor this
// program holds and has locked exclusively meanwhile; the hold is shared again afterwards.
// False, with the log as it was, when another program holds it (its lines go on, and this
// program's after them) or when it cannot be held.
bool StartTraceLogAfresh();

// Whether other running programs hold the trace log beside this one.
enum class OtherPrograms { None, Running, Unknown };

// The locks on the log that the system lists are counted first: any beside this program's own
// means another program runs, and this program's hold stays as it is. Otherwise an exclusive
// lock is tried, which lets the hold go for an instant. Unknown when the log cannot be held or
// locked.
OtherPrograms OtherProgramsHoldTraceLog();
