// Map symbol explanations, one per map symbol tile, in tile order. The
// symbols from 68 on carry no explanation; their tiles are named from their
// position instead.
#include "drawing.h"

constexpr symdef defsyms[MAXPCHARS] = {
    // room, walls and doors
    {"dark part of a room"},  // 0
    {"wall"},  // 1
    {"wall"},  // 2
    {"wall"},  // 3
    {"wall"},  // 4
    {"wall"},  // 5
    {"wall"},  // 6
    {"wall"},  // 7
    {"wall"},  // 8
    {"wall"},  // 9
    {"wall"},  // 10
    {"wall"},  // 11
    {"doorway"},  // 12
    {"open door"},  // 13
    {"open door"},  // 14
    {"closed door"},  // 15
    {"closed door"},  // 16
    // features
    {"iron bars"},  // 17
    {"tree"},  // 18
    {"floor of a room"},  // 19
    // corridors, stairs and furniture
    {"corridor"},  // 20
    {"lit corridor"},  // 21
    {"staircase up"},  // 22
    {"staircase down"},  // 23
    {"ladder up"},  // 24
    {"ladder down"},  // 25
    {"altar"},  // 26
    {"headstone"},  // 27
    {"opulent throne"},  // 28
    {"sink"},  // 29
    {"toilet"},  // 30
    {"fountain"},  // 31
    // water, ice, lava, drawbridges, air and cloud
    {"water"},  // 32
    {"ice"},  // 33
    {"molten lava"},  // 34
    {"lowered drawbridge"},  // 35
    {"lowered drawbridge"},  // 36
    {"raised drawbridge"},  // 37
    {"raised drawbridge"},  // 38
    {"air"},  // 39
    {"cloud"},  // 40
    {"water"},  // 41
    // traps
    {"arrow trap"},  // 42
    {"dart trap"},  // 43
    {"falling rock trap"},  // 44
    {"squeaky board"},  // 45
    {"bear trap"},  // 46
    {"land mine"},  // 47
    {"rolling boulder trap"},  // 48
    {"sleeping gas trap"},  // 49
    {"rust trap"},  // 50
    {"fire trap"},  // 51
    {"pit"},  // 52
    {"spiked pit"},  // 53
    {"hole"},  // 54
    {"trap door"},  // 55
    {"teleportation trap"},  // 56
    {"level teleporter"},  // 57
    {"magic portal"},  // 58
    {"web"},  // 59
    {"statue trap"},  // 60
    {"magic trap"},  // 61
    {"anti-magic trap field"},  // 62
    {"polymorph trap"},  // 63
    // more walls
    {"wall"},  // 64
    {"wall"},  // 65
    {"wall"},  // 66
    {"wall"},  // 67
    // symbols without an explanation: 68 to 146
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""},
};
