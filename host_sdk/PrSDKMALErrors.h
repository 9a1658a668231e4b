/*
 * Gives names to the numeric results of two interfaces that share one 32-bit signed type but not
 * one numbering scheme. A suite result carries its outcome in the sign: a failure is negative,
 * while zero and the positive codes are not failures. The module values at the end are small plain
 * numbers outside that layout, so a caller has to know which interface a result came from before
 * testing it.
 */
#pragma once

/* Error values of Premiere Pro's suites (prSuiteError) and of its older module
 * interface (prMALError). Bit 31 set means failure, bits 30 to 16 name the area,
 * bits 15 to 0 the case. Our own declaration; like the hosts' own, the values are
 * constant objects (C++). */

#include "PrSDKTypes.h"

/* Signed on purpose of the layout: with bit 31 as the sign, result < 0 tests for failure, and
   result != suiteError_NoError also catches the positive status codes. */
typedef csSDK_int32 prSuiteError;
/* The same underlying type as prSuiteError, so the compiler neither reports a mix-up of the two
   nor lets functions be overloaded on them. */
typedef csSDK_int32 prMALError;

/* In C++ a const object at namespace scope has internal linkage, so several source files can
   include these definitions without a clash at link time. */
const prSuiteError suiteError_NoError = (prSuiteError)0x00000000;
/* The literal does not fit a signed 32-bit integer, hence the cast; it yields -2147483648, with
   area 0 and case 0. */
const prSuiteError suiteError_Fail = (prSuiteError)0x80000000;
const prSuiteError suiteError_InvalidParms = (prSuiteError)0x80000001;
const prSuiteError suiteError_OutOfMemory = (prSuiteError)0x80000002;
const prSuiteError suiteError_InvalidCall = (prSuiteError)0x80000003;
const prSuiteError suiteError_NotImplemented = (prSuiteError)0x80000004;
const prSuiteError suiteError_IDNotValid = (prSuiteError)0x80000005;
/* Positive (65536), so a sign test lets it pass as no failure; code that needs a finished frame
   must compare for it by name. */
const prSuiteError suiteError_RenderPending = (prSuiteError)0x00010000;
const prSuiteError suiteError_RenderedFrameNotFound = (prSuiteError)0x00010001;
const prSuiteError suiteError_RenderedFrameCanceled = (prSuiteError)0x00010002;
/* Differs from suiteError_RenderPending in bit 31 alone: both are area 1, case 0. Masking off the
   top bit before comparing would confuse them. */
const prSuiteError suiteError_RenderInvalidPixelFormat = (prSuiteError)0x80010000;
const prSuiteError suiteError_RenderCompletionProcNotSet = (prSuiteError)0x80010001;
const prSuiteError suiteError_TimeRoundedAudioRate = (prSuiteError)0x00020000;
const prSuiteError suiteError_CompilerCompileAbort = (prSuiteError)0x00030001;
const prSuiteError suiteError_CompilerCompileDone = (prSuiteError)0x00030002;
const prSuiteError suiteError_CompilerOutputFormatAccept = (prSuiteError)0x00030004;
const prSuiteError suiteError_CompilerOutputFormatDecline = (prSuiteError)0x00030005;
const prSuiteError suiteError_CompilerRebuildCutList = (prSuiteError)0x00030006;
const prSuiteError suiteError_CompilerIterateCompiler = (prSuiteError)0x00030007;
const prSuiteError suiteError_CompilerIterateCompilerDone = (prSuiteError)0x00030008;
/* Despite its name, bit 31 is clear, so a sign test does not count it as a failure. */
const prSuiteError suiteError_CompilerInternalErrorSilent = (prSuiteError)0x00030009;
const prSuiteError suiteError_CompilerIterateCompilerCacheable = (prSuiteError)0x0003000A;
const prSuiteError suiteError_CompilerBadFormatIndex = (prSuiteError)0x80030000;
const prSuiteError suiteError_CompilerInternalError = (prSuiteError)0x80030001;
const prSuiteError suiteError_CompilerOutOfDiskSpace = (prSuiteError)0x80030002;
const prSuiteError suiteError_CompilerBufferFull = (prSuiteError)0x80030003;
const prSuiteError suiteError_CompilerErrOther = (prSuiteError)0x80030004;
const prSuiteError suiteError_CompilerErrMemory = (prSuiteError)0x80030005;
const prSuiteError suiteError_CompilerErrFileNotFound = (prSuiteError)0x80030006;
const prSuiteError suiteError_CompilerErrTooManyOpenFiles = (prSuiteError)0x80030007;
const prSuiteError suiteError_CompilerErrPermErr = (prSuiteError)0x80030008;
const prSuiteError suiteError_CompilerErrOpenErr = (prSuiteError)0x80030009;
const prSuiteError suiteError_CompilerErrInvalidDrive = (prSuiteError)0x8003000A;
const prSuiteError suiteError_CompilerErrDupFile = (prSuiteError)0x8003000B;
const prSuiteError suiteError_CompilerErrIo = (prSuiteError)0x8003000C;
const prSuiteError suiteError_CompilerErrInUse = (prSuiteError)0x8003000D;
const prSuiteError suiteError_CompilerErrCodecBadInput = (prSuiteError)0x8003000E;
const prSuiteError suiteError_ExporterSuspended = (prSuiteError)0x8003000F;
/* Case numbers are hexadecimal: 0x0010 is case 16, following 0x000F. */
const prSuiteError suiteError_ExporterNoMoreFrames = (prSuiteError)0x80030010;
const prSuiteError suiteError_FileBufferTooSmall = (prSuiteError)0x80040000;
const prSuiteError suiteError_FileNotImportableFileType = (prSuiteError)0x80040001;
const prSuiteError suiteError_LegacyInvalidVideoRate = (prSuiteError)0x80050000;
const prSuiteError suiteError_PlayModuleAudioInitFailure = (prSuiteError)0x80060000;
const prSuiteError suiteError_PlayModuleAudioIllegalPlaySetting = (prSuiteError)0x80060001;
const prSuiteError suiteError_PlayModuleAudioNotInitialized = (prSuiteError)0x80060002;
const prSuiteError suiteError_PlayModuleAudioNotStarted = (prSuiteError)0x80060003;
const prSuiteError suiteError_PlayModuleAudioIllegalAction = (prSuiteError)0x80060004;
const prSuiteError suiteError_PlayModuleDeviceControlSuiteIllegalCallSequence = (prSuiteError)0x80070000;
const prSuiteError suiteError_MediaAcceleratorSuitePathNotFound = (prSuiteError)0x80080000;
const prSuiteError suiteError_MediaAcceleratorSuiteRegisterFailure = (prSuiteError)0x80080001;
const prSuiteError suiteError_RepositoryReadFailed = (prSuiteError)0x80090000;
const prSuiteError suiteError_RepositoryWriteFailed = (prSuiteError)0x80090001;
const prSuiteError suiteError_NotActivated = (prSuiteError)0x80090002;
const prSuiteError suiteError_DataNotPresent = (prSuiteError)0x80090003;
const prSuiteError suiteError_ServerCommunicationFailed = (prSuiteError)0x80090004;
const prSuiteError suiteError_Internal = (prSuiteError)0x80090005;
const prSuiteError suiteError_StringNotFound = (prSuiteError)0x800A0000;
const prSuiteError suiteError_StringBufferTooSmall = (prSuiteError)0x800A0001;
const prSuiteError suiteError_NoKeyframeAfterInTime = (prSuiteError)0x800B0000;
/* Positive (786432), unlike its neighbours: a loop that stops only on negative results would run
   past the end of the data. */
const prSuiteError suiteError_NoMoreData = (prSuiteError)0x000C0000;
const prSuiteError suiteError_InstanceDestroyed = (prSuiteError)0x800D0000;

const prMALError malNoError = 0;
/* Positive, so the sign test for suite results misses it; compare with malNoError or by name. */
const prMALError malUnknownError = 99;
/* This value and the two after it are nonzero too, so a result other than malNoError is not by
   itself an error. */
const prMALError malSupports7 = 100;
const prMALError malSupports8 = 101;
const prMALError malSupportsPerInstancePrefs = 102;
