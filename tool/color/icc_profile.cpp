// ICC profiles through LittleCMS, each read in a context of its own so that its
// complaints reach the message of the file they came from.

#include "tool/color/icc_profile.h"

#include "tool/cli/tool_error.h"

#include <lcms2.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace qm::tool {

namespace {

// LittleCMS's first complaint while a profile is read.
struct Complaint {
    // Empty means that nothing has gone wrong yet; note_complaint fills it once and broken() reads
    // it.
    std::string text;
};

// LittleCMS calls this with the context that failed, and the context's user data leads back to the
// Complaint of its own Reading. Only the first text is kept, so errors that follow from it do not
// hide it; a null text is passed over.
void note_complaint(cmsContext context, cmsUInt32Number, const char* text) {
    auto* complaint = static_cast<Complaint*>(cmsGetContextUserData(context));
    if (complaint->text.empty() && text) complaint->text = text;
}

// These deleters need no null checks, as unique_ptr calls none of them for a null pointer, which
// is what LittleCMS hands back on failure.
struct Context_Deleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct Profile_Closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct Transform_Deleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
struct Curve_Freer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, Context_Deleter>;
using Profile = std::unique_ptr<void, Profile_Closer>;
using Transform = std::unique_ptr<void, Transform_Deleter>;
using Curve = std::unique_ptr<cmsToneCurve, Curve_Freer>;

// White and primaries as xyY with Y = 1; table() and icc_profile_of_rgb both build their RGB
// profiles from them.
const cmsCIExyY d65 = {0.3127, 0.3290, 1};
const cmsCIExyYTRIPLE rec709_primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};

// A profile opened in its own context; every failure raises Bad_Input naming the
// owner, with LittleCMS's words where it has any.
class Reading {
public:
    // Stays where it is made: LittleCMS keeps the address of its complaint.
    Reading(const void* bytes, std::size_t size, const std::string& owner)
        : owner(owner), context(cmsCreateContext(nullptr, &complaint)) {
        if (!context) throw Bad_Input(owner + ": its ICC profile cannot be read: LittleCMS has no memory");
        // Set before the profile is opened, or what LittleCMS says about a failed opening would be
        // lost.
        cmsSetLogErrorHandlerTHR(context.get(), note_complaint);
        // LittleCMS reads what the header's size covers of a longer block and skips
        // tags beyond a shorter one; either way the profile is not what was stored.
        if (size >= 128) {
            // The first four bytes of an ICC header hold the profile's size, highest byte first:
            // 00 00 02 0C is 2 * 256 + 12 = 524. A block under 128 bytes has no whole header and
            // goes straight to LittleCMS to be refused.
            const auto* head = static_cast<const unsigned char*>(bytes);
            const std::size_t declared =
                (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) | (std::size_t{head[2]} << 8) | head[3];
            if (declared != size)
                broken("its header says " + std::to_string(declared) + " bytes, but it holds " + std::to_string(size));
        }
        // The cast to 32 bits loses nothing: by now the size is either under 128 or equal to the
        // four-byte number in the header.
        profile.reset(cmsOpenProfileFromMemTHR(context.get(), bytes, static_cast<cmsUInt32Number>(size)));
        if (!profile) broken("LittleCMS cannot open it");
    }

    // Callable once the context exists, also from code that holds a finished Reading. Thrown
    // inside the constructor, it still frees the context, since members already built are
    // destroyed.
    [[noreturn]] void broken(const std::string& what) const {
        const std::string said = complaint.text.empty() ? what : what + " (" + complaint.text + ")";
        throw Bad_Input(owner + ": its ICC profile is broken: " + said);
    }

    // The caller must name the type LittleCMS uses for this signature, as the cast checks nothing.
    // The result belongs to the open profile, so the reference is good only while this Reading
    // lives.
    template <typename Tag>
    const Tag& tag(cmsTagSignature signature, const char* name) const {
        const void* found = cmsReadTag(profile.get(), signature);
        if (!found) broken(std::string("its ") + name + " tag is missing or unreadable");
        return *static_cast<const Tag*>(found);
    }

    std::vector<float> curve(cmsTagSignature signature, const char* name) const {
        const cmsToneCurve& read = tag<cmsToneCurve>(signature, name);
        std::vector<float> samples(Icc_Colour::curve_samples);
        // Dividing by 4095 rather than 4096 puts the first sample at exactly 0 and the last at
        // exactly 1.
        for (int i = 0; i < Icc_Colour::curve_samples; ++i)
            samples[i] = cmsEvalToneCurveFloat(&read, static_cast<float>(i / double(Icc_Colour::curve_samples - 1)));
        return samples;
    }

    std::string description() const {
        // Asked with no buffer, LittleCMS returns the length it needs, terminator included; the
        // second call then fills a string of that length.
        const cmsUInt32Number length =
            cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", nullptr, 0);
        if (length == 0) return "";
        std::string text(length, '\0');
        cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text.data(), length);
        // Cuts the terminator and whatever follows it, which would otherwise count as part of the
        // std::string. With no zero in the text, erasing from its end changes nothing.
        text.erase(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        return text;
    }

    // The profile's conversion into linear Rec.709 (D65), relative colorimetric,
    // sampled on a cube as Icc_Colour::table holds it.
    std::vector<float> table() const {
        const Curve linear(cmsBuildGamma(context.get(), 1.0));
        // Three pointers to one curve, which `linear` alone frees.
        cmsToneCurve* curves[3] = {linear.get(), linear.get(), linear.get()};
        const Profile linear_rec709(cmsCreateRGBProfileTHR(context.get(), &d65, &rec709_primaries, curves));
        const Transform transform(cmsCreateTransformTHR(context.get(), profile.get(), TYPE_RGB_FLT, linear_rec709.get(),
                                                        TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
        if (!linear || !linear_rec709 || !transform) broken("LittleCMS cannot convert from it");
        constexpr int n = Icc_Colour::table_points;
        // 65 * 65 * 65 points of three floats, 823875 in all; starting the product with a size_t
        // keeps it from being worked out in int.
        std::vector<float> points(std::size_t{n} * n * n * 3);
        // The point number is red * n * n + green * n + blue. Point 4291, for example, gives 4291
        // / 4225 = 1, 4291 / 65 % 65 = 1 and 4291 % 65 = 1, so each channel is 1/64. The divisions
        // before double() must stay whole-number ones.
        for (std::size_t i = 0; i < points.size() / 3; ++i) {
            points[3 * i] = static_cast<float>(i / (n * n) / double(n - 1));
            points[3 * i + 1] = static_cast<float>(i / n % n / double(n - 1));
            points[3 * i + 2] = static_cast<float>(i % n / double(n - 1));
        }
        std::vector<float> linear_values(points.size());
        // The count is in pixels, not floats, hence the division by 3.
        cmsDoTransform(transform.get(), points.data(), linear_values.data(),
                       static_cast<cmsUInt32Number>(points.size() / 3));
        return linear_values;
    }

    // LittleCMS converts by a table where one is present, falling back from the
    // relative colorimetric intent's to the perceptual one, else by the matrix.
    bool has_tables() const {
        // Asks only whether a tag is present, not whether it can be read, so a damaged table still
        // leads to table() and not to the matrix.
        for (cmsTagSignature table : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigDToB0Tag, cmsSigDToB1Tag})
            if (cmsIsTag(profile.get(), table)) return true;
        return false;
    }

    const std::string owner;
    // The order of these members matters. The complaint must exist before the context that is
    // given its address, and as members go in reverse, the profile is closed before its context is
    // deleted and the complaint outlives both.
    Complaint complaint;
    Context context;
    Profile profile;
};

}  // namespace

struct Cmyk_To_Srgb::State {
    State(const void* bytes, std::size_t size, const std::string& owner) : icc(bytes, size, owner) {}
    // Comes first so that it goes last: the sRGB profile and the transform are made in its context
    // and must be freed before it.
    Reading icc;
    Profile srgb;
    Transform transform;
};

std::optional<Cmyk_To_Srgb> Cmyk_To_Srgb::of(const void* bytes, std::size_t size, const std::string& owner) {
    // Built in place on the heap and never moved, because the context inside holds the address of
    // the Reading's complaint.
    auto state = std::make_shared<State>(bytes, size, owner);
    const Reading& icc = state->icc;
    if (cmsGetColorSpace(icc.profile.get()) != cmsSigCmykData) return std::nullopt;
    // Made in the input profile's context, so that a failure here is also told in the message of
    // broken().
    state->srgb.reset(cmsCreate_sRGBProfileTHR(icc.context.get()));
    // Without a cache LittleCMS's transforms keep no state between calls.
    if (state->srgb)
        state->transform.reset(cmsCreateTransformTHR(icc.context.get(), icc.profile.get(), TYPE_CMYK_FLT,
                                                     state->srgb.get(), TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    // One check serves both failures: without an sRGB profile no transform was tried, and the
    // pointer is still null.
    if (!state->transform) icc.broken("LittleCMS cannot convert from it");
    Cmyk_To_Srgb made;
    // Becomes a pointer to const; copies of the result share this one state, which the last of
    // them frees.
    made.state = std::move(state);
    return made;
}

void Cmyk_To_Srgb::apply(const float* inks, int channels, float* rgb, int rgb_channels, std::size_t count) const {
    constexpr std::size_t chunk = 1024;
    // Buffers of the call's own, 28 KB of stack, so calls in several threads share nothing they
    // write to.
    float percent[chunk * 4], converted[chunk * 3];
    for (std::size_t first = 0; first < count; first += chunk) {
        // 2500 pixels, for example, go in runs of 1024, 1024 and 452.
        const std::size_t n = std::min(chunk, count - first);
        // Packs the four inks tightly, skipping any further channels such as alpha, and turns 0..1
        // into percent: 0.25 becomes 25.
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c)
                percent[4 * i + c] = 100 * inks[(first + i) * channels + c];  // LittleCMS's unit
        cmsDoTransform(state->transform.get(), percent, converted, static_cast<cmsUInt32Number>(n));
        // Writes three floats of each output pixel and leaves the rest as they were, so a caller's
        // alpha survives.
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) rgb[(first + i) * rgb_channels + c] = converted[3 * i + c];
    }
}

namespace {

// Whether read_icc_colour takes the profile: RGB, or grey by a curve.
bool names_a_colour(const Reading& icc) {
    // This test comes before any reading of tags, so a profile of another kind yields nothing
    // rather than an error about a tag it need not have.
    const cmsColorSpaceSignature encoding = cmsGetColorSpace(icc.profile.get());
    return encoding == cmsSigRgbData || (encoding == cmsSigGrayData && !icc.has_tables());
}

}  // namespace

std::optional<std::string> icc_colour_description(const void* bytes, std::size_t size, const std::string& owner) {
    const Reading icc(bytes, size, owner);
    if (!names_a_colour(icc)) return std::nullopt;
    return icc.description();
}

std::optional<Icc_Colour> read_icc_colour(const void* bytes, std::size_t size, const std::string& owner) {
    const Reading icc(bytes, size, owner);
    if (!names_a_colour(icc)) return std::nullopt;
    Icc_Colour colour;
    // No look for tables is needed here, since names_a_colour has already refused grey profiles
    // with them. The matrix stays unset for grey.
    if (cmsGetColorSpace(icc.profile.get()) == cmsSigGrayData) {
        colour.curves[0] = icc.curve(cmsSigGrayTRCTag, "kTRC");
        colour.curves[1] = colour.curves[2] = colour.curves[0];
    } else if (icc.has_tables()) {
        colour.table = icc.table();
    } else {
        // Pointers into the open profile, valid while `icc` lives. A missing column raises
        // Bad_Input here.
        const cmsCIEXYZ* columns[3] = {&icc.tag<cmsCIEXYZ>(cmsSigRedColorantTag, "rXYZ"),
                                       &icc.tag<cmsCIEXYZ>(cmsSigGreenColorantTag, "gXYZ"),
                                       &icc.tag<cmsCIEXYZ>(cmsSigBlueColorantTag, "bXYZ")};
        std::array<double, 9> matrix{};
        // Each colorant fills a column of the row-by-row matrix: red's X, Y and Z go to 0, 3 and
        // 6, green's to 1, 4 and 7.
        for (int column = 0; column < 3; ++column) {
            matrix[column] = columns[column]->X;
            matrix[3 + column] = columns[column]->Y;
            matrix[6 + column] = columns[column]->Z;
        }
        colour.to_xyz_d50 = matrix;
        colour.curves = {icc.curve(cmsSigRedTRCTag, "rTRC"), icc.curve(cmsSigGreenTRCTag, "gTRC"),
                         icc.curve(cmsSigBlueTRCTag, "bTRC")};
    }
    return colour;
}

std::optional<std::array<double, 9>> rgb_to_xyz_d50(const std::array<double, 8>& xy) {
    // Walks the x, y pairs of red, green, blue and white. y may not be 0 because XYZ is found by
    // dividing by it, and x + y over 1 would make z negative.
    for (int i = 0; i < 8; i += 2)
        if (xy[i] < 0 || xy[i + 1] <= 0 || xy[i] + xy[i + 1] > 1) return std::nullopt;
    const Context context(cmsCreateContext(nullptr, nullptr));
    // Running out of memory is no fault of the chromaticities, so it is not answered with nullopt.
    if (!context) throw std::bad_alloc();
    const Curve linear(cmsBuildGamma(context.get(), 1.0));
    if (!linear) throw std::bad_alloc();
    // LittleCMS is given a tone curve for each channel, but the colorants read back below come
    // from the white and primaries alone.
    cmsToneCurve* curves[3] = {linear.get(), linear.get(), linear.get()};
    const cmsCIExyY white = {xy[6], xy[7], 1};
    const cmsCIExyYTRIPLE primaries = {{xy[0], xy[1], 1}, {xy[2], xy[3], 1}, {xy[4], xy[5], 1}};
    // LittleCMS makes no profile of primaries whose matrix has no inverse.
    const Profile made(cmsCreateRGBProfileTHR(context.get(), &white, &primaries, curves));
    if (!made) return std::nullopt;
    std::array<double, 9> matrix;
    const cmsTagSignature columns[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int column = 0; column < 3; ++column) {
        // Reads back the colorants LittleCMS worked out, which are already adapted to D50.
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(made.get(), columns[column]));
        // A primary of no or negative light is a white outside the three.
        if (!xyz || !(xyz->Y > 0)) return std::nullopt;
        matrix[column] = xyz->X;
        matrix[3 + column] = xyz->Y;
        matrix[6 + column] = xyz->Z;
    }
    return matrix;
}

std::optional<std::string> icc_profile_of_rgb(const void* bytes, std::size_t size, const std::string& owner) {
    // Opened even for an RGB profile that is handed back byte for byte, so that a broken one
    // raises instead of being passed on.
    const Reading icc(bytes, size, owner);
    const cmsColorSpaceSignature encoding = cmsGetColorSpace(icc.profile.get());
    if (encoding == cmsSigRgbData) return std::string(static_cast<const char*>(bytes), size);
    if (encoding != cmsSigGrayData || icc.has_tables()) return std::nullopt;
    // LittleCMS copies what it is given, though its signatures do not say const.
    auto* curve = const_cast<cmsToneCurve*>(&icc.tag<cmsToneCurve>(cmsSigGrayTRCTag, "kTRC"));
    // One curve on all three channels keeps R = G = B neutral, whatever the primaries, so grey
    // values keep their meaning.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Profile rgb(cmsCreateRGBProfileTHR(icc.context.get(), &d65, &rec709_primaries, curves));
    // The description is carried over where there is one; a profile without it is still made.
    if (rgb)
        if (const void* description = cmsReadTag(icc.profile.get(), cmsSigProfileDescriptionTag))
            cmsWriteTag(rgb.get(), cmsSigProfileDescriptionTag, description);
    // Saving without a buffer only sets the length, which sizes the string that the second save
    // fills.
    cmsUInt32Number length = 0;
    if (!rgb || !cmsSaveProfileToMem(rgb.get(), nullptr, &length)) icc.broken("LittleCMS cannot make an RGB one of it");
    std::string saved(length, '\0');
    cmsSaveProfileToMem(rgb.get(), saved.data(), &length);
    return saved;
}

}  // namespace qm::tool
