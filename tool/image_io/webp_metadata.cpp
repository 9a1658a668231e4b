// WebP chunks of metadata through libwebp's demuxer and muxer.

#include "tool/image_io/webp_metadata.h"

#include <OpenImageIO/strutil.h>
#include <OpenImageIO/tiffutils.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace qm::tool {

namespace {

// Copies the first chunk of that name out of the demuxer's data; an empty string means there is
// none.
std::string chunk_of(const WebPDemuxer* demuxer, const char* fourcc) {
    WebPChunkIterator chunk;
    std::string bytes;
    if (WebPDemuxGetChunk(demuxer, fourcc, 1, &chunk))
        bytes.assign(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return bytes;
}

// The EXIF block of `image_format`'s tags, or nothing when it holds none: the block of
// no tags still has its header and empty directories.
std::string exif_of(const OIIO::ImageSpec& image_format) {
    // Measured once, on the first call, as the size to beat: a block no longer than this carries
    // no tags.
    static const std::size_t empty = [] {
        std::vector<char> blob;
        OIIO::encode_exif(OIIO::ImageSpec(), blob);
        return blob.size();
    }();
    std::vector<char> blob;
    OIIO::encode_exif(image_format, blob);
    return blob.size() > empty ? std::string(blob.begin(), blob.end()) : std::string();
}

}  // namespace

void add_webp_metadata(const std::string& path, OIIO::ImageSpec& image_format) {
    std::ifstream file(path, std::ios::binary);
    // The demuxer points into these bytes without copying them, so they are declared first and
    // outlive it.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(WebPDemux(&data), WebPDemuxDelete);
    if (!demuxer) return;
    const std::string icc = chunk_of(demuxer.get(), "ICCP");
    // Stored as an array of bytes whose length is part of its type; put_webp_metadata gets the
    // size back from there.
    if (!icc.empty())
        image_format.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, icc.size()), icc.data());
    std::string exif = chunk_of(demuxer.get(), "EXIF");
    // Some writers keep JPEG's APP1 signature ahead of the TIFF header.
    if (OIIO::Strutil::starts_with(exif, std::string("Exif\0\0", 6))) exif.erase(0, 6);
    if (!exif.empty()) OIIO::decode_exif(exif, image_format);
    const std::string xmp = chunk_of(demuxer.get(), "XMP ");
    if (!xmp.empty()) OIIO::decode_xmp(xmp, image_format);
}

// Reads the whole file into memory, adds the chunks there and writes the result back over the same
// descriptor, which must therefore be open for both reading and writing. An empty answer means
// success or nothing to add. Once writing has begun, a failure leaves the file partly replaced.
std::string put_webp_metadata(int descriptor, const OIIO::ImageSpec& image_format) {
    std::string icc;
    if (const OIIO::ParamValue* profile = image_format.find_attribute("ICCProfile"))
        icc.assign(static_cast<const char*>(profile->data()), profile->type().size());
    const std::string exif = exif_of(image_format);
    const std::string xmp = OIIO::encode_xmp(image_format);
    // With nothing to add, the file is not touched.
    if (icc.empty() && exif.empty() && xmp.empty()) return {};

    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::strerror(errno);
    std::vector<uint8_t> written(static_cast<std::size_t>(status.st_size));
    // pread may return less than asked, so it is repeated from where it stopped. An interrupted
    // call is tried again, and a count of 0 means the file ended before the size fstat gave.
    for (std::size_t done = 0; done < written.size();) {
        const ssize_t count = pread(descriptor, written.data() + done, written.size() - done, done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return count < 0 ? std::strerror(errno) : "the written WebP file reads back short";
        done += static_cast<std::size_t>(count);
    }
    const WebPData image = {written.data(), written.size()};
    // The 0 tells the muxer not to copy the image, so `written` must stay alive and unchanged
    // until the file is assembled.
    const std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxCreate(&image, 0), WebPMuxDelete);
    if (!mux) return "libwebp's muxer cannot read the WebP file written";
    for (const auto& [fourcc, bytes] :
         {std::pair<const char*, const std::string&>{"ICCP", icc}, {"EXIF", exif}, {"XMP ", xmp}}) {
        // The names are four characters long, hence the space in "XMP ". Empty blocks are skipped,
        // and the final 1 makes the muxer keep its own copy of the data.
        const WebPData chunk = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
        if (!bytes.empty() && WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) != WEBP_MUX_OK)
            return std::string("libwebp's muxer cannot add its ") + fourcc + " chunk";
    }
    WebPData assembled = {nullptr, 0};
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        return "libwebp's muxer cannot assemble the file with its metadata";
    // From here on failures are noted instead of returned at once, so that WebPDataClear below
    // always frees the assembled file.
    std::string reason;
    for (std::size_t done = 0; done < assembled.size && reason.empty();) {
        const ssize_t count = pwrite(descriptor, assembled.bytes + done, assembled.size - done, done);
        if (count < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk; otherwise the loop
        // would never end.
        if (count <= 0) reason = std::strerror(count < 0 ? errno : ENOSPC);
        else done += static_cast<std::size_t>(count);
    }
    // Cuts off what is left of the old contents, should the assembled file be the shorter one.
    if (reason.empty() && ftruncate(descriptor, static_cast<off_t>(assembled.size)) != 0) reason = std::strerror(errno);
    WebPDataClear(&assembled);
    return reason;
}

}  // namespace qm::tool
