#pragma once

/* The host's basic suite: the one table every plug-in receives (PF_InData's
 * pica_basicP) and through which it acquires and releases every other suite by
 * name and version. Our own declaration of the part this plug-in uses. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SPErr;

/* Acquiring a suite hands out a pointer to its function table; every acquisition
 * must be matched by one release with the same name and version. */
typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

/* Error codes of the basic suite. Most are four-character codes whose most
 * significant byte is the first character. */
enum {
    kSPNoError = 0,
    kSPOutOfMemoryError = -148,
    kSPUnimplementedError = 0x21494D50,           /* '!IMP' */
    kSPCantAcquirePluginError = 0x21416371,       /* '!Acq' */
    kSPCantReleasePluginError = 0x2152656C,       /* '!Rel' */
    kSPBlockDebugNotEnabledError = 0x214E626C,    /* '!Nbl' */
    kSPCantChangeBlockDebugNowError = 0x214E6F77, /* '!Now' */
    kSPUnknownAdapterError = 0x3F416470,          /* '?Adp' */
    kSPCantAddHostPluginError = 0x4164486F,       /* 'AdHo' */
    kSPPluginAlreadyReleasedError = 0x416C526C,   /* 'AlRl' */
    kSPAlreadyInSPCallerError = 0x41495343,       /* 'AISC' */
    kSPAdapterAlreadyExistsError = 0x41644578,    /* 'AdEx' */
    kSPBadFileListIteratorError = 0x42464974,     /* 'BFIt' */
    kSPBadPropertyListIteratorError = 0x42507249, /* 'BPrI' */
    kSPBadAdapterListIteratorError = 0x4264414C,  /* 'BdAL' */
    kSPBlockSizeOutOfRangeError = 0x426B5267,     /* 'BkRg' */
    kSPCorruptPiPLError = 0x4350504C,             /* 'CPPL' */
    kSPBadPluginHost = 0x50694830,                /* 'PiH0' */
    kSPBadPluginListIteratorError = 0x50694C49,   /* 'PiLI' */
    kSPPluginNotFound = 0x50214664,               /* 'P!Fd' */
    kSPBadParameterError = 0x5061726D,            /* 'Parm' */
    kHostCanceledStartupPluginsError = 0x48215374, /* 'H!St' */
    kSPNotASweetPeaPluginError = 0x4E535050,      /* 'NSPP' */
    kSPSuiteNotFoundError = 0x53214664,           /* 'S!Fd' */
    kSPSuiteAlreadyExistsError = 0x53457869,      /* 'SExi' */
    kSPSuiteAlreadyReleasedError = 0x5352656C,    /* 'SRel' */
    kSPBadSuiteInternalVersionError = 0x53495673, /* 'SIVs' */
    kSPBadSuiteListIteratorError = 0x534C4974,    /* 'SLIt' */
    kSPTroubleAddingFilesError = 0x54416464,      /* 'TAdd' */
    kSPTroubleInitializingError = 0x54496E69,     /* 'TIni' */
    kSPGeneralProgrammingError = 0x66626172,      /* 'fbar' */
    kSPOperationInterrupted = 0x696E7472,         /* 'intr' */
    kSPPluginCachesFlushResponse = 0x70466C73,    /* 'pFls' */
    kSPUserCanceledError = 0x73746F70             /* 'stop' */
};

#ifdef __cplusplus
}
#endif
