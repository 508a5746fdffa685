// Object names, in the game's object order. An entry without a name
// (null) is an extra appearance of its class that no object owns.
#pragma once

struct objdescr {
    const char *oc_name;  // null for the unnamed entries
};

constexpr int NUM_OBJECTS = 503;

extern const objdescr obj_descr[NUM_OBJECTS + 1];
