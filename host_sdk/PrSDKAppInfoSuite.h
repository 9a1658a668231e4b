#pragma once

/* "MediaCore App Info Suite": which application hosts the plug-in, and its
 * version. Our own declaration. C++, like the host's own: the selectors are
 * declared inside the suite's record. */

#include "PrSDKMALErrors.h"
#include "PrSDKTypes.h"
#include "SPBasic.h"

#pragma pack(push, 1)

#define kPrSDKAppInfoSuite "MediaCore App Info Suite"
#define kPrSDKAppInfoSuiteVersion 3

/* Four-character codes of the applications (first character most significant). */
enum {
    kAppPremierePro = 0x5050726F,      /* 'PPro' */
    kAppPremiereElements = 0x5072456C, /* 'PrEl' */
    kAppAfterEffects = 0x46585443,     /* 'FXTC' */
    kAppMediaEncoder = 0x414D4520,     /* 'AME ' */
    kAppPrelude = 0x50524C44,          /* 'PRLD' */
    kAppAudition = 0x41644175,         /* 'AdAu' */
    kAppCharacterAnimator = 0x416E6D6C /* 'Anml' */
};

/* The answer to kAppInfo_Version. */
typedef struct {
    unsigned int major;
    unsigned int minor;
    unsigned int patch;
} VersionInfo;

typedef struct {
    char languageID[6];
} LanguageInfo;

typedef struct PrSDKAppInfoSuite {
    enum {
        kAppInfo_AppFourCC = 0, /* answer: csSDK_uint32 */
        kAppInfo_Version,       /* answer: VersionInfo */
        kAppInfo_Build,         /* answer: csSDK_uint32 */
        kAppInfo_Language       /* answer: LanguageInfo */
    };
    prSuiteError (*GetAppInfo)(int settingsSelector, void* appInfo);
} PrSDKAppInfoSuite;

#pragma pack(pop)
