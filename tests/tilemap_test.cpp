// The tile name catalogue: names by set and position, the extra tiles,
// the generated names, and the shape of the name tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "drawing.h"
#include "monst.h"
#include "objects.h"
#include "tilemap.h"

namespace {

struct NameCase {
    int set;
    int position;
    const char *name;  // null: the tile has no name
};

// Every anchor the catalogue must hit, across the three sets, the extra
// tiles, the generated names and the unknown tiles.
constexpr NameCase name_cases[] = {
    // monsters: the extra tiles shift every later position by one
    {1, 0, "giant ant"},
    {1, 1, "killer bee"},
    {1, 9, "black wasp"},
    {1, 38, "werewolf"},
    {1, 43, "hell hound"},
    {1, 44, "Cerberus"},
    {1, 45, "wolverine"},
    {1, 46, "shadow wolf"},
    {1, 399, "werewolf"},
    {1, 431, "Charon"},
    {1, 432, "shadow"},
    {1, 585, "unknown 1 585"},
    // objects: position and entry agree; twelve tiles have no name
    {2, 0, "strange object"},
    {2, 9, "worm tooth"},
    {2, 208, "polymorph"},
    {2, 330, "polymorph"},
    {2, 358, "punishment"},
    {2, 359, nullptr},
    {2, 361, nullptr},
    {2, 363, nullptr},
    {2, 364, "mail"},
    {2, 406, "polymorph"},
    {2, 420, "acid stream"},
    {2, 421, nullptr},
    {2, 424, nullptr},
    {2, 425, "blank paper"},
    {2, 444, "polymorph"},
    {2, 456, "fireball"},
    {2, 457, nullptr},
    {2, 459, nullptr},
    {2, 460, "gold piece"},
    {2, 500, "iron chain"},
    {2, 501, "blinding venom"},
    {2, 502, "acid venom"},
    {2, 503, "unknown 2 503"},
    // other: map symbols, then zaps, then substitute walls
    {3, 0, "dark part of a room"},
    {3, 1, "wall"},
    {3, 12, "doorway"},
    {3, 29, "sink"},
    {3, 32, "water"},
    {3, 41, "water"},
    {3, 62, "anti-magic trap field"},
    {3, 67, "wall"},
    {3, 68, "cmap 68"},
    {3, 146, "cmap 146"},
    {3, 147, "zap 0 0"},
    {3, 150, "zap 0 3"},
    {3, 151, "zap 1 0"},
    {3, 178, "zap 7 3"},
    {3, 179, "sub mine walls 0"},
    {3, 189, "sub mine walls 10"},
    {3, 190, "sub gehennom walls 0"},
    {3, 200, "sub gehennom walls 10"},
    {3, 201, "sub knox walls 0"},
    {3, 211, "sub knox walls 10"},
    {3, 212, "unknown 3 212"},
    // sets that do not exist
    {0, 5, "unknown 0 5"},
    {4, 0, "unknown 4 0"},
    {-1, 2147483647, "unknown -1 2147483647"},
    {1, -1, "unknown 1 -1"},
    {3, -2147483647 - 1, "unknown 3 -2147483648"},
};

TEST(Tilemap, NamesTilesBySetAndPosition)
{
    for (const NameCase &c : name_cases) {
        SCOPED_TRACE("set " + std::to_string(c.set) + " position " + std::to_string(c.position));
        const tile_name value = tilename(c.set, c.position);
        const char *name = value.c_str();
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name);
    }
}

TEST(Tilemap, EntriesBeforeAndAfterTheExtraTilesKeepTheirOrder)
{
    // Position p is entry p before Cerberus, p - 1 up to Charon, p - 2 after.
    for (int p = 0; p < 585; p++) {
        if (p == 44 || p == 431)
            continue;
        int entry = p < 44 ? p : p < 431 ? p - 1 : p - 2;
        ASSERT_STREQ(tilename(1, p).c_str(), mons[entry].mname) << "position " << p;
    }
    EXPECT_STREQ(tilename(1, 430).c_str(), mons[429].mname);
    EXPECT_STREQ(tilename(1, 584).c_str(), mons[582].mname);
    for (int p = 0; p < NUM_OBJECTS; p++)
        ASSERT_EQ(tilename(2, p).c_str(), obj_descr[p].oc_name) << "position " << p;
}

// Each name is a value of its holder: a generated one stays as it was
// whatever is named after it, here or on another thread, and a table name
// is the table's own.
TEST(Tilemap, EachNameStaysAsItWasWhateverIsNamedAfterIt)
{
    const tile_name first = tilename(3, 68);
    const tile_name second = tilename(3, 69);
    const tile_name longest = tilename(-2147483647 - 1, -2147483647 - 1);
    std::thread other([] {
        for (int p = 0; p < 300; p++)
            tilename(4, p);
    });
    const tile_name table_name = tilename(1, 0);
    tilename(3, 150);
    other.join();
    EXPECT_STREQ(first.c_str(), "cmap 68");
    EXPECT_STREQ(second.c_str(), "cmap 69");
    EXPECT_STREQ(longest.c_str(), "unknown -2147483648 -2147483648");
    EXPECT_EQ(table_name.c_str(), mons[0].mname);
    const tile_name copy = first;
    EXPECT_STREQ(copy.c_str(), "cmap 68");
    EXPECT_NE(copy.c_str(), first.c_str());
}

TEST(Tilemap, RepeatedNamesStandExactlyWhereTheGameHasThem)
{
    std::string werewolves, polymorphs, waters;
    for (int p = 0; p < 585; p++)
        if (std::strcmp(tilename(1, p).c_str(), "werewolf") == 0)
            werewolves += std::to_string(p) + " ";
    for (int p = 0; p < 503; p++) {
        const tile_name name = tilename(2, p);
        if (name.c_str() && std::strcmp(name.c_str(), "polymorph") == 0)
            polymorphs += std::to_string(p) + " ";
    }
    for (int p = 0; p < 212; p++)
        if (std::strcmp(tilename(3, p).c_str(), "water") == 0)
            waters += std::to_string(p) + " ";
    EXPECT_EQ(werewolves, "38 399 ");
    EXPECT_EQ(polymorphs, "208 330 406 444 ");
    EXPECT_EQ(waters, "32 41 ");
}

// Names are stored as the game's tile headers carry them: letters, blanks
// and hyphens, one apostrophe in all, at most 47 characters, never empty.
TEST(Tilemap, NameTablesHoldOnlyWellFormedNames)
{
    int apostrophes = 0;
    auto check = [&](const char *name, const std::string &where) {
        ASSERT_NE(name, nullptr) << where;
        size_t length = std::strlen(name);
        EXPECT_GT(length, 0u) << where;
        EXPECT_LE(length, 47u) << where << ": " << name;
        for (const char *c = name; *c; c++) {
            if (*c == '\'')
                apostrophes++;
            else
                EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(*c)) || *c == ' ' || *c == '-')
                    << where << ": " << name;
        }
    };
    for (int j = 0; j < NUMMONS; j++)
        check(mons[j].mname, "mons " + std::to_string(j));
    EXPECT_STREQ(mons[NUMMONS].mname, "");
    EXPECT_EQ(apostrophes, 1);

    std::string unnamed;
    for (int j = 0; j < NUM_OBJECTS; j++) {
        if (obj_descr[j].oc_name == nullptr)
            unnamed += std::to_string(j) + " ";
        else
            check(obj_descr[j].oc_name, "obj_descr " + std::to_string(j));
    }
    EXPECT_EQ(unnamed, "359 360 361 362 363 421 422 423 424 457 458 459 ");
    EXPECT_EQ(obj_descr[NUM_OBJECTS].oc_name, nullptr);

    for (int j = 0; j < MAXPCHARS; j++)
        EXPECT_EQ(defsyms[j].explanation[0] == '\0', j >= 68) << "defsyms " << j;
}

}  // namespace
