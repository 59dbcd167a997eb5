#pragma once
// Paths of the file layer.
//
// The program's paths are written Windows-style: "\" separators, drive
// letters, case-insensitive names. They are mapped once, here: "\" becomes
// "/", a drive prefix is dropped, and when a component's exact name is absent
// on disc it is matched case-insensitively against the folder's entries.
//
// The base directory is the program's folder (with a trailing '/'); every
// relative path is taken against it. Paths are limited to 260 characters,
// terminator included.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kMaxPath = 260;

// Sets the base directory. A text of 260 characters or more is ignored; a
// separator is appended when missing, provided the result fits in 259
// characters. Backslashes are stored as '/'.
void SetBaseDirectory(const char* text);
// The base directory, derived from the running program's path
// (/proc/self/exe) on first use.
const char* GetBaseDirectory();

// Writes the absolute form of path into dest (capacity destSize, normally
// 260): no path gives the base directory; a drive path ("C:\x") and a
// rooted path ("\x") are rooted at "/"; a network path ("\\host\share")
// keeps its two leading separators; anything else is taken relative to the
// base directory. Separators come out as '/'. Result 0, or -1 (dest holds an
// empty text) when the absolute path does not fit.
int32_t MakeAbsolutePath(int32_t* result, char* dest, size_t destSize, const char* path);

// The path as the operating system should see it: an absolute path from
// MakeAbsolutePath whose components are matched case-insensitively when the
// exact name does not exist. Components that match nothing are kept as
// written (so a file about to be created gets the caller's spelling).
std::string ResolveDiscPath(const std::string& absolute);

// A path as log lines and messages show it: the program's "\" separators
// written as "/", so that a path joined from an absolute folder and a
// Windows-style part reads with one separator. Null gives "".
std::string PathForDisplay(const char* path);

// Checks for names that come from outside (command line, console, level
// data, saved games, a network peer, archive directories).
//
// A plain name: not empty, no separator ('/' or '\'), no drive colon, not
// "." or "..".
bool IsPlainFileName(const char* name);
// A relative path that stays inside its folder: not empty, not rooted, no
// drive prefix, and no component that is "..".
bool IsContainedRelativePath(const char* path);

// Windows-style wildcard match of a whole name ('*' any run, '?' exactly one
// character), ASCII case-insensitive. Used by disc searches.
bool MatchDiscPattern(const char* pattern, const char* name);
