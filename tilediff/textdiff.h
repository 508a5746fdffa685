// The plain text diff that tilediff shows under git for a side that does
// not read as tile text (a README under a broad pattern, a working copy
// with a typo), so that `git diff` still shows the change: a unified diff
// as diff -u writes it, three lines of context, with the names given in
// its "---" and "+++" lines.
//
//   --- a/monsters.txt
//   +++ b/monsters.txt
//   @@ -12,7 +12,7 @@          first line and count of each side; a count
//    context                   of 1 is left out, a side of none is "N,0"
//   -a line of the old side    with N the line before
//   +a line of the new side
//   \ No newline at end of file   after a last line without one
#pragma once

#include <cstdio>
#include <string>

// Writes the unified diff of `old_text` and `new_text` to `out`: nothing
// when they are the same. False when writing failed.
bool write_text_diff(std::FILE *out, const std::string &old_name, const std::string &new_name,
                     const std::string &old_text, const std::string &new_text);
