// Names of the After Effects error codes and command selectors, for messages.
#pragma once

// Header-only and bound to nothing but the host declarations: the standalone host
// and the tool name codes from these tables, and so does the plug-in's adapter in
// its log, which must not link the standalone host. Each name is written out
// beside its constant so that a search for either finds both.

#include <cstddef>

#include "AE_Effect.h"

namespace qm::standalone {

struct Code_Name {
    A_long code;
    const char* name;
};

inline constexpr Code_Name error_names[] = {
    {PF_Err_NONE, "PF_Err_NONE"},
    {PF_Err_OUT_OF_MEMORY, "PF_Err_OUT_OF_MEMORY"},
    {PF_Err_INTERNAL_STRUCT_DAMAGED, "PF_Err_INTERNAL_STRUCT_DAMAGED"},
    {PF_Err_INVALID_INDEX, "PF_Err_INVALID_INDEX"},
    {PF_Err_UNRECOGNIZED_PARAM_TYPE, "PF_Err_UNRECOGNIZED_PARAM_TYPE"},
    {PF_Err_INVALID_CALLBACK, "PF_Err_INVALID_CALLBACK"},
    {PF_Err_BAD_CALLBACK_PARAM, "PF_Err_BAD_CALLBACK_PARAM"},
    {PF_Interrupt_CANCEL, "PF_Interrupt_CANCEL"},
    {PF_Err_CANNOT_PARSE_KEYFRAME_TEXT, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"},
};

// The selectors up to PF_Cmd_TRANSLATE_PARAMS_TO_PREFS: the later ones (the GPU
// commands and their reserved neighbour) are never answered by this effect, and a
// log that meets one calls it unknown.
inline constexpr Code_Name command_names[] = {
    {PF_Cmd_ABOUT, "PF_Cmd_ABOUT"},
    {PF_Cmd_GLOBAL_SETUP, "PF_Cmd_GLOBAL_SETUP"},
    {PF_Cmd_UNUSED_0, "PF_Cmd_UNUSED_0"},
    {PF_Cmd_GLOBAL_SETDOWN, "PF_Cmd_GLOBAL_SETDOWN"},
    {PF_Cmd_PARAMS_SETUP, "PF_Cmd_PARAMS_SETUP"},
    {PF_Cmd_SEQUENCE_SETUP, "PF_Cmd_SEQUENCE_SETUP"},
    {PF_Cmd_SEQUENCE_RESETUP, "PF_Cmd_SEQUENCE_RESETUP"},
    {PF_Cmd_SEQUENCE_FLATTEN, "PF_Cmd_SEQUENCE_FLATTEN"},
    {PF_Cmd_SEQUENCE_SETDOWN, "PF_Cmd_SEQUENCE_SETDOWN"},
    {PF_Cmd_DO_DIALOG, "PF_Cmd_DO_DIALOG"},
    {PF_Cmd_FRAME_SETUP, "PF_Cmd_FRAME_SETUP"},
    {PF_Cmd_RENDER, "PF_Cmd_RENDER"},
    {PF_Cmd_FRAME_SETDOWN, "PF_Cmd_FRAME_SETDOWN"},
    {PF_Cmd_USER_CHANGED_PARAM, "PF_Cmd_USER_CHANGED_PARAM"},
    {PF_Cmd_UPDATE_PARAMS_UI, "PF_Cmd_UPDATE_PARAMS_UI"},
    {PF_Cmd_EVENT, "PF_Cmd_EVENT"},
    {PF_Cmd_GET_EXTERNAL_DEPENDENCIES, "PF_Cmd_GET_EXTERNAL_DEPENDENCIES"},
    {PF_Cmd_COMPLETELY_GENERAL, "PF_Cmd_COMPLETELY_GENERAL"},
    {PF_Cmd_QUERY_DYNAMIC_FLAGS, "PF_Cmd_QUERY_DYNAMIC_FLAGS"},
    {PF_Cmd_AUDIO_RENDER, "PF_Cmd_AUDIO_RENDER"},
    {PF_Cmd_AUDIO_SETUP, "PF_Cmd_AUDIO_SETUP"},
    {PF_Cmd_AUDIO_SETDOWN, "PF_Cmd_AUDIO_SETDOWN"},
    {PF_Cmd_ARBITRARY_CALLBACK, "PF_Cmd_ARBITRARY_CALLBACK"},
    {PF_Cmd_SMART_PRE_RENDER, "PF_Cmd_SMART_PRE_RENDER"},
    {PF_Cmd_SMART_RENDER, "PF_Cmd_SMART_RENDER"},
    {PF_Cmd_RESERVED1, "PF_Cmd_RESERVED1"},
    {PF_Cmd_RESERVED2, "PF_Cmd_RESERVED2"},
    {PF_Cmd_RESERVED3, "PF_Cmd_RESERVED3"},
    {PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, "PF_Cmd_GET_FLATTENED_SEQUENCE_DATA"},
    {PF_Cmd_TRANSLATE_PARAMS_TO_PREFS, "PF_Cmd_TRANSLATE_PARAMS_TO_PREFS"},
};

template <std::size_t N>
constexpr const char* find_code_name(const Code_Name (&names)[N], A_long code, const char* unknown) {
    for (const Code_Name& entry : names)
        if (entry.code == code) return entry.name;
    return unknown;
}

// "PF_Err_OUT_OF_MEMORY"; "unknown error" for a code without a name.
constexpr const char* name_of_error(A_long code) { return find_code_name(error_names, code, "unknown error"); }

// "PF_Cmd_RENDER"; "unknown command" for a value without a name.
constexpr const char* name_of_command(A_long command) {
    return find_code_name(command_names, command, "unknown command");
}

}  // namespace qm::standalone
