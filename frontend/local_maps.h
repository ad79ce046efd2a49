// The entries of a procedure's local maps, the debugger's tables of what a
// procedure sees: its locals, its Static objects and the globals shared into
// it. Both back ends write the tables; which records they list, with which
// type byte and kind, is decided here.
#pragma once

#include <cstdint>

#include "frontend/symbols.h"

// How an entry reaches its object (the kind byte after the type byte).
enum LocalMapKind : int32_t {
    LOCAL_MAP_FRAME = 1,    // a local in the procedure's frame
    LOCAL_MAP_STATIC = 2,   // a Static object of the procedure: its data item
    LOCAL_MAP_SHARED = 3,   // a global shared into the procedure: its own symbol
};

// Bits the type byte adds to the element type.
constexpr int32_t LOCAL_MAP_TYPE_PARAMETER = 0x40;  // a parameter of the procedure
constexpr int32_t LOCAL_MAP_TYPE_POINTER = 0x80;    // elements are pointers or interfaces

// One array's, list's or map's entry: whether the procedure's local map
// lists it (a local or shared record that is not threaded: the debugger
// finds the thread's own records in the global banks), its type byte and
// its kind.
struct LocalMapEntry {
    bool listed;
    int32_t type;
    LocalMapKind kind;
};

LocalMapEntry local_map_entry(const ArrayRecord* array);
LocalMapEntry local_map_entry(const ListRecord* list);
LocalMapEntry local_map_entry(const MapRecord* map);
