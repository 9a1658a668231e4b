// Scratch blocks taken from the host's handle suite on first use.

#include "base/after_effects/after_effects_memory.h"

#include <limits>
#include <new>

#include "base/after_effects/helper/ae_helper.h"
#include "util/assert.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {

namespace {

// Gives a block's memory back from a destructor. When the host cannot take it (its
// handle suite is missing), the memory is abandoned with a warning: nothing may
// leave a destructor.
void give_back(void* memory, SPBasicSuite* basic_suite) noexcept {
    if (!memory) return;
    try {
        ae::release(memory, basic_suite);
    } catch (const std::exception& failure) {
        try {
            write_log_entry(Log_System::Warning, log_warning_banner,
                            "host memory could not be given back and is abandoned: ", failure.what(), "\n");
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace

// Assertion reports name these constructors by fixed lines, written as literals.

Memory_Cpu_AE_Lazy::Memory_Cpu_AE_Lazy(long size, SPBasicSuite* basic_suite) : basic_suite(basic_suite), _size(size) {
    if (!(size >= 0)) report_assert_failure("size >= 0", "ASSERT()", QM_SOURCE_FILE, 20);
}

Memory_Cpu_AE_Lazy::~Memory_Cpu_AE_Lazy() { give_back(memory, basic_suite); }

void* Memory_Cpu_AE_Lazy::data() {
    if (!memory) memory = ae::allocate(_size, basic_suite);
    return memory;
}

Memory_2d_Cpu_AE_Lazy::Memory_2d_Cpu_AE_Lazy(long width, long height, SPBasicSuite* basic_suite)
    : basic_suite(basic_suite), _width(width), _height(height), _pitch(0) {
    if (!(width >= 0 && height >= 0))
        report_assert_failure("width >= 0 && height >= 0", "ASSERT()", QM_SOURCE_FILE, 51);
    _pitch = (width + 63) - ((width + 63) % 64);
}

Memory_2d_Cpu_AE_Lazy::~Memory_2d_Cpu_AE_Lazy() { give_back(memory, basic_suite); }

void* Memory_2d_Cpu_AE_Lazy::data() {
    if (!memory) {
        // Rows beyond what a size can count are refused like memory the host has not.
        if (_pitch > 0 && _height > std::numeric_limits<long>::max() / _pitch) throw std::bad_alloc();
        memory = ae::allocate(_height * _pitch, basic_suite);
    }
    return memory;
}

}  // namespace qm
