// Host errors that log their code's name, the code name tables, and suite acquisition.

#include "base/after_effects/helper/ae_suite.h"

#include <sstream>

#include "PrSDKMALErrors.h"
#include "SPErrorCodes.h"
#include "standalone_host/code_names.h"
#include "util/assert.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {

namespace {

using standalone::Code_Name;

// Pairs a code's value with its own spelling. The # operator takes the argument as written, before
// any macro expansion, so the text stays the identifier even where the SDK defines the code as a
// macro.
#define QM_CODE_NAME(code) \
    { code, #code }

// The warnings name the place of a failed acquisition by this line, which support
// staff know it by.
constexpr int acquire_failure_line = 24;

// Shared by the three exception constructors, so their warnings differ only in label and name
// lookup. The place logged is the file and line handed to the constructor, not the place of this
// call.
void write_host_warning(const char* label, const std::string& name, std::int32_t code, const std::string& file,
                        int line, const std::string& message) {
    write_log_entry(Log_System::Warning, log_warning_banner, label, name, " (", code, "). Thrown in file ", file,
                    " line ", line, ". ", message, "\n");
}

// Searched by sp_error_name. The success code needs its entry too, because acquire_suite can raise
// an exception that carries kSPNoError. kSPLogicError is written out by hand because its text
// differs from its identifier, which the macro could not produce.
const Code_Name sp_errors[] = {
    QM_CODE_NAME(kSPNoError),
    QM_CODE_NAME(kSPOutOfMemoryError),
    QM_CODE_NAME(kSPCantAcquirePluginError),
    QM_CODE_NAME(kSPUnimplementedError),
    QM_CODE_NAME(kSPBlockDebugNotEnabledError),
    QM_CODE_NAME(kSPCantChangeBlockDebugNowError),
    QM_CODE_NAME(kSPCantReleasePluginError),
    QM_CODE_NAME(kSPUnknownAdapterError),
    QM_CODE_NAME(kSPCantAddHostPluginError),
    QM_CODE_NAME(kSPPluginAlreadyReleasedError),
    QM_CODE_NAME(kSPAlreadyInSPCallerError),
    QM_CODE_NAME(kSPAdapterAlreadyExistsError),
    QM_CODE_NAME(kSPBadFileListIteratorError),
    QM_CODE_NAME(kSPBadPropertyListIteratorError),
    QM_CODE_NAME(kSPBadAdapterListIteratorError),
    QM_CODE_NAME(kSPBlockSizeOutOfRangeError),
    QM_CODE_NAME(kSPCorruptPiPLError),
    QM_CODE_NAME(kSPBadPluginHost),
    QM_CODE_NAME(kSPBadPluginListIteratorError),
    QM_CODE_NAME(kSPPluginNotFound),
    QM_CODE_NAME(kSPBadParameterError),
    QM_CODE_NAME(kHostCanceledStartupPluginsError),
    QM_CODE_NAME(kSPNotASweetPeaPluginError),
    QM_CODE_NAME(kSPSuiteNotFoundError),
    QM_CODE_NAME(kSPSuiteAlreadyExistsError),
    QM_CODE_NAME(kSPSuiteAlreadyReleasedError),
    QM_CODE_NAME(kSPBadSuiteInternalVersionError),
    QM_CODE_NAME(kSPBadSuiteListIteratorError),
    QM_CODE_NAME(kSPTroubleAddingFilesError),
    QM_CODE_NAME(kSPTroubleInitializingError),
    {kSPLogicError, "fbar - general programming error"},
    QM_CODE_NAME(kSPOperationInterrupted),
    QM_CODE_NAME(kSPPluginCachesFlushResponse),
    QM_CODE_NAME(kSPUserCanceledError),
};

// Searched by suite_error_name. The last three entries carry the mal prefix but share this table,
// so one lookup serves both families.
const Code_Name suite_errors[] = {
    QM_CODE_NAME(suiteError_NoError),
    QM_CODE_NAME(suiteError_Fail),
    QM_CODE_NAME(suiteError_InvalidParms),
    QM_CODE_NAME(suiteError_OutOfMemory),
    QM_CODE_NAME(suiteError_InvalidCall),
    QM_CODE_NAME(suiteError_NotImplemented),
    QM_CODE_NAME(suiteError_IDNotValid),
    QM_CODE_NAME(suiteError_RenderPending),
    QM_CODE_NAME(suiteError_RenderedFrameNotFound),
    QM_CODE_NAME(suiteError_RenderedFrameCanceled),
    QM_CODE_NAME(suiteError_RenderInvalidPixelFormat),
    QM_CODE_NAME(suiteError_RenderCompletionProcNotSet),
    QM_CODE_NAME(suiteError_TimeRoundedAudioRate),
    QM_CODE_NAME(suiteError_CompilerCompileAbort),
    QM_CODE_NAME(suiteError_CompilerCompileDone),
    QM_CODE_NAME(suiteError_CompilerOutputFormatAccept),
    QM_CODE_NAME(suiteError_CompilerOutputFormatDecline),
    QM_CODE_NAME(suiteError_CompilerRebuildCutList),
    QM_CODE_NAME(suiteError_CompilerIterateCompiler),
    QM_CODE_NAME(suiteError_CompilerIterateCompilerDone),
    QM_CODE_NAME(suiteError_CompilerInternalErrorSilent),
    QM_CODE_NAME(suiteError_CompilerIterateCompilerCacheable),
    QM_CODE_NAME(suiteError_CompilerBadFormatIndex),
    QM_CODE_NAME(suiteError_CompilerInternalError),
    QM_CODE_NAME(suiteError_CompilerOutOfDiskSpace),
    QM_CODE_NAME(suiteError_CompilerBufferFull),
    QM_CODE_NAME(suiteError_CompilerErrOther),
    QM_CODE_NAME(suiteError_CompilerErrMemory),
    QM_CODE_NAME(suiteError_CompilerErrFileNotFound),
    QM_CODE_NAME(suiteError_CompilerErrTooManyOpenFiles),
    QM_CODE_NAME(suiteError_CompilerErrPermErr),
    QM_CODE_NAME(suiteError_CompilerErrOpenErr),
    QM_CODE_NAME(suiteError_CompilerErrInvalidDrive),
    QM_CODE_NAME(suiteError_CompilerErrDupFile),
    QM_CODE_NAME(suiteError_CompilerErrIo),
    QM_CODE_NAME(suiteError_CompilerErrInUse),
    QM_CODE_NAME(suiteError_CompilerErrCodecBadInput),
    QM_CODE_NAME(suiteError_ExporterSuspended),
    QM_CODE_NAME(suiteError_ExporterNoMoreFrames),
    QM_CODE_NAME(suiteError_FileBufferTooSmall),
    QM_CODE_NAME(suiteError_FileNotImportableFileType),
    QM_CODE_NAME(suiteError_LegacyInvalidVideoRate),
    QM_CODE_NAME(suiteError_PlayModuleAudioInitFailure),
    QM_CODE_NAME(suiteError_PlayModuleAudioIllegalPlaySetting),
    QM_CODE_NAME(suiteError_PlayModuleAudioNotInitialized),
    QM_CODE_NAME(suiteError_PlayModuleAudioNotStarted),
    QM_CODE_NAME(suiteError_PlayModuleAudioIllegalAction),
    QM_CODE_NAME(suiteError_PlayModuleDeviceControlSuiteIllegalCallSequence),
    QM_CODE_NAME(suiteError_MediaAcceleratorSuitePathNotFound),
    QM_CODE_NAME(suiteError_MediaAcceleratorSuiteRegisterFailure),
    QM_CODE_NAME(suiteError_RepositoryReadFailed),
    QM_CODE_NAME(suiteError_RepositoryWriteFailed),
    QM_CODE_NAME(suiteError_NotActivated),
    QM_CODE_NAME(suiteError_DataNotPresent),
    QM_CODE_NAME(suiteError_ServerCommunicationFailed),
    QM_CODE_NAME(suiteError_Internal),
    QM_CODE_NAME(suiteError_StringNotFound),
    QM_CODE_NAME(suiteError_StringBufferTooSmall),
    QM_CODE_NAME(suiteError_NoKeyframeAfterInTime),
    QM_CODE_NAME(suiteError_NoMoreData),
    QM_CODE_NAME(suiteError_InstanceDestroyed),
    QM_CODE_NAME(malUnknownError),
    QM_CODE_NAME(malSupports7),
    QM_CODE_NAME(malSupports8),
};

#undef QM_CODE_NAME

}  // namespace

// Neither file nor line is kept in a member here; they go into the warning. Copying or rethrowing
// the exception does not run this body again, so one raise logs one warning.
Exception_After_Effects::Exception_After_Effects(const std::string& message, std::int32_t code, const std::string& file,
                                                 int line)
    : Exception_Runtime(message), code(code) {
    // In this body `code` is the parameter, which hides the member of the same name; both hold the
    // same value.
    write_host_warning("After Effects Error: ", pf_error_name(code), code, file, line, message);
}

// Names come from suite_errors here, so a code from another family passed to this class would be
// logged under a wrong name or as "unknown error".
Exception_Premiere::Exception_Premiere(const std::string& message, std::int32_t code, const std::string& file, int line)
    : Exception_Runtime(message), code(code) {
    write_host_warning("Premiere Error with code: ", suite_error_name(code), code, file, line, message);
}

// acquire_suite raises this one; its code may be kSPNoError when the host reported success but
// gave no table.
Exception_Ae_Suite::Exception_Ae_Suite(const std::string& message, std::int32_t code, const std::string& file, int line)
    : Exception_Runtime(message), code(code) {
    write_host_warning("After Effects Suite Error: ", sp_error_name(code), code, file, line, message);
}

// PF_Err and command names come from the standalone tables, while the two lookups below search the
// tables of this file.
std::string pf_error_name(std::int32_t code) { return standalone::name_of_error(code); }

std::string pf_command_name(PF_Cmd command) { return standalone::name_of_command(command); }

std::string sp_error_name(std::int32_t code) { return standalone::find_code_name(sp_errors, code, "unknown error"); }

std::string suite_error_name(std::int32_t code) {
    return standalone::find_code_name(suite_errors, code, "unknown error");
}

namespace ae {

// Suite calls this from its member initializers. A throw leaves that object unconstructed and its
// destructor never runs, so a suite the host counts as taken must be given back here before
// throwing. On a normal return the caller owes one ReleaseSuite with the same name and version.
const void* acquire_suite(SPBasicSuite* basic_suite, const std::string& name, std::int32_t version) {
    // Starts as null so that a host which reports success without writing a table is caught by the
    // test below.
    const void* table = nullptr;
    // Without a basic suite there is nothing to ask; it is reported like a refusal.
    const SPErr error = basic_suite ? basic_suite->AcquireSuite(name.c_str(), version, &table) : kSPBadParameterError;
    // Both conditions are needed: a pointer that comes with an error is ignored, and success with
    // a null table counts as failure.
    if (error == kSPNoError && table) return table;
    // A host that answers success without a table still counts the suite as taken.
    if (error == kSPNoError) basic_suite->ReleaseSuite(name.c_str(), version);
    // A null basic_suite arrives here with kSPBadParameterError, so the release above, which runs
    // on kSPNoError alone, never dereferences it.
    std::ostringstream message;
    // Name "Some Suite" and version 2 give "Can't AcquireSuite (Some Suite, 2)".
    message << "Can't AcquireSuite (" << name << ", " << version << ")";
    // The line passed is the fixed constant, not the current source line, so editing this function
    // leaves the logged place unchanged.
    throw Exception_Ae_Suite(message.str(), error, QM_SOURCE_FILE, acquire_failure_line);
}

}  // namespace ae

}  // namespace qm
