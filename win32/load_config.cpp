// The load configuration directory of a 32-bit image, which the linker finds
// by its name and points the image's header at. The loader reads from it
// where the stack cookie is (to randomise it) and, on x86, the table of
// exception handlers the image registers with the system (SafeSEH): a handler
// not in it is never called. The tables and counts are made by the linker
// from what the compiler recorded in every object.
#include "platform/types.h"

// The test program of the mitigations leaves the cookie out, so that the
// loader leaves it alone and the entry point's own recipe chooses it.
#ifndef TAMB_LOADER_CHOOSES_COOKIE
#define TAMB_LOADER_CHOOSES_COOKIE 1
#endif

extern "C" {
extern u32 __security_cookie;
extern const char __safe_se_handler_table[];
extern const char __safe_se_handler_count;  // absolute symbols: their
extern const char __guard_fids_count;       // address is the value
extern const char __guard_fids_table[];
extern const char __guard_flags;
extern const char __guard_iat_table[];
extern const char __guard_iat_count;
extern const char __guard_longjmp_table[];
extern const char __guard_longjmp_count;
extern void (*const __guard_check_icall_fptr)();
}

namespace {

// IMAGE_LOAD_CONFIG_DIRECTORY32 as far as the toolchain's reader knows it.
// Every member is 32 bits wide except where marked; addresses and the
// linker's counts are pointer-typed so that they are relocated constants.
struct LoadConfig32 {
    u32 size;
    u32 time_date_stamp;
    u16 major_version, minor_version;
    u32 global_flags_clear, global_flags_set;
    u32 critical_section_default_timeout;
    u32 decommit_free_block_threshold, decommit_total_free_threshold;
    const void* lock_prefix_table;
    u32 maximum_allocation_size, virtual_memory_threshold;
    u32 process_affinity_mask, process_heap_flags;
    u16 csd_version, dependent_load_flags;
    const void* edit_list;
    const void* security_cookie;
    const void* se_handler_table;
    const void* se_handler_count;
    const void* guard_cf_check_function_pointer;
    const void* guard_cf_dispatch_function_pointer;  // 64-bit images only
    const void* guard_cf_function_table;
    const void* guard_cf_function_count;
    const void* guard_flags;
    u16 code_integrity_flags, code_integrity_catalog;
    u32 code_integrity_catalog_offset, code_integrity_reserved;
    const void* guard_address_taken_iat_entry_table;
    const void* guard_address_taken_iat_entry_count;
    const void* guard_long_jump_target_table;
    const void* guard_long_jump_target_count;
    u32 rest[17];  // dynamic relocations, hot patching, enclaves, EH continuation, XFG: none
};
static_assert(sizeof(void*) == 4, "the 32-bit layout");
static_assert(__builtin_offsetof(LoadConfig32, security_cookie) == 60, "SecurityCookie");
static_assert(__builtin_offsetof(LoadConfig32, se_handler_count) == 68, "SEHandlerCount");
static_assert(__builtin_offsetof(LoadConfig32, guard_flags) == 88, "GuardFlags");
static_assert(__builtin_offsetof(LoadConfig32, guard_long_jump_target_count) == 116, "GuardLongJumpTargetCount");
static_assert(sizeof(LoadConfig32) == 188, "IMAGE_LOAD_CONFIG_DIRECTORY32");

}  // namespace

extern "C" __attribute__((used)) const LoadConfig32 _load_config_used = {
    sizeof(LoadConfig32), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, nullptr,
    TAMB_LOADER_CHOOSES_COOKIE ? &__security_cookie : nullptr,
    __safe_se_handler_table,
    &__safe_se_handler_count,
    &__guard_check_icall_fptr,
    nullptr,
    __guard_fids_table,
    &__guard_fids_count,
    &__guard_flags,
    0, 0, 0, 0,
    __guard_iat_table,
    &__guard_iat_count,
    __guard_longjmp_table,
    &__guard_longjmp_count,
    {},
};
