#pragma once

/* Earlier versions of general plug-in suites that the hosts still offer: "AEGP
 * Proj Suite" 8. It has the entries of the current version at the same places;
 * only the time display record of entries 6 and 7 is the older one. Our own
 * declaration. Plain C.
 *
 * The tail of AE_GeneralPlug.h, which includes it last, as the hosts' own does:
 * it uses that header's types without including it, so it does not compile on
 * its own. Include AE_GeneralPlug.h. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AEGP_TimeDisplay2 AEGP_TimeDisplay2;

#define kAEGPProjSuiteVersion5 8

typedef struct AEGP_ProjSuite5 {
    SPAPI A_Err (*AEGP_GetNumProjects)(A_long* num_projPL);
    SPAPI A_Err (*AEGP_GetProjectByIndex)(A_long proj_indexL, AEGP_ProjectH* projPH);
    SPAPI A_Err (*AEGP_GetProjectName)(AEGP_ProjectH projH, A_char* nameZ);
    SPAPI A_Err (*AEGP_GetProjectPath)(AEGP_ProjectH projH, AEGP_MemHandle* unicode_pathPH);
    SPAPI A_Err (*AEGP_GetProjectRootFolder)(AEGP_ProjectH projH, AEGP_ItemH* root_folderPH);
    SPAPI A_Err (*AEGP_SaveProjectToPath)(AEGP_ProjectH projH, const A_UTF16Char* pathZ);
    SPAPI A_Err (*AEGP_GetProjectTimeDisplay)(AEGP_ProjectH projH, AEGP_TimeDisplay2* time_displayP);
    SPAPI A_Err (*AEGP_SetProjectTimeDisplay)(AEGP_ProjectH projH, const AEGP_TimeDisplay2* time_displayP);
    SPAPI A_Err (*AEGP_ProjectIsDirty)(AEGP_ProjectH projH, A_Boolean* is_dirtyPB);
    SPAPI A_Err (*AEGP_SaveProjectAs)(AEGP_ProjectH projH, const A_UTF16Char* pathZ);
    SPAPI A_Err (*AEGP_NewProject)(AEGP_ProjectH* new_projectPH);
    SPAPI A_Err (*AEGP_OpenProjectFromPath)(const A_UTF16Char* pathZ, AEGP_ProjectH* projectPH);
    SPAPI A_Err (*AEGP_GetProjectBitDepth)(AEGP_ProjectH projH, AEGP_ProjBitDepth* bit_depthP);
    SPAPI A_Err (*AEGP_SetProjectBitDepth)(AEGP_ProjectH projH, AEGP_ProjBitDepth bit_depth);
} AEGP_ProjSuite5;

#ifdef __cplusplus
}
#endif
