#pragma once

/* The project suite of the general plug-in interface ("AEGP Proj Suite"), of
 * which an effect asks the project's bit depth. Our own declaration, complete to
 * the last entry. Plain C. The earlier versions of the suite follow at the end,
 * from AE_GeneralPlugOld.h. */

#include "A.h"
#include "SPBasic.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _AEGP_Project** AEGP_ProjectH;
typedef struct _AEGP_Item** AEGP_ItemH;
typedef struct _Up_OpaqueMem** AEGP_MemHandle;
typedef struct AEGP_TimeDisplay3 AEGP_TimeDisplay3;

/* Bit depth of a project, as an index. */
typedef A_char AEGP_ProjBitDepth;
enum {
    AEGP_ProjBitDepth_8 = 0,
    AEGP_ProjBitDepth_16,
    AEGP_ProjBitDepth_32,
    AEGP_ProjBitDepth_NUM_VALID_DEPTHS
};

#define kAEGPProjSuite "AEGP Proj Suite"
#define kAEGPProjSuiteVersion6 9

typedef struct AEGP_ProjSuite6 {
    SPAPI A_Err (*AEGP_GetNumProjects)(A_long* num_projPL);
    SPAPI A_Err (*AEGP_GetProjectByIndex)(A_long proj_indexL, AEGP_ProjectH* projPH);
    SPAPI A_Err (*AEGP_GetProjectName)(AEGP_ProjectH projH, A_char* nameZ);
    SPAPI A_Err (*AEGP_GetProjectPath)(AEGP_ProjectH projH, AEGP_MemHandle* unicode_pathPH);
    SPAPI A_Err (*AEGP_GetProjectRootFolder)(AEGP_ProjectH projH, AEGP_ItemH* root_folderPH);
    SPAPI A_Err (*AEGP_SaveProjectToPath)(AEGP_ProjectH projH, const A_UTF16Char* pathZ);
    SPAPI A_Err (*AEGP_GetProjectTimeDisplay)(AEGP_ProjectH projH, AEGP_TimeDisplay3* time_displayP);
    SPAPI A_Err (*AEGP_SetProjectTimeDisplay)(AEGP_ProjectH projH, const AEGP_TimeDisplay3* time_displayP);
    SPAPI A_Err (*AEGP_ProjectIsDirty)(AEGP_ProjectH projH, A_Boolean* is_dirtyPB);
    SPAPI A_Err (*AEGP_SaveProjectAs)(AEGP_ProjectH projH, const A_UTF16Char* pathZ);
    SPAPI A_Err (*AEGP_NewProject)(AEGP_ProjectH* new_projectPH);
    SPAPI A_Err (*AEGP_OpenProjectFromPath)(const A_UTF16Char* pathZ, AEGP_ProjectH* projectPH);
    SPAPI A_Err (*AEGP_GetProjectBitDepth)(AEGP_ProjectH projH, AEGP_ProjBitDepth* bit_depthP);
    SPAPI A_Err (*AEGP_SetProjectBitDepth)(AEGP_ProjectH projH, AEGP_ProjBitDepth bit_depth);
} AEGP_ProjSuite6;

#ifdef __cplusplus
}
#endif

#include "AE_GeneralPlugOld.h"
