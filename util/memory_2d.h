#pragma once

#include <memory>

#include "util/assert.h"

namespace qm {

// A two-dimensional block: `height` rows of `width` bytes, `pitch` bytes apart.
class Memory_2d {
public:
    virtual ~Memory_2d() = default;
    virtual void* data() = 0;
    virtual long width() = 0;
    virtual long height() = 0;
    virtual long pitch() = 0;
    virtual void copy_from(const void* source, long width, long height, long pitch) = 0;
    virtual void copy_to(void* target, long width, long height, long pitch) = 0;
};

// Copies between different two-dimensional blocks are not implemented: only a
// block copied onto itself is accepted.
class Memory_2d_Cpu : public Memory_2d {
public:
    void copy_from(const void* source, long width, long height, long pitch) override;
    void copy_to(void* target, long width, long height, long pitch) override;
};

class Mapped_Memory_2d {
public:
    Mapped_Memory_2d(std::shared_ptr<Memory_2d_Cpu> cpu, std::shared_ptr<Memory_2d> device)
        : _mem_cpu(std::move(cpu)), _mem_device(std::move(device)) {}
    virtual ~Mapped_Memory_2d() = default;
    virtual void* cpu_data() { return _mem_cpu->data(); }
    virtual void* device_data() { return _mem_device->data(); }
    virtual long width() { return _mem_cpu->width(); }
    virtual long height() { return _mem_cpu->height(); }
    virtual long cpu_pitch() { return _mem_cpu->pitch(); }
    virtual long device_pitch() { return _mem_device->pitch(); }
    virtual void to_device();
    virtual void to_cpu();

private:
    std::shared_ptr<Memory_2d_Cpu> _mem_cpu;
    std::shared_ptr<Memory_2d> _mem_device;
};

// Defined here so that assertion reports name this header.

inline void Memory_2d_Cpu::copy_from(const void* source, long, long, long) {
    if (data() != source) ASSERT_INCOMPLETE;
}

inline void Memory_2d_Cpu::copy_to(void* target, long, long, long) {
    if (data() != target) ASSERT_INCOMPLETE;
}

// Only the widths and heights must agree; the pitches of the two sides may differ.
inline void Mapped_Memory_2d::to_device() {
    ASSERT_MSG(_mem_cpu->width() == _mem_device->width(), "mapped memory only supports same sized memory chunks");
    ASSERT_MSG(_mem_cpu->height() == _mem_device->height(), "mapped memory only supports same sized memory chunks");
    _mem_device->copy_from(_mem_cpu->data(), _mem_cpu->width(), _mem_cpu->height(), _mem_cpu->pitch());
}

inline void Mapped_Memory_2d::to_cpu() {
    ASSERT_MSG(_mem_cpu->width() == _mem_device->width(), "mapped memory only supports same sized memory chunks");
    ASSERT_MSG(_mem_cpu->height() == _mem_device->height(), "mapped memory only supports same sized memory chunks");
    _mem_device->copy_to(_mem_cpu->data(), _mem_cpu->width(), _mem_cpu->height(), _mem_cpu->pitch());
}

}  // namespace qm
