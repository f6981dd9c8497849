// Text from archives and file systems made safe for a terminal. Names and
// comments are outside input: an escape sequence in a name could retitle the
// terminal, move the cursor or hide part of the line. Every byte that a
// terminal could act on is shown as an escape instead.
#pragma once

#include <stdarg.h>

#include <string>

// Control characters (C0, DEL and the C1 range of Unicode) become \xHH or
// \u00HH, and bytes that are not UTF-8 become \xHH. With `slashes`, a
// backslash is shown as "/" (archive paths on POSIX). With `keepLineBreaks`,
// line feeds and tabs pass and a carriage return before a line feed is
// dropped (multi-line comments).
std::string TerminalSafe(const char* text, bool keepLineBreaks = false, bool slashes = false);

// The length of the UTF-8 sequence at `p` (at most 4 bytes, ending at the
// first NUL) and its code point; 0 when the bytes there are not one, overlong
// forms and surrogates included.
int Utf8Sequence(const char* p, unsigned* codePoint);

// Formats like the reporting boundary's formatter (%s %d %u %x %c with flags,
// widths and l/ll), with every %s argument made TerminalSafe: the format is
// ours, the arguments are not.
std::string FormatSafe(bool slashes, const char* format, va_list args);
