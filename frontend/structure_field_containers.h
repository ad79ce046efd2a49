// The parenthesised part of an Array, List or Map field line in a Structure:
// the dimensions, the empty "()" or the slot count, read into a new record
// that the field line then names and places.
#pragma once

#include "frontend/symbols.h"

// Array field: "(" the literal element counts ")"; each count is the upper
// bound + 1. Null with the error state set.
ArrayRecord* parse_array_field(const char* field_name);
// List field: "()". Null with the error state set.
ListRecord* parse_list_field();
// Map field: "(" an optional literal slot count ")". Null with the error
// state set.
MapRecord* parse_map_field();
