// Arrays in the C file: the C lvalue of an array variable ("zd_array" or
// "zd_array<N>"), its element pointer, element access with the debugger's
// index checks, the dimension list and allocation call of Dim and ReDim,
// the declaration of the variable and the release of a procedure's arrays.
#pragma once

#include <cstdint>

#include <string>

struct ArrayRecord;
struct ArrayHooks;
struct ExpressionTarget;

// Before a call of an assignment's right side: the kept target's address is
// read into "r<n>" ("__auto_type r<n>=&(<target>);"; a fixed string's text
// is its address: "__auto_type r<n>=<target>;"), unless the target is a
// variable or a field of one, whose address is fixed.
void c_read_target_address_before_call();
// The target the assignment writes: `target`, or, once its address was read
// before a call, a copy of it (in `copy`) whose text is "(*r<n>)" (a fixed
// string's "r<n>").
const ExpressionTarget* c_written_target(const ExpressionTarget* target, ExpressionTarget* copy);
// Before a call in a later index of an element of several dimensions: the
// indexes compiled before it are read into locals.
void c_read_element_indexes_before_call();

// Every C file declares "zd_array" and "zd_array2" to "zd_array<this>".
constexpr int32_t c_declared_array_dimensions = 9;
// The C type of an array variable of `dimensions` dimensions: "zd_array"
// for one, else "zd_array<N>"; a count beyond the declared ones is noted
// for its typedef (wide_array_dimension_table).
std::string c_array_type_name(int32_t dimensions);
// The typedefs of the noted dimension counts.
void c_emit_wide_array_typedefs();

// The C lvalue of the array variable (static buffer).
const char* c_format_array_address(ArrayRecord* array);
// The lvalue followed by "." or, for an array reached through a pointer, "->".
const char* c_array_member(ArrayRecord* array);
// "&" + lvalue, or the lvalue alone through a pointer (static buffer).
const char* c_array_address(ArrayRecord* array);
// "((<element type>*)<member>a)" (static buffer).
const char* c_array_element_pointer(ArrayRecord* array);
// The allocation call of Dim (redim 0) or ReDim; `first_dimension` is the
// C text of the first element count (one-dimensional arrays).
void c_emit_array_allocation(ArrayRecord* array, int redim, const char* first_dimension);
// Dim of an array whose element counts are literal and whose bounds are
// already stored (Static and Threaded items, structure arrays).
void c_emit_array_alloc(ArrayRecord* array);
// The debugger's check of one ReDim dimension whose size is the C text
// `count` (the element count, size + 1, is checked).
void c_emit_redim_check(ArrayRecord* array, int32_t index, const char* size_text);
// "zd_array <lvalue>={0};" or "zd_array<N> <lvalue>={0};".
void c_emit_array_declaration(ArrayRecord* array);
// "SYS_FreeArray(<element pointer>);" (a local array at procedure end).
void c_emit_free_array(ArrayRecord* array);

extern const ArrayHooks c_array_hooks;
