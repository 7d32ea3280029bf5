// USER.STS and USER.SAV: blank records, creation, and the write-back of the
// current character.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "character/character_record.h"

struct DosFile;
struct DoorSession;
struct Game;

CharacterRecord BlankCharacter(const Game& game);
// True when the slot is free for creation: caller_name begins with "UNUSED"
// exactly as stored (the system writes it in capitals).
bool IsEmptySlot(const CharacterRecord& record);
// True when the listings count the slot as used: "UNUSED" compared exactly.
bool IsListedSlot(const CharacterRecord& record);
// True for a user name that the empty-slot mark could be taken for: it
// begins with "UNUSED" in any case. Such a caller cannot own a slot.
bool HasUnusedPrefix(std::string_view name);
// The rule that finds a caller's slot: whole strings, 'a' to 'z' matching
// 'A' to 'Z' and no other folding.
bool SameCallerName(std::string_view a, std::string_view b);
// The byte of the lock file "USER.LCK" that marks the caller `user_name` as
// in a call: a 63-bit hash of the name folded as SameCallerName folds it.
int64_t CallerLockOffset(std::string_view user_name);
// A slot reserved for a creation that never finished: a caller's name over
// the blank record (no statistics were ever rolled into it).
bool IsUnfinishedCreation(const CharacterRecord& record);
// The record a slot is reserved with: the blank record under `user_name`.
CharacterRecord ReservationRecord(const Game& game, std::string_view user_name);

// Creates USER.SAV, and USER.STS too when `with_users`, with max_users blank
// slots each, under temporary names renamed into place: a kill or a full disk
// leaves no broken file. Returns "" or the failure's message, with its DOS
// code in last_io_result.
std::string WriteBlankPlayerFiles(Game& game, bool with_users);
// The same for both files at start-up: every failure ends the program. The
// current record is the blank one afterwards.
void CreatePlayerFiles(Game& game);
// The message of the set-up error when USER.STS holds more slots than USERS
// (a torn last slot counted): the characters above USERS would be out of
// reach and their callers would create second characters. "" otherwise,
// also when there is no USER.STS.
std::string PlayerFileSlotsRefusal(Game& game);
// At start-up, with USER.STS there: more slots than USERS is a set-up error
// (PlayerFileSlotsRefusal). A player file with fewer slots than
// max_users or a torn last slot, or a missing USER.SAV, is reported on the
// local screen. On the local console the SysOp is offered the repair (blank
// slots added, or USER.SAV created) and without a yes the program ends; a
// remote call goes on.
void CheckPlayerFiles(Game& game);
// Writes the current record into its slot of USER.STS. The time_reset flag
// is the one the slot holds on disk: the daily reset sets it while callers
// play, and a call's write-back keeps it (ClearTimeReset takes it at log-on).
void WriteCharacter(Game& game);
// The log-on took the daily reset: the flag of the current slot is cleared
// in USER.STS at once, alone, so that a write-back keeps only a reset that
// came after the log-on. Failures show the error box.
void ClearTimeReset(Game& game);

// Reads the next record of an open player file into `record` (unchanged on
// failure); the DOS result code. `before_waiting` runs when a read-only open
// has to wait for another node's write first.
uint16_t ReadCharacterRecord(DosFile& file, CharacterRecord& record,
                             const std::function<void()>& before_waiting = {});
// Slots the scans of the player file read at once: 64 KiB of whole records.
inline constexpr size_t kSlotsPerRead = 65536 / kCharacterRecordSize;
// Reads up to `count` records from the current position with one read,
// under one shared lock for a read-only open (each record is whole);
// `records` gets the whole records read. kDosReadError when fewer remain.
uint16_t ReadCharacterRecords(DosFile& file, size_t count, std::vector<CharacterRecord>& records,
                              const std::function<void()>& before_waiting = {});
// The progress dots of a search of `max_users` slots once `slots_read` of
// them are read: one a slot on boards of up to kMaxSearchDots slots, else one
// for each equal share of the file (at most kMaxSearchDots in all).
inline constexpr int kMaxSearchDots = 50;
int SearchDots(int slots_read, int max_users);
// Opens a player file for writing (other writers denied). When another node
// holds it, the caller's pending output is sent before the wait, so the
// caller sees a whole screen meanwhile.
uint16_t OpenPlayerFileForWriting(DoorSession& door, DosFile& file, const std::string& name);
// Writes the current record into slot `current_slot` of the player file
// `file_name` ("USER.STS" or "USER.SAV", which keeps the flag on disk, see
// WriteCharacter), reporting each failing step. Does
// nothing for a slot outside 1 .. max_users or for a retired character,
// and never writes past the file's own slots.
void WritePlayerSlot(Game& game, std::string_view file_name);
