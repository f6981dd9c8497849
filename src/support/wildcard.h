// The wildcard matcher of file masks, shared by the entry selection of the
// extraction and by the POSIX directory search (which has no system matcher).
#pragma once

// Matches `name` against `mask` ("*" and "?"), ignoring case. A "." in the
// mask also matches the end of the name, so "abc.*" matches "abc"; "*." matches
// names without an extension.
bool WildcardMatch(const char* mask, const char* name);
