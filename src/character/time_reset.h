// The SysOp's daily time reset.
#pragma once

struct Game;

// Marks every used slot of USER.STS with time_reset, so that each
// character's next call gets the minutes its BBS grants instead of the
// minutes the character had left. Only the flag's two bytes of each record
// are written. Reports on the local screen; returns the exit code (0, or 1
// when the file could not be read or written, or holds more slots than
// USERS).
int ResetCallerTimes(Game& game);
