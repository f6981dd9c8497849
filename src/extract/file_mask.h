// Which archive entries a list of file masks selects.
#pragma once

#include "extract/name_list.h"
#include "support/wildcard.h"

// Entries whose last name component begins with this prefix are never
// selected by a mask with wildcards.
constexpr const char* RESERVED_NAME_PREFIX = "__quv_";

// The 1-based position of the first mask that matches `name`, or 0. An entry
// whose name or wide name has NAME_SIZE or more characters is never selected.
// *exactMatch (may be null) tells whether that mask equals the name.
int SelectEntry(NameList& masks, const char* name, const wchar* wideName, bool* exactMatch);

// The path-aware comparison of one mask with one name: a mask naming a folder
// selects everything below it; a mask without a folder part and with
// wildcards selects in every folder.
bool MaskMatchesName(const char* mask, const char* name);
