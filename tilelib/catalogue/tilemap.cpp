// The tile name catalogue.
//
// Each tile set is laid out by walking its name table in order, one tile
// per entry, with the extra tiles of `conditionals` slotted in after their
// predecessor entries:
//
//   set 1, monsters:  mons[0..582] plus "Cerberus" and "Charon"  = 585 tiles
//   set 2, objects:   obj_descr[0..502]                          = 503 tiles
//   set 3, other:     defsyms[0..146], 32 zap tiles, 33 substitute
//                     wall tiles                                 = 212 tiles
//
// Any other set or position is an unknown tile. The catalogue keeps no
// index: every call walks from the start, which costs at most one pass over
// the 1,233 table entries.
#include "tilemap.h"

#include <cstdio>

#include "drawing.h"
#include "monst.h"
#include "objects.h"

namespace {

struct conditional {
    int set;          // tile set of the extra tile; 0 ends the table
    int predecessor;  // entry of that set's table after whose tile it stands
    const char *name;
};

// Extra tiles, ordered by set and then by predecessor: the walk passes over
// them with one cursor that never moves back, so a row out of that order
// inserts nothing, and neither does any row after it.
constexpr conditional conditionals[] = {
    {TILESET_MONSTERS, 43, "Cerberus"},  // after "hell hound"
    {TILESET_MONSTERS, 429, "Charon"},   // before "shadow"
    {0, 0, nullptr},
};

struct substitute {
    int first, last;   // inclusive range: last - first + 1 tiles
    const char *name;  // what the range's tiles are called
};

// The wall tiles that stand in for the usual ones on some levels.
constexpr substitute substitutes[] = {
    {2253, 2263, "mine walls"},      // in the mines
    {2253, 2263, "gehennom walls"},  // in Gehennom
    {2253, 2263, "knox walls"},      // in Fort Ludios
};

// Zap tiles follow the map symbols: 8 kinds of zap, 4 directions each.
constexpr int ZAP_KINDS = 8;
constexpr int ZAP_DIRECTIONS = 4;
constexpr int ZAP_TILES = ZAP_KINDS * ZAP_DIRECTIONS;

// Moves the cursor past the extra tiles of `set` that follow entry `entry`,
// counting their positions in `p`; returns the name of the one asked for.
const char *pass_extra_tiles(const conditional *&cursor, int set, int entry, int want_set,
                             int want_pos, int &p)
{
    for (; cursor->set == set && cursor->predecessor == entry; ++cursor, ++p)
        if (want_set == set && want_pos == p)
            return cursor->name;
    return nullptr;
}

}  // namespace

tile_name tilename(int set, int position)
{
    tile_name name;
    auto generated = [&name](const char *format, auto... numbers) {
        std::snprintf(name.generated_, sizeof name.generated_, format, numbers...);
        return name;
    };
    // A name of the tables, or null.
    auto table_name = [&name](const char *table) {
        name.table_ = table;
        return name;
    };
    // No caller asks for a negative position; name it as an unknown tile
    // rather than letting it match a zap or substitute range below.
    if (position < 0)
        return generated("unknown %d %d", set, position);

    const conditional *cursor = conditionals;
    const char *extra;

    int p = 0;
    for (int j = 0; j < NUMMONS; j++) {
        if (set == TILESET_MONSTERS && position == p)
            return table_name(mons[j].mname);
        p++;
        if ((extra = pass_extra_tiles(cursor, TILESET_MONSTERS, j, set, position, p)))
            return table_name(extra);
    }

    p = 0;
    for (int j = 0; j < NUM_OBJECTS; j++) {
        if (set == TILESET_OBJECTS && position == p)
            return table_name(obj_descr[j].oc_name);  // null for an unnamed object
        p++;
        if ((extra = pass_extra_tiles(cursor, TILESET_OBJECTS, j, set, position, p)))
            return table_name(extra);
    }

    p = 0;
    for (int j = 0; j < MAXPCHARS; j++) {
        if (set == TILESET_OTHER && position == p) {
            if (defsyms[j].explanation[0])
                return table_name(defsyms[j].explanation);
            return generated("cmap %d", position);
        }
        p++;
        if ((extra = pass_extra_tiles(cursor, TILESET_OTHER, j, set, position, p)))
            return table_name(extra);
    }

    int k = position - p;
    if (set == TILESET_OTHER && k < ZAP_TILES)
        return generated("zap %d %d", k / ZAP_DIRECTIONS, k % ZAP_DIRECTIONS);

    p += ZAP_TILES;
    for (const substitute &row : substitutes) {
        int n = row.last - row.first;
        if (set == TILESET_OTHER && position - p <= n) {
            return generated("sub %s %d", row.name, position - p);
        }
        p += n + 1;
    }

    return generated("unknown %d %d", set, position);
}

int tileset_size(int set)
{
    int tiles;
    switch (set) {
    case TILESET_MONSTERS:
        tiles = NUMMONS;
        break;
    case TILESET_OBJECTS:
        tiles = NUM_OBJECTS;
        break;
    case TILESET_OTHER:
        tiles = MAXPCHARS + ZAP_TILES;
        for (const substitute &row : substitutes)
            tiles += row.last - row.first + 1;
        break;
    default:
        return 0;
    }
    for (const conditional *c = conditionals; c->set != 0; ++c)
        if (c->set == set)
            tiles++;
    return tiles;
}
