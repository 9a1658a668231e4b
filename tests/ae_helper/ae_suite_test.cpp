// Host code names, host error exceptions and their warnings, suites.

#include "base/after_effects/helper/ae_suite.h"

#include <set>

#include "tests/ae_helper/host_test.h"

namespace qm {
namespace {

using test::Host_Test;
using test::Log_Watch;
using test::warning_banner;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A four-character code as the basic suite compares it: first character highest.
constexpr std::int32_t fourcc(const char (&c)[5]) {
    // Each character passes through unsigned char before it is widened, so a character above 127
    // cannot spread its sign bit over the higher bytes. The shifts run on unsigned 32-bit values,
    // which keeps the shift by 24 clear of the sign. "!Acq" has the bytes 21, 41, 63 and 71 and
    // becomes 0x21416371. The parameter is an array of five, so a literal that is not four
    // characters plus its terminator does not compile.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(c[3])));
}

// One row of a lookup table: a host code and the text the name function must answer for it. Both
// tests that use it stream the code after the expectation, so a failure tells which row broke.
struct Named_Code {
    std::int32_t code;
    const char* name;
};

TEST(Ae_Code_Names, PfErrorsAndCommands) {
    // The rows sit on the edges of the named ranges. 518 is the last named error and 519 the first
    // number past it, 1 falls in the gap between 0 and 4, and -1 covers negative input.
    const Named_Code errors[] = {{0, "PF_Err_NONE"},
                                 {4, "PF_Err_OUT_OF_MEMORY"},
                                 {512, "PF_Err_INTERNAL_STRUCT_DAMAGED"},
                                 {514, "PF_Err_UNRECOGNIZED_PARAM_TYPE"},
                                 {517, "PF_Interrupt_CANCEL"},
                                 {518, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"},
                                 {519, "unknown error"},
                                 {-1, "unknown error"},
                                 {1, "unknown error"}};
    for (const auto& e : errors) EXPECT_EQ(pf_error_name(e.code), e.name) << e.code;

    // The named commands run to 29. 30 is a declared command in the host headers
    // (PF_Cmd_RESERVED4), yet the name function is expected to answer the unknown text for it, so
    // the two lists do not end at the same number.
    const Named_Code commands[] = {{0, "PF_Cmd_ABOUT"},
                                   {2, "PF_Cmd_UNUSED_0"},
                                   {11, "PF_Cmd_RENDER"},
                                   {23, "PF_Cmd_SMART_PRE_RENDER"},
                                   {24, "PF_Cmd_SMART_RENDER"},
                                   {28, "PF_Cmd_GET_FLATTENED_SEQUENCE_DATA"},
                                   {29, "PF_Cmd_TRANSLATE_PARAMS_TO_PREFS"},
                                   {30, "unknown command"},
                                   {-1, "unknown command"}};
    for (const auto& c : commands) EXPECT_EQ(pf_command_name(c.code), c.name) << c.code;
}

TEST(Ae_Code_Names, BasicSuiteErrorsByFourCharacterCode) {
    // Two rows are plain numbers, 0 and -148, and the other named ones are packed characters. The
    // last two rows are the negative cases: a small number that is no code, and "S!FD", which
    // differs from the suite-not-found code in the case of one letter and must not match it.
    const Named_Code errors[] = {
        {0, "kSPNoError"},
        {-148, "kSPOutOfMemoryError"},
        {fourcc("!Acq"), "kSPCantAcquirePluginError"},
        {fourcc("!IMP"), "kSPUnimplementedError"},
        {fourcc("!Nbl"), "kSPBlockDebugNotEnabledError"},
        {fourcc("!Now"), "kSPCantChangeBlockDebugNowError"},
        {fourcc("!Rel"), "kSPCantReleasePluginError"},
        {fourcc("?Adp"), "kSPUnknownAdapterError"},
        {fourcc("AdHo"), "kSPCantAddHostPluginError"},
        {fourcc("AlRl"), "kSPPluginAlreadyReleasedError"},
        {fourcc("AISC"), "kSPAlreadyInSPCallerError"},
        {fourcc("AdEx"), "kSPAdapterAlreadyExistsError"},
        {fourcc("BFIt"), "kSPBadFileListIteratorError"},
        {fourcc("BPrI"), "kSPBadPropertyListIteratorError"},
        {fourcc("BdAL"), "kSPBadAdapterListIteratorError"},
        {fourcc("BkRg"), "kSPBlockSizeOutOfRangeError"},
        {fourcc("CPPL"), "kSPCorruptPiPLError"},
        {fourcc("PiH0"), "kSPBadPluginHost"},
        {fourcc("PiLI"), "kSPBadPluginListIteratorError"},
        {fourcc("P!Fd"), "kSPPluginNotFound"},
        {fourcc("Parm"), "kSPBadParameterError"},
        {fourcc("H!St"), "kHostCanceledStartupPluginsError"},
        {fourcc("NSPP"), "kSPNotASweetPeaPluginError"},
        {0x53214664, "kSPSuiteNotFoundError"},
        {fourcc("SExi"), "kSPSuiteAlreadyExistsError"},
        {fourcc("SRel"), "kSPSuiteAlreadyReleasedError"},
        {fourcc("SIVs"), "kSPBadSuiteInternalVersionError"},
        {fourcc("SLIt"), "kSPBadSuiteListIteratorError"},
        {fourcc("TAdd"), "kSPTroubleAddingFilesError"},
        {fourcc("TIni"), "kSPTroubleInitializingError"},
        {fourcc("fbar"), "fbar - general programming error"},
        {fourcc("intr"), "kSPOperationInterrupted"},
        {fourcc("pFls"), "kSPPluginCachesFlushResponse"},
        {fourcc("stop"), "kSPUserCanceledError"},
        {7, "unknown error"},
        {fourcc("S!FD"), "unknown error"},
    };
    for (const auto& e : errors) EXPECT_EQ(sp_error_name(e.code), e.name) << e.code;
    // Ties the hexadecimal literal in the table above to its characters, which also checks the
    // byte order of fourcc: S is 53, ! is 21, F is 46 and d is 64.
    EXPECT_EQ(fourcc("S!Fd"), 0x53214664);
}

TEST(Ae_Code_Names, EveryPremiereSuiteErrorHasItsOwnName) {
    // These four spot checks fix the actual text of some names. The set further down can prove
    // that names differ from each other, but not that a name belongs to its code.
    EXPECT_EQ(suite_error_name(suiteError_NoError), "suiteError_NoError");
    EXPECT_EQ(suite_error_name(suiteError_Fail), "suiteError_Fail");
    EXPECT_EQ(suite_error_name(suiteError_PlayModuleDeviceControlSuiteIllegalCallSequence),
              "suiteError_PlayModuleDeviceControlSuiteIllegalCallSequence");
    EXPECT_EQ(suite_error_name(malSupports8), "malSupports8");
    // The host declares 64 distinct values; none may be missing from the table.
    const prSuiteError codes[] = {suiteError_NoError,
                                  suiteError_Fail,
                                  suiteError_InvalidParms,
                                  suiteError_OutOfMemory,
                                  suiteError_InvalidCall,
                                  suiteError_NotImplemented,
                                  suiteError_IDNotValid,
                                  suiteError_RenderPending,
                                  suiteError_RenderedFrameNotFound,
                                  suiteError_RenderedFrameCanceled,
                                  suiteError_RenderInvalidPixelFormat,
                                  suiteError_RenderCompletionProcNotSet,
                                  suiteError_TimeRoundedAudioRate,
                                  suiteError_CompilerCompileAbort,
                                  suiteError_CompilerCompileDone,
                                  suiteError_CompilerOutputFormatAccept,
                                  suiteError_CompilerOutputFormatDecline,
                                  suiteError_CompilerRebuildCutList,
                                  suiteError_CompilerIterateCompiler,
                                  suiteError_CompilerIterateCompilerDone,
                                  suiteError_CompilerInternalErrorSilent,
                                  suiteError_CompilerIterateCompilerCacheable,
                                  suiteError_CompilerBadFormatIndex,
                                  suiteError_CompilerInternalError,
                                  suiteError_CompilerOutOfDiskSpace,
                                  suiteError_CompilerBufferFull,
                                  suiteError_CompilerErrOther,
                                  suiteError_CompilerErrMemory,
                                  suiteError_CompilerErrFileNotFound,
                                  suiteError_CompilerErrTooManyOpenFiles,
                                  suiteError_CompilerErrPermErr,
                                  suiteError_CompilerErrOpenErr,
                                  suiteError_CompilerErrInvalidDrive,
                                  suiteError_CompilerErrDupFile,
                                  suiteError_CompilerErrIo,
                                  suiteError_CompilerErrInUse,
                                  suiteError_CompilerErrCodecBadInput,
                                  suiteError_ExporterSuspended,
                                  suiteError_ExporterNoMoreFrames,
                                  suiteError_FileBufferTooSmall,
                                  suiteError_FileNotImportableFileType,
                                  suiteError_LegacyInvalidVideoRate,
                                  suiteError_PlayModuleAudioInitFailure,
                                  suiteError_PlayModuleAudioIllegalPlaySetting,
                                  suiteError_PlayModuleAudioNotInitialized,
                                  suiteError_PlayModuleAudioNotStarted,
                                  suiteError_PlayModuleAudioIllegalAction,
                                  suiteError_PlayModuleDeviceControlSuiteIllegalCallSequence,
                                  suiteError_MediaAcceleratorSuitePathNotFound,
                                  suiteError_MediaAcceleratorSuiteRegisterFailure,
                                  suiteError_RepositoryReadFailed,
                                  suiteError_RepositoryWriteFailed,
                                  suiteError_NotActivated,
                                  suiteError_DataNotPresent,
                                  suiteError_ServerCommunicationFailed,
                                  suiteError_Internal,
                                  suiteError_StringNotFound,
                                  suiteError_StringBufferTooSmall,
                                  suiteError_NoKeyframeAfterInTime,
                                  suiteError_NoMoreData,
                                  suiteError_InstanceDestroyed,
                                  malUnknownError,
                                  malSupports7,
                                  malSupports8};
    // A set keeps one copy of equal strings, so two codes that share a name would leave 63 entries
    // instead of 64. malNoError is not in the list because its value is 0, the same as
    // suiteError_NoError.
    std::set<std::string> names;
    for (const prSuiteError code : codes) names.insert(suite_error_name(code));
    EXPECT_EQ(names.size(), 64u);
    // The size alone would not notice one forgotten code: it would add "unknown error" as one more
    // distinct string and the count would still be 64. This line catches that case.
    EXPECT_EQ(names.count("unknown error"), 0u);
    // The Premiere values, not a count from 0.
    EXPECT_EQ(suite_error_name(1), "unknown error");
    EXPECT_EQ(suite_error_name(-1), "unknown error");
}

// The exceptions under test write to the log from their constructors, so the fixture needs the log
// sent to the temporary home folder, but no host and no open command.
class Ae_Exceptions : public test::Log_Test {};

TEST_F(Ae_Exceptions, EachHostErrorWritesOneWarningWithTheNameOfItsCode) {
    // The watch has to exist before the exceptions do, because it reports what was logged after
    // its own construction. None of the three objects is thrown; constructing them is what writes
    // the warnings.
    Log_Watch watch;
    const Exception_After_Effects after_effects("After Effects api Error (PF_Err)", PF_Err_INVALID_INDEX,
                                                "base/after_effects/after_effects_host", 728);
    const Exception_Premiere premiere("Premiere Api Error (prSuiteError)", suiteError_InvalidParms,
                                      "base/after_effects/helper/ae_helper", 212);
    const Exception_Ae_Suite suite("lost", -148, "somewhere", 1);
    EXPECT_EQ(after_effects.code, 513);
    EXPECT_STREQ(premiere.what(), "Premiere Api Error (prSuiteError)");
    EXPECT_EQ(suite.code, -148);
    // ElementsAre fixes the number and the order of the entries as well as their text, so a second
    // warning from one constructor would fail here. The Premiere code is stored as 0x80000001 and
    // is printed as a signed number, hence -2147483647.
    EXPECT_THAT(
        watch.entries(),
        ElementsAre(warning_banner + "After Effects Error: PF_Err_INVALID_INDEX (513). Thrown in file "
                                     "base/after_effects/after_effects_host line 728. After Effects api "
                                     "Error (PF_Err)\n",
                    warning_banner + "Premiere Error with code: suiteError_InvalidParms (-2147483647). Thrown in "
                                     "file base/after_effects/helper/ae_helper line 212. Premiere Api "
                                     "Error (prSuiteError)\n",
                    warning_banner + "After Effects Suite Error: kSPOutOfMemoryError (-148). Thrown in "
                                     "file somewhere line 1. lost\n"));
}

// An abort carries a message like the other exceptions but must leave the log alone. A constructor
// that starts to log would turn up here as an extra entry.
TEST_F(Ae_Exceptions, AnAbortWritesNothing) {
    Log_Watch watch;
    const Exception_Abort abort;
    EXPECT_STREQ(abort.what(), "abort computation exception");
    EXPECT_THAT(watch.entries(), IsEmpty());
}

// ---- Suite acquisition ----------------------------------------------------------

class Ae_Suite : public Host_Test {};

TEST_F(Ae_Suite, HoldsTheTableForItsScopeAndReleasesIt) {
    PF_InData* in_data = begin();
    {
        // The inner block ends the life of the suite object while the command is still open.
        // TearDown then closes the command and expects no reports, so a destructor that does not
        // release the suite fails this test there and not in the body.
        Suite<PF_HandleSuite1> handles(in_data->pica_basicP, kPFHandleSuite, kPFHandleSuiteVersion1);
        ASSERT_NE(handles.get(), nullptr);
        EXPECT_NE(handles->host_new_handle, nullptr);
    }
    // The strict host reports a suite that was not released.
}

TEST_F(Ae_Suite, AMissingSuiteThrowsWithTheHostCodeAndItsWarning) {
    // The host is told to answer that it does not have this suite. The fault is set before the
    // command begins, so it is in place when the suite is asked for.
    host.faults().missing_suites.insert(kPFHandleSuite);
    PF_InData* in_data = begin();
    Log_Watch watch;
    try {
        // A try block is used instead of EXPECT_THROW so that the code and the message of the
        // caught exception can be checked. If the constructor returns normally, FAIL ends the
        // test.
        Suite<PF_HandleSuite1> handles(in_data->pica_basicP, kPFHandleSuite, kPFHandleSuiteVersion1);
        FAIL() << "acquired a missing suite";
    } catch (const Exception_Ae_Suite& e) {
        EXPECT_EQ(e.code, kSPSuiteNotFoundError);
        // The 2 in the message is the number passed to the host: kPFHandleSuiteVersion1 has the
        // value 2, whatever its name suggests.
        EXPECT_STREQ(e.what(), "Can't AcquireSuite (PF Handle Suite, 2)");
    }
    // 1394689636 is 0x53214664 in decimal. The source line of the throw is part of the expected
    // text, here and in two other tests below, so moving that statement in the suite header
    // changes these strings.
    EXPECT_THAT(watch.entries(),
                ElementsAre(warning_banner + "After Effects Suite Error: kSPSuiteNotFoundError (1394689636). "
                                             "Thrown in file base/after_effects/helper/ae_suite line 24. Can't "
                                             "AcquireSuite (PF Handle Suite, 2)\n"));
}

TEST_F(Ae_Suite, ATableMissingWithoutAnErrorIsReportedWithCodeZero) {
    // Here the host answers success but hands back a null table. Checking the returned code alone
    // would let such a suite through, and the first call through it would use a null pointer.
    host.faults().null_suites.insert(kPFWorldSuite);
    PF_InData* in_data = begin();
    Log_Watch watch;
    try {
        Suite<PF_WorldSuite2> worlds(in_data->pica_basicP, kPFWorldSuite, kPFWorldSuiteVersion2);
        FAIL() << "held a suite without a table";
    } catch (const Exception_Ae_Suite& e) {
        // The exception repeats the code the host gave, and that code was success. A handler must
        // therefore not read code 0 in this exception as "nothing went wrong".
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_THAT(watch.entries(),
                ElementsAre(warning_banner + "After Effects Suite Error: kSPNoError (0). Thrown in file "
                                             "base/after_effects/helper/ae_suite line 24. Can't AcquireSuite "
                                             "(PF World Suite, 2)\n"));
}

// A basic suite that answers an error without a name, and counts releases.
int releases = 0;
// Answers a code that has no name and leaves the output pointer unwritten, as a refusing host may
// do.
SPErr refuse_with_seven(const char*, std::int32_t, const void**) { return 7; }
// The comma operator counts the call first and then gives kSPNoError as the result.
SPErr count_release(const char*, std::int32_t) { return ++releases, kSPNoError; }

// Works on a hand-made basic suite instead of the strict host, so it derives from the log fixture
// alone and no command is opened.
class Ae_Suite_Refused : public test::Log_Test {};

TEST_F(Ae_Suite_Refused, AnUnnamedCodeIsAnUnknownErrorAndNothingIsReleased) {
    // The empty braces set the whole table to null. The two entries the test needs are filled in
    // next; a call through one of the others would go through a null pointer.
    SPBasicSuite basic{};
    basic.AcquireSuite = refuse_with_seven;
    basic.ReleaseSuite = count_release;
    Log_Watch watch;
    // The counter is a global that outlives a single test, so it starts from 0 here whatever ran
    // before.
    releases = 0;
    EXPECT_THROW((Suite<PF_HandleSuite1>(&basic, kPFHandleSuite, kPFHandleSuiteVersion1)), Exception_Ae_Suite);
    // A suite that was never acquired must not be given back. The constructor threw, so there is
    // no object to destroy, and the count shows that the constructor did not release on its own
    // either.
    EXPECT_EQ(releases, 0);
    EXPECT_THAT(watch.entries(), ElementsAre(warning_banner + "After Effects Suite Error: unknown error (7). Thrown "
                                                              "in file base/after_effects/helper/ae_suite line 24. "
                                                              "Can't AcquireSuite (PF Handle Suite, 2)\n"));
}

TEST_F(Ae_Suite_Refused, NoBasicSuiteIsASuiteErrorNotACrash) {
    try {
        // With no basic suite there is no host function to call and so no host code to pass on.
        // The constructor must notice the null pointer first and report kSPBadParameterError
        // itself.
        Suite<PF_WorldSuite2> worlds(nullptr, kPFWorldSuite, kPFWorldSuiteVersion2);
        FAIL() << "acquired through no basic suite";
    } catch (const Exception_Ae_Suite& e) {
        EXPECT_EQ(e.code, kSPBadParameterError);
    }
}

}  // namespace
}  // namespace qm
