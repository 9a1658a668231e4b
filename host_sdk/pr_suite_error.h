/*
 * Gives the app-info suite's GetAppInfo in pf_suites.h its return type and the named results to
 * compare it with. Zero is the single success value and all failures are positive, so a caller
 * tests against suiteError_NoError before it reads the answer record.
 */
#pragma once

/* Error values of Premiere Pro's suites (prSuiteError), as the host's app-info
 * suite returns them. The values are ours: the names count up from 0 in this
 * order, suiteError_NoError being 0. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A fixed 32-bit integer rather than the enum type, so the width of the result in a function table
   does not depend on how a compiler sizes enums. */
typedef int32_t prSuiteError;

enum {
    suiteError_NoError = 0,
    suiteError_Fail = 1,
    suiteError_InvalidParms = 2,
    /* Memory failure has a different number in each error family: 3 here, 4 as
       PF_Err_OUT_OF_MEMORY, -148 in the basic suite. Passing a result on as a PF_Err without
       mapping changes its meaning, since 4 here is suiteError_InvalidCall. */
    suiteError_OutOfMemory = 3,
    suiteError_InvalidCall = 4,
    suiteError_NotImplemented = 5,
    suiteError_IDNotValid = 6,
    suiteError_RenderPending = 7,
    suiteError_RenderedFrameNotFound = 8,
    suiteError_RenderedFrameCanceled = 9,
    suiteError_RenderInvalidPixelFormat = 10,
    suiteError_RenderCompletionProcNotSet = 11,
    suiteError_TimeRoundedAudioRate = 12,
    /* The Compiler names fill 13 to 36. A test for nonzero alone treats CompileDone or
       OutputFormatAccept just like the Err entries. */
    suiteError_CompilerCompileAbort = 13,
    suiteError_CompilerCompileDone = 14,
    suiteError_CompilerOutputFormatAccept = 15,
    suiteError_CompilerOutputFormatDecline = 16,
    suiteError_CompilerRebuildCutList = 17,
    suiteError_CompilerIterateCompiler = 18,
    suiteError_CompilerIterateCompilerDone = 19,
    suiteError_CompilerInternalErrorSilent = 20,
    suiteError_CompilerIterateCompilerCacheable = 21,
    suiteError_CompilerBadFormatIndex = 22,
    suiteError_CompilerInternalError = 23,
    suiteError_CompilerOutOfDiskSpace = 24,
    suiteError_CompilerBufferFull = 25,
    suiteError_CompilerErrOther = 26,
    /* Distinct from suiteError_OutOfMemory, so a check for 3 does not catch 27. */
    suiteError_CompilerErrMemory = 27,
    suiteError_CompilerErrFileNotFound = 28,
    suiteError_CompilerErrTooManyOpenFiles = 29,
    suiteError_CompilerErrPermErr = 30,
    suiteError_CompilerErrOpenErr = 31,
    suiteError_CompilerErrInvalidDrive = 32,
    suiteError_CompilerErrDupFile = 33,
    suiteError_CompilerErrIo = 34,
    suiteError_CompilerErrInUse = 35,
    suiteError_CompilerErrCodecBadInput = 36,
    suiteError_ExporterSuspended = 37,
    suiteError_ExporterNoMoreFrames = 38,
    suiteError_FileBufferTooSmall = 39,
    suiteError_FileNotImportableFileType = 40,
    suiteError_LegacyInvalidVideoRate = 41,
    suiteError_PlayModuleAudioInitFailure = 42,
    suiteError_PlayModuleAudioIllegalPlaySetting = 43,
    suiteError_PlayModuleAudioNotInitialized = 44,
    suiteError_PlayModuleAudioNotStarted = 45,
    suiteError_PlayModuleAudioIllegalAction = 46,
    suiteError_PlayModuleDeviceControlSuiteIllegalCallSequence = 47,
    suiteError_MediaAcceleratorSuitePathNotFound = 48,
    suiteError_MediaAcceleratorSuiteRegisterFailure = 49,
    suiteError_RepositoryReadFailed = 50,
    suiteError_RepositoryWriteFailed = 51,
    suiteError_NotActivated = 52,
    suiteError_DataNotPresent = 53,
    suiteError_ServerCommunicationFailed = 54,
    suiteError_Internal = 55,
    suiteError_StringNotFound = 56,
    suiteError_StringBufferTooSmall = 57,
    suiteError_NoKeyframeAfterInTime = 58,
    suiteError_NoMoreData = 59,
    suiteError_InstanceDestroyed = 60,
    /* The last three names drop the suiteError_ prefix but continue the same count, up to 63. */
    malUnknownError = 61,
    malSupports7 = 62,
    malSupports8 = 63
};

#ifdef __cplusplus
}
#endif
