// Multi-volume sets: the names of the volumes that follow one another.
#pragma once

#include "support/types.h"

// Turns `name` (a NAME_SIZE buffer) into the name of the following volume.
// The first volume of an installer is the module itself: "exe" and "sfx"
// count as "quv".
//
// New numbering counts the last group of digits of the name part
// (arc.part1.quv, arc.part2.quv, ... arc.part10.quv); a name without one is
// the first volume of its set, and the second is name.part2.quv. Old
// numbering counts the extension: arc.quv, arc.q00, arc.q01, ... arc.q99,
// arc.r00.
//
// False, with the name unchanged or partly changed, when no following name
// can be formed (the buffer is full, or the count has run out).
bool MakeNextVolumeName(char* name, bool oldNumbering);

// The names that the first volume of the set holding `name` may have, the
// likeliest first, into `out` (NAME_SIZE each); returns how many. New
// numbering: volume number 1, unpadded and padded to the width of the number
// in `name` (arc.part1.quv, arc.part01.quv), then an installer's name
// (arc.exe). Old numbering: the extension "quv", then "exe".
int FirstVolumeNames(const char* name, bool oldNumbering, char (*out)[NAME_SIZE], int count);
