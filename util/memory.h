#pragma once

#include <cstring>
#include <memory>

#include "util/assert.h"

namespace qm {

// A one-dimensional block of bytes.
class Memory {
public:
    virtual ~Memory() = default;
    virtual void* data() = 0;
    virtual long size() = 0;
    virtual void copy_from(const void* source, long size) = 0;
    virtual void copy_to(void* target, long size) = 0;
};

// A block in host-addressable memory; copies onto itself cost nothing.
class Memory_Cpu : public Memory {
public:
    void copy_from(const void* source, long size) override;
    void copy_to(void* target, long size) override;
};

// A host-side block paired with a device-side block. The CPU pipeline maps a block
// onto itself, so both sides are one object and the copies return at once.
class Mapped_Memory {
public:
    Mapped_Memory(std::shared_ptr<Memory_Cpu> cpu, std::shared_ptr<Memory> device)
        : _mem_cpu(std::move(cpu)), _mem_device(std::move(device)) {}
    virtual ~Mapped_Memory() = default;
    virtual void* cpu_data() { return _mem_cpu->data(); }
    virtual void* device_data() { return _mem_device->data(); }
    virtual long size() { return _mem_cpu->size(); }
    virtual void to_device();
    virtual void to_cpu();

private:
    std::shared_ptr<Memory_Cpu> _mem_cpu;
    std::shared_ptr<Memory> _mem_device;
};

// Defined here so that assertion reports name this header.

// A copy never runs past the end of the block.
inline void Memory_Cpu::copy_from(const void* source, long size) {
    ASSERT(size >= 0);
    ASSERT(size <= this->size());
    if (data() == source) return;
    std::memcpy(data(), source, static_cast<std::size_t>(size));
}

inline void Memory_Cpu::copy_to(void* target, long size) {
    ASSERT(size >= 0);
    ASSERT(size <= this->size());
    if (data() == target) return;
    std::memcpy(target, data(), static_cast<std::size_t>(size));
}

inline void Mapped_Memory::to_device() {
    ASSERT_MSG(_mem_cpu->size() == _mem_device->size(), "mapped memory only supports same sized memory chunks");
    _mem_device->copy_from(_mem_cpu->data(), _mem_cpu->size());
}

inline void Mapped_Memory::to_cpu() {
    ASSERT_MSG(_mem_cpu->size() == _mem_device->size(), "mapped memory only supports same sized memory chunks");
    _mem_device->copy_to(_mem_cpu->data(), _mem_cpu->size());
}

}  // namespace qm
