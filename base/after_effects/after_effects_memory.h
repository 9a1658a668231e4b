// Scratch blocks whose memory comes from the host's handle suite.
#pragma once

#include "SPBasic.h"
#include "util/memory.h"
#include "util/memory_2d.h"

namespace qm {

// Scratch blocks whose memory comes from the host's handle suite. Nothing is taken
// until the first data(), so a block that is never used never touches the host; the
// memory goes back when the block is destroyed. A block must receive its first
// data() before it is shared between threads.

class Memory_Cpu_AE_Lazy : public Memory_Cpu {
public:
    Memory_Cpu_AE_Lazy(long size, SPBasicSuite* basic_suite);
    ~Memory_Cpu_AE_Lazy() override;
    Memory_Cpu_AE_Lazy(const Memory_Cpu_AE_Lazy&) = delete;
    Memory_Cpu_AE_Lazy& operator=(const Memory_Cpu_AE_Lazy&) = delete;

    void* data() override;
    long size() override { return _size; }

private:
    SPBasicSuite* basic_suite;
    void* memory = nullptr;
    long _size;
};

// Rows of `width` bytes, each starting 64-byte aligned: the pitch is the width
// rounded up to a multiple of 64.
class Memory_2d_Cpu_AE_Lazy : public Memory_2d_Cpu {
public:
    Memory_2d_Cpu_AE_Lazy(long width, long height, SPBasicSuite* basic_suite);
    ~Memory_2d_Cpu_AE_Lazy() override;
    Memory_2d_Cpu_AE_Lazy(const Memory_2d_Cpu_AE_Lazy&) = delete;
    Memory_2d_Cpu_AE_Lazy& operator=(const Memory_2d_Cpu_AE_Lazy&) = delete;

    void* data() override;
    long width() override { return _width; }
    long height() override { return _height; }
    long pitch() override { return _pitch; }

private:
    SPBasicSuite* basic_suite;
    void* memory = nullptr;
    long _width;
    long _height;
    long _pitch;
};

}  // namespace qm
