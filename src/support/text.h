// Texts, code pages and the system version.
//
// ANSI texts are NUL-terminated bytes of the system code page (UTF-8 on POSIX);
// OEM texts are what archive headers store for names without a Unicode form
// (code page 437 on POSIX). Every walk over an ANSI text steps by the
// multi-byte rule of CharSet, so that the trail byte of a double-byte character
// is never taken for a separator, a dot or a colon.
#pragma once

#include <stdarg.h>

#include "support/types.h"

// The lead-byte table of the ANSI code page, built once before anything runs.
struct CharSet {
  bool leadByte[256];
  bool multiByte;
};
extern CharSet charSet;
void BuildCharSet();

// ANSI texts.
size_t TextLength(const char* s);
char* FindChar(const char* s, char c);  // the terminator is never found
char* FindLastChar(const char* s, char c);
char* FindAnyChar(const char* s, const char* set);
void CopyText(char* dst, const char* src);
// Copies at most n bytes, stops after a terminator, does not terminate at the limit.
void CopyTextLimited(char* dst, const char* src, size_t n);
// Copies and always terminates: at most size - 1 bytes, never splitting a
// double-byte character. The safe form for fixed buffers.
void CopyTextBounded(char* dst, const char* src, size_t size);
void AppendText(char* dst, const char* src);
// Appends within a buffer of `size` bytes, cutting and terminating.
void AppendTextBounded(char* dst, const char* src, size_t size);
int TextsEqual(const char* a, const char* b);  // 0 or -1
int TextsEqualN(const char* a, const char* b, size_t n);
bool IsDecimalDigit(char c);
uint32_t DecimalValue(const char* s);
char* FindCharMB(const char* s, char c);
char* FindLastCharMB(const char* s, char c);
char* NextChar(const char* p);
// Formats with the system formatter's conventions (%s %d %u %x %c with flags
// and widths). The result is cut to fit `size` and always terminated; the
// result length is returned.
size_t FormatText(char* dst, size_t size, const char* format, ...);
size_t FormatTextV(char* dst, size_t size, const char* format, va_list args);

// UTF-16 texts.
size_t WideLength(const wchar* s);
void CopyWide(wchar* dst, const wchar* src);
void CopyWideLimited(wchar* dst, const wchar* src, size_t n);
void CopyWideBounded(wchar* dst, const wchar* src, size_t size);
void AppendWide(wchar* dst, const wchar* src);
wchar* FindWideChar(const wchar* s, wchar c);
wchar* FindLastWideChar(const wchar* s, wchar c);
wchar* FindAnyWideChar(const wchar* s, const wchar* set);
uint32_t WideDecimalValue(const wchar* s);
// The text, or an empty UTF-16 text for none.
const wchar* WideOrEmpty(const wchar* s);

// Code-page conversions. n and size count output units including the
// terminator; the result is always terminated when n > 0. They return false
// when the output did not fit or the input could not be converted.
bool AnsiToWide(const char* src, wchar* dst, size_t n);
bool WideToAnsi(const wchar* src, char* dst, size_t n);
// UTF-8 decoding with the rules of the archive format: stops (and terminates)
// at the end of the input, at a bad lead byte, a missing continuation byte, a
// value above 0x10FFFF, or when the output is full. Also serves as the POSIX
// ANSI-to-wide conversion. True when the whole input was decoded.
bool Utf8ToWide(const char* src, size_t srcLength, wchar* dst, size_t n);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Returns false when cut.
bool WideToUtf8(const wchar* src, char* dst, size_t n);

// OEM and ANSI. The destination may be the source; the output is cut to
// `size` bytes and terminated.
void OemToAnsi(const char* src, char* dst, size_t size);
void AnsiToOem(const char* src, char* dst, size_t size);
// The ANSI form in one static buffer, overwritten by the next call.
const char* OemToAnsiStatic(const char* oem);
char UpperOemChar(char c);
// Upper case of one ANSI character (CharUpperA on a single character).
char UpperChar(char c);

// Locale-aware comparison ignoring case: negative, 0 or positive.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
bool IsPlainAscii(const char* s);
bool IsPlainAsciiWide(const wchar* s);

// 0 on Windows 9x, else the major version of the NT family (POSIX answers as NT).
int WindowsVersion();
