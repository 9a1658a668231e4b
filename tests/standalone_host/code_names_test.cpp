// The shared names of error codes and command selectors: every error code and every
// selector the effect answers has exactly one name, the constant's own.

#include "standalone_host/code_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "standalone_host/standalone_host.h"

namespace qm::standalone {
namespace {

// Each constant beside its own spelling, independently of the tables under test.
#define MORVANE_DECLARED(constant) \
    Code_Name { constant, #constant }

// The macro builds the value and the text from the same token, so the two cannot drift apart. The
// # operator takes the constant's spelling as written, before any expansion.
const Code_Name declared_errors[] = {
    MORVANE_DECLARED(PF_Err_NONE),
    MORVANE_DECLARED(PF_Err_OUT_OF_MEMORY),
    MORVANE_DECLARED(PF_Err_INTERNAL_STRUCT_DAMAGED),
    MORVANE_DECLARED(PF_Err_INVALID_INDEX),
    MORVANE_DECLARED(PF_Err_UNRECOGNIZED_PARAM_TYPE),
    MORVANE_DECLARED(PF_Err_INVALID_CALLBACK),
    MORVANE_DECLARED(PF_Err_BAD_CALLBACK_PARAM),
    MORVANE_DECLARED(PF_Interrupt_CANCEL),
    MORVANE_DECLARED(PF_Err_CANNOT_PARSE_KEYFRAME_TEXT),
};

// In value order, from 0 to the last selector that has a name.
const Code_Name declared_commands[] = {
    MORVANE_DECLARED(PF_Cmd_ABOUT),
    MORVANE_DECLARED(PF_Cmd_GLOBAL_SETUP),
    MORVANE_DECLARED(PF_Cmd_UNUSED_0),
    MORVANE_DECLARED(PF_Cmd_GLOBAL_SETDOWN),
    MORVANE_DECLARED(PF_Cmd_PARAMS_SETUP),
    MORVANE_DECLARED(PF_Cmd_SEQUENCE_SETUP),
    MORVANE_DECLARED(PF_Cmd_SEQUENCE_RESETUP),
    MORVANE_DECLARED(PF_Cmd_SEQUENCE_FLATTEN),
    MORVANE_DECLARED(PF_Cmd_SEQUENCE_SETDOWN),
    MORVANE_DECLARED(PF_Cmd_DO_DIALOG),
    MORVANE_DECLARED(PF_Cmd_FRAME_SETUP),
    MORVANE_DECLARED(PF_Cmd_RENDER),
    MORVANE_DECLARED(PF_Cmd_FRAME_SETDOWN),
    MORVANE_DECLARED(PF_Cmd_USER_CHANGED_PARAM),
    MORVANE_DECLARED(PF_Cmd_UPDATE_PARAMS_UI),
    MORVANE_DECLARED(PF_Cmd_EVENT),
    MORVANE_DECLARED(PF_Cmd_GET_EXTERNAL_DEPENDENCIES),
    MORVANE_DECLARED(PF_Cmd_COMPLETELY_GENERAL),
    MORVANE_DECLARED(PF_Cmd_QUERY_DYNAMIC_FLAGS),
    MORVANE_DECLARED(PF_Cmd_AUDIO_RENDER),
    MORVANE_DECLARED(PF_Cmd_AUDIO_SETUP),
    MORVANE_DECLARED(PF_Cmd_AUDIO_SETDOWN),
    MORVANE_DECLARED(PF_Cmd_ARBITRARY_CALLBACK),
    MORVANE_DECLARED(PF_Cmd_SMART_PRE_RENDER),
    MORVANE_DECLARED(PF_Cmd_SMART_RENDER),
    MORVANE_DECLARED(PF_Cmd_RESERVED1),
    MORVANE_DECLARED(PF_Cmd_RESERVED2),
    MORVANE_DECLARED(PF_Cmd_RESERVED3),
    MORVANE_DECLARED(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA),
    MORVANE_DECLARED(PF_Cmd_TRANSLATE_PARAMS_TO_PREFS),
};

#undef MORVANE_DECLARED

// One row per name table: the table under test, the independent list to hold it against, the
// lookup function, codes that must have no name, and the text the lookup returns for those.
struct Names_Case {
    const char* what;
    std::vector<Code_Name> table;
    std::vector<Code_Name> declared;
    // A plain function pointer, so the error and command lookups can share the loop below. They
    // return std::string, which makes the later comparisons with const char* compare text and not
    // addresses.
    std::string (*name)(A_long);
    std::vector<A_long> unnamed;
    const char* unknown;
};

TEST(Code_Names, EveryDeclaredCodeHasExactlyItsOwnName) {
    // The named selectors are consecutive: the list above misses none of them.
    ASSERT_EQ(std::size(declared_commands), std::size_t{PF_Cmd_TRANSLATE_PARAMS_TO_PREFS + 1});
    // With the size already checked, index equal to code at each position proves that the list has
    // no gap, no duplicate and no entry out of order.
    for (A_long value = 0; value <= PF_Cmd_TRANSLATE_PARAMS_TO_PREFS; ++value)
        ASSERT_EQ(declared_commands[value].code, value);

    // The codes without a name include -1 in both rows. The error row also tries the value just
    // below PF_FIRST_ERR, and the command row tries selectors that have a constant but are meant
    // to stay unnamed.
    const Names_Case cases[] = {
        {"errors",
         {std::begin(error_names), std::end(error_names)},
         {std::begin(declared_errors), std::end(declared_errors)},
         error_name,
         {1, PF_FIRST_ERR - 1, 519, -1},
         "unknown error"},
        {"commands",
         {std::begin(command_names), std::end(command_names)},
         {std::begin(declared_commands), std::end(declared_commands)},
         command_name,
         {PF_Cmd_RESERVED4, PF_Cmd_SMART_RENDER_GPU, PF_Cmd_GPU_DEVICE_SETDOWN, PF_Cmd_NUM_CMDS, -1},
         "unknown command"},
    };
    for (const Names_Case& c : cases) {
        // Equal sizes complete the check below. If each of the nine declared errors matches
        // exactly one entry and the table has nine entries, none is left over for an undeclared
        // code; a tenth entry would fail here.
        EXPECT_EQ(c.table.size(), c.declared.size()) << c.what << ": a name for an undeclared code";
        for (const Code_Name& declared : c.declared) {
            // Counts the matches instead of stopping at the first, so a code listed twice gives 2
            // and fails, even though a lookup might still return the right name.
            const auto entries = std::count_if(c.table.begin(), c.table.end(),
                                               [&](const Code_Name& entry) { return entry.code == declared.code; });
            EXPECT_EQ(entries, 1) << c.what << ": " << declared.name;
            EXPECT_EQ(c.name(declared.code), declared.name) << c.what;
        }
        // A code without an entry must give the fixed text, not an empty string or a neighbour's
        // name.
        for (const A_long code : c.unnamed) EXPECT_EQ(c.name(code), c.unknown) << c.what << ": " << code;
    }
}

}  // namespace
}  // namespace qm::standalone
