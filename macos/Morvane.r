/* The plug-in property list (PiPL) of Morvane, compiled by Rez into
 * Contents/Resources/Morvane.rsrc of the bundle. The host reads it before it loads
 * the code: the kind, the names, the code entry and the flags. The version word and
 * both flag words must equal what PF_Cmd_GLOBAL_SETUP answers;
 * tests/ae_host/pipl_test.cpp checks that they do. The property templates come
 * from the After Effects SDK's Resources folder. */

#include "AE_General.r"

resource 'PiPL' (16000) {
    {
        Kind { AEEffect },
        Name { "Morvane" },
        Category { "Stylize" },
        CodeMacIntel64 { "EntryPointFunc" },
        CodeMacARM64 { "EntryPointFunc" },
        AE_PiPL_Version { 2, 0 },
        AE_Effect_Spec_Version { 13, 28 },
        /* 1.2.1, release stage, build 0 */
        AE_Effect_Version { 0x00090E00 },
        AE_Effect_Info_Flags { 0 },
        /* deep colour aware, sends interface updates */
        AE_Effect_Global_OutFlags { 0x06000000 },
        /* reveals zero alpha, smart render, float colour, thread safe (both bits),
         * flattened sequence data */
        AE_Effect_Global_OutFlags_2 { 0x08C01480 },
        AE_Effect_Match_Name { "Quenmar Morvane" },
        AE_Reserved_Info { 8 }
    }
};
