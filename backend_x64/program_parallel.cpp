// The stubs and string-parameter maps of parallel procedures.
#include "backend_x64/program_parallel.h"

#include <cstdint>
#include <set>

#include "backend_x64/emit_common.h"
#include "backend_x64/emit_procedures.h"
#include "core/hash_table.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/modules.h"
#include "frontend/procedures.h"
#include "frontend/symbols.h"

namespace {

// The last entry of a string-parameter map.
constexpr int32_t string_parameter_map_end = -1;

// Appends to found each procedure in the table that has PROC_SECOND_PARALLEL set and whose code is
// appended. A null table, or one already in visited, is skipped, so a table reached both as the
// global table and as a module's slot is scanned once.
void collect_from_table(HashTable* table, std::set<HashTable*>& visited, std::vector<ProcedureRecord*>& found)
{
    if (!table || !visited.insert(table).second) return;
    hash_reset_iterator(table);
    while (HashEntry* entry = hash_next(table)) {
        auto* procedure = reinterpret_cast<ProcedureRecord*>(entry);
        if ((procedure->second_flags & PROC_SECOND_PARALLEL) && is_procedure_code_appended(procedure))
            found.push_back(procedure);
    }
    // The iterator is reset after the walk as well, so the next walker of this table starts from
    // its first entry.
    hash_reset_iterator(table);
}

}  // namespace

std::vector<ProcedureRecord*> collect_parallel_procedures()
{
    std::vector<ProcedureRecord*> found;
    std::set<HashTable*> visited;
    collect_from_table(procedure_table, visited, found);
    // The global table comes first, then each module's table in table order; this order is the
    // order of the stubs and maps.
    for (ModuleRecord* module : modules_in_table_order()) collect_from_table(module->procedures, visited, found);
    return found;
}

void emit_parallel_stubs()
{
    for (ProcedureRecord* procedure : collect_parallel_procedures()) emit_parallel_stub(procedure);
}

void emit_string_parameter_maps()
{
    for (ProcedureRecord* procedure : collect_parallel_procedures()) {
        emit_linef("PAM%d:", procedure->id);
        for (int32_t i = 0; i < procedure->parameter_count; i++) {
            // Each string parameter gets its byte offset in the job's slots. If
            // parallel_job_slot_bytes were 8, string parameters at positions 0 and 2 would give 0
            // and 16.
            if (procedure->parameters[i].type == TYPE_STRING) emit_linef(" dd %d", parallel_job_slot_bytes * i);
        }
        // The -1 entry ends the map, so a procedure with no string parameters gets a map that
        // holds only this entry.
        emit_linef(" dd %d", string_parameter_map_end);
    }
}
