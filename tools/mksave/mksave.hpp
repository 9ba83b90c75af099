// A fixture writer for save files and "save00.dat", written apart from the
// game's own writer so that tests check the readers against a second one.
//
// A description is one statement a line; '#' starts a comment. Texts are in
// double quotes with \xNN, \" and \\ escapes; numbers are decimal or 0x hex.
//   save | system             the kind of file (first; zero-filled base)
//   comment "T"               save: bytes 4.. (no NUL added beyond the text)
//   time Y M DOW D H MIN S MS save: the SYSTEMTIME at 40
//   page N                    save: u32 at 56
//   thumbnail 0xRRGGBB        save: the standard header and one colour
//   block I KIND "NAME"       save: StateBlock I (0..4)
//   backlog "T"               save: a backlog text (list ended by `end`)
//   var "NAME" VALUE          save: a variable (after the backlog's end)
//   slot N                    system: LastSavedSlot
//   hero1 "T" / hero2 "T"     system: the two hero name fields
//   read PAGE                 system: a read-page bit
//   flag "T" / picture "T"    system: list names
//   end                       one 0 byte at the end: ends the current list
//   raw OFFSET "BYTES"        overwrite bytes at an offset (growing the file)
//   truncate N                cut the finished file to N bytes
// Lists are appended in statement order after the fixed part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mksave {

// The file, or nothing with error set to "line N: why".
std::optional<std::vector<uint8_t>> Build(std::string_view description, std::string* error);

} // namespace mksave
