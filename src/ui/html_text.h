// The text side of the comment viewer: deciding whether a text is HTML,
// turning plain text into HTML and HTML into plain text, and the bytes of the
// document that the browser control loads. No window or system call here, so
// that every byte the viewer produces can be checked by a test.
#pragma once

#include "support/types.h"

// True when some "<" is directly followed by "/" and a ">" stands 2 to 19
// characters after the "<".
bool HasClosingTag(const char* text);
// Plain text to HTML in place: a style line in front, runs of blank lines as
// "<br>", runs of spaces kept with "&nbsp;". `size` bytes at `text`; what
// does not fit is cut at a whole character or entity. False when the text
// was cut, or left unchanged for lack of memory.
bool TextToHtml(char* text, size_t size);
// A new heap text (length + 1 bytes) with tags, style blocks and, in an HTML
// text, entities and single line breaks removed; "<br>" and "</p>" break the
// line. Null when memory is short.
char* HtmlToText(const char* text);
// What the viewer shows in place of the browser: the text through TextToHtml
// (unless it is HTML already) and then HtmlToText. Null when memory is short.
char* PlainTextOf(const char* text);

// The size of the document block for a text: six times its length and 256.
size_t HtmlDocumentSize(const char* text);
// Builds the document for `text` into `block` (`size` bytes, all zero) and
// returns its length. In UTF-8 mode the document declares that charset and is
// converted from the ANSI code page behind a byte order mark; when that
// conversion fails it stays in the ANSI code page and the charset is spoiled
// to "_tf-8" so that the browser ignores it.
size_t BuildHtmlDocument(const char* text, bool utf8Mode, char* block, size_t size);
