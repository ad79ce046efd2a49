#include "frontend/operator_rules.h"

bool operator_has_float_form(int token) {
    switch (token) {
    case '%':
    case TOKEN_SHIFT_LEFT:
    case TOKEN_SHIFT_RIGHT:
    case '&':
    case '|':
    case '!':
        return false;
    default:
        return true;
    }
}
