#pragma once

#include <memory>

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

}  // namespace qm
