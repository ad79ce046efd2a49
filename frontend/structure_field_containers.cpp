// Array, List and Map fields of a Structure: the part in parentheses after
// the field's name and type.
#include "frontend/structure_field_containers.h"

#include <cstdint>
#include <cstring>

#include "core/core_globals.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"

namespace {

// The most dimensions an Array field has.
constexpr int32_t MAX_ARRAY_FIELD_DIMENSIONS = 255;
// The slots of a Map field written "()".
constexpr int32_t DEFAULT_MAP_FIELD_SLOTS = 512;

}  // namespace

// Reads the constant dimensions inside the parentheses, each stored as its value plus one, so "(3,
// 4)" gives sizes 4 and 5. On any error it returns null after setting the error.
ArrayRecord* parse_array_field(const char* field_name)
{
    if (token_code != '(') {
        set_error(ERROR_SYNTAX);
        return nullptr;
    }
    int64_t sizes[MAX_ARRAY_FIELD_DIMENSIONS];
    int32_t count = 0;
    for (;;) {
        // Output is off while the size is read: only its constant value is wanted, and no code is
        // written.
        no_output_depth++;
        compile_expression(0, 0);
        no_output_depth--;
        if (error_number) return nullptr;
        // Only integer constants are accepted; a float or string constant is refused like a
        // run-time value.
        if (current_operand.kind != OPERAND_CONSTANT || (current_operand.flags & (OP_FLOAT | OP_STRING))) {
            set_error(ERROR_ARRAY_SIZE_NOT_LITERAL);
            return nullptr;
        }
        if (current_operand.constant < 0) {
            set_error(ERROR_NEGATIVE_VALUE);
            return nullptr;
        }
        // The check runs before the store, so a 256th dimension is refused and the local buffer is
        // never overrun.
        if (count >= MAX_ARRAY_FIELD_DIMENSIONS) {
            set_error_format(ERROR_ARRAY_DIMENSION_COUNT, field_name);
            return nullptr;
        }
        // "(0)" gives one element.
        sizes[count++] = current_operand.constant + 1;
        if (token_code == ',') continue;
        if (token_code == ')') break;
        set_error(ERROR_SYNTAX);
        return nullptr;
    }
    read_operator();
    refuse_word_operator();
    // The record comes from the pool and is zeroed, so every field not set here stays zero; the
    // sizes are copied out of the local buffer.
    auto* array = static_cast<ArrayRecord*>(pool_alloc(sizeof(ArrayRecord)));
    std::memset(array, 0, sizeof *array);
    array->dimension_count = count;
    array->constant_sizes = static_cast<int64_t*>(pool_alloc(sizeof(int64_t) * count));
    std::memcpy(array->constant_sizes, sizes, sizeof(int64_t) * count);
    return array;
}

ListRecord* parse_list_field()
{
    if (token_code != '(') {
        set_error(ERROR_NEWLIST_SYNTAX);
        return nullptr;
    }
    read_token();
    refuse_word_operator();
    // A word or any token other than ")" inside the parentheses is refused: a List field takes
    // only "()".
    if (statement_word[0] || token_code != ')') {
        set_error(ERROR_NEWLIST_SYNTAX);
        return nullptr;
    }
    read_operator();
    refuse_word_operator();
    auto* list = static_cast<ListRecord*>(pool_alloc(sizeof(ListRecord)));
    std::memset(list, 0, sizeof *list);
    return list;
}

MapRecord* parse_map_field()
{
    if (token_code != '(') {
        set_error(ERROR_NEWMAP_SYNTAX);
        return nullptr;
    }
    // With "()" the map gets the default 512 slots.
    int32_t slots = DEFAULT_MAP_FIELD_SLOTS;
    skip_blanks();
    // The raw text is checked for an empty "()" before any expression is read.
    if (*parse_pointer == ')') {
        parse_pointer++;
    } else {
        no_output_depth++;
        compile_expression(0, 0);
        no_output_depth--;
        if (error_number) return nullptr;
        if (current_operand.kind != OPERAND_CONSTANT || (current_operand.flags & (OP_FLOAT | OP_STRING))) {
            set_error(ERROR_STATIC_NEEDS_LITERAL);
            return nullptr;
        }
        if (token_code != ')') {
            set_error(ERROR_NEWMAP_SYNTAX);
            return nullptr;
        }
        slots = (int32_t)current_operand.constant;
    }
    // Reading past ")" leaves the token after the field for the caller.
    read_operator();
    refuse_word_operator();
    auto* map = static_cast<MapRecord*>(pool_alloc(sizeof(MapRecord)));
    std::memset(map, 0, sizeof *map);
    map->slot_count = slots;
    return map;
}
