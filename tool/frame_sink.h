#pragma once

#include "standalone_host/standalone_host.h"
#include "tool/image_io.h"
#include "tool/video_writer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::tool {

// Where the rendered frames go: staged under temporary names, put in place
// together by `commit` once every frame is in, so a failed or interrupted render
// leaves nothing behind and no existing output changed.
class Frame_Sink {
public:
    virtual ~Frame_Sink() = default;
    virtual void write(long frame, const standalone::Image& image) = 0;
    virtual void commit() = 0;
    // The last line of a render: "wrote ...".
    virtual std::string written_note() const = 0;
};

// One image file per frame: the file that `output_of` names for the frame number.
class Image_Files_Sink : public Frame_Sink {
public:
    Image_Files_Sink(std::string output, std::function<std::string(long)> output_of, int bits)
        : output(std::move(output)), output_of(std::move(output_of)), bits(bits) {}
    void write(long frame, const standalone::Image& image) override;
    void commit() override;
    std::string written_note() const override;

private:
    std::string output;
    std::function<std::string(long)> output_of;
    int bits;
    std::vector<std::unique_ptr<Staged_File>> staged;
    std::vector<long> frames;
};

// One clip.
class Video_Sink : public Frame_Sink {
public:
    Video_Sink(const std::string& output, const Video_Encoding& encoding, const Video_Stream_Format& format, int bits,
               const std::string& audio_source);
    void write(long frame, const standalone::Image& image) override;
    void commit() override;
    std::string written_note() const override;

private:
    Staged_File staged;
    Video_Writer writer;
    long frames = 0;
};

}  // namespace qm::tool
