// Monster names, in the game's monster order. The catalogue walks this
// table by count; the end entry (empty name) is never read by that walk.
#pragma once

struct permonst {
    const char *mname;  // never empty for entries 0 .. NUMMONS - 1
};

constexpr int NUMMONS = 583;

extern const permonst mons[NUMMONS + 1];
