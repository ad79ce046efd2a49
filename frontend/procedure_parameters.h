// The parameter list of a procedure or prototype header: plain, pointer and
// container parameters, default values, and the check of a definition
// against the Declare before it.
#pragma once

#include <cstdint>

#include "frontend/symbols.h"

// What a Declare fixed, compared with the definition that follows it.
struct DeclaredShape {
    bool present;
    int32_t parameter_count;
    int32_t optional_count;
    uint32_t flags;
    uint32_t second_flags;
    ParameterRecord* parameters;
    int64_t* default_values;
};

// The parameter list after "(" (the parse pointer is just after it).
// Fills the record's parameters; returns false on an error. typed_pseudo
// admits the pseudo-types (prototypes and imports).
bool parse_parameters(ProcedureRecord* record, bool typed_pseudo, const DeclaredShape* declared);
// The definition (or a repeated Declare) against the Declare before it.
bool matches_declaration(const ProcedureRecord* record, const DeclaredShape* declared);
