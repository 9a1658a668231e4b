/*
 * Frames are written under temporary names and renamed to their targets on commit. The image sink
 * stages one file per frame, while the clip sink feeds a single Video_Writer. Both keep track of
 * what write received, and written_note words its line from that.
 */
#include "tool/frame_sink.h"

namespace qm::tool {

void Image_Files_Sink::write(long frame, const standalone::Image& image) {
    const std::string path = output_of(frame);
    staged.push_back(std::make_unique<Staged_File>(path));
    // The temporary name ends in random letters, so the final path goes along to choose the format
    // by its extension.
    write_image(image, bits, staged.back()->temporary_path(), path);
    frames.push_back(frame);
}

void Image_Files_Sink::commit() {
    for (const auto& file : staged) file->commit();
}

std::string Image_Files_Sink::written_note() const {
    if (frames.size() == 1 && output_of(frames.front()) == output) return "wrote " + output;
    if (frames.size() == 1) return "wrote frame " + std::to_string(frames.front()) + ": " + output_of(frames.front());
    return "wrote " + std::to_string(frames.size()) + " frames " + std::to_string(frames.front()) + " to " +
           std::to_string(frames.back()) + ": " + output;
}

Video_Sink::Video_Sink(const std::string& output, const Video_Encoding& encoding, const Video_Stream_Format& format,
                       int bits, const std::string& audio_source)
    : staged(output), writer(staged.temporary_path(), output, encoding, format, bits, audio_source) {}

void Video_Sink::write(long, const standalone::Image& image) {
    writer.write(image);
    ++frames;
}

void Video_Sink::commit() {
    // The writer finishes first: if it throws, the rename is not reached and the target stays as
    // it was.
    writer.finish();
    staged.commit();
}

std::string Video_Sink::written_note() const {
    return "wrote " + std::to_string(frames) + (frames == 1 ? " frame: " : " frames: ") + staged.target_path();
}

}  // namespace qm::tool
