// Map symbol explanations, one entry per map symbol tile.
#pragma once

struct symdef {
    const char *explanation;  // "" for the symbols that carry none
};

constexpr int MAXPCHARS = 147;

extern const symdef defsyms[MAXPCHARS];
