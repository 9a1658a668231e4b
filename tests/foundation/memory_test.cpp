// Memory blocks and their mapped pairs: copies, and the checks around them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "util/log_system.h"
#include "util/memory.h"
#include "util/memory_2d.h"
#include "util/singleton.h"

namespace {

// Checks mapped memory pairs through two vector-backed blocks, one flat and one with width, height
// and pitch. The tests hand two blocks, or the same one twice, to a mapped pair, call to_device()
// or to_cpu(), and then look at the blocks' bytes directly. Failing copies go through
// assertion_of(), which runs them and cuts the expected expression and file out of the newest
// entry of the process-wide log.
class Block : public qm::Memory_Cpu {
public:
    explicit Block(long size, unsigned char fill = 0) : bytes(static_cast<std::size_t>(size), fill) {}
    void* data() override { return bytes.data(); }
    long size() override { return static_cast<long>(bytes.size()); }
    std::vector<unsigned char> bytes;
};

class Block_2d : public qm::Memory_2d_Cpu {
public:
    // Storage is pitch times height, so row padding is included: width 8, height 3 and pitch 12
    // give 36 bytes, not 24.
    Block_2d(long width, long height, long pitch)
        : w(width), h(height), p(pitch), bytes(static_cast<std::size_t>(pitch * height)) {}
    void* data() override { return bytes.data(); }
    long width() override { return w; }
    long height() override { return h; }
    long pitch() override { return p; }
    long w, h, p;
    std::vector<unsigned char> bytes;
};

// Needs at least one entry in the history, since back() on an empty deque is undefined.
std::string last_entry() { return qm::Singleton<qm::Log_System>::instance().history_snapshot().back(); }

// Runs `failing` and returns the first line of its assertion report, from the
// expression on (the line number and trace vary).
std::string assertion_of(const std::function<void()>& failing, std::string& what) {
    // Cleared first, so `what` stays empty if `failing` throws no assertion.
    what.clear();
    try {
        failing();
    } catch (const qm::Exception_Assert& e) {
        what = e.what();
    }
    const std::string entry = last_entry();
    // The marker is 7 characters long, so begin + 7 is the start of the expression, and the cut
    // ends before " line ". A result looks like "size >= 0) in ./util/memory". Without the marker
    // the whole entry is returned, which makes a mismatch readable in the test output.
    const auto begin = entry.find("###** (");
    return begin == std::string::npos ? entry : entry.substr(begin + 7, entry.find(" line ") - begin - 7);
}

class Memory_Test : public ::testing::Test {
protected:
    qm::test::Temp_Home home;
};

TEST_F(Memory_Test, BlockMappedOntoItselfNeverCopies) {
    auto block = std::make_shared<Block>(16, 7);
    qm::Mapped_Memory mapped(block, block);
    EXPECT_EQ(mapped.cpu_data(), mapped.device_data());
    EXPECT_EQ(mapped.size(), 16);
    mapped.to_device();
    mapped.to_cpu();
    EXPECT_EQ(block->bytes, std::vector<unsigned char>(16, 7));

    // Pitch 12 exceeds width 8, so cpu_pitch() below cannot pass by returning the width.
    auto block_2d = std::make_shared<Block_2d>(8, 3, 12);
    qm::Mapped_Memory_2d mapped_2d(block_2d, block_2d);
    EXPECT_NO_THROW(mapped_2d.to_device());
    EXPECT_NO_THROW(mapped_2d.to_cpu());
    EXPECT_EQ(mapped_2d.width(), 8);
    EXPECT_EQ(mapped_2d.height(), 3);
    EXPECT_EQ(mapped_2d.cpu_pitch(), 12);
}

TEST_F(Memory_Test, DistinctBlocksOfEqualSizeCopyBothWays) {
    auto cpu = std::make_shared<Block>(4, 1);
    auto device = std::make_shared<Block>(4, 2);
    qm::Mapped_Memory mapped(cpu, device);
    mapped.to_device();
    EXPECT_EQ(device->bytes, std::vector<unsigned char>(4, 1));
    // Both sides get new, different values, so the 5 expected on the CPU side can only have come
    // from the device block.
    cpu->bytes.assign(4, 9);
    device->bytes.assign(4, 5);
    mapped.to_cpu();
    EXPECT_EQ(cpu->bytes, std::vector<unsigned char>(4, 5));
}

TEST_F(Memory_Test, MismatchedOrUnsafeCopiesAssert) {
    const std::string same_size = "mapped memory only supports same sized memory chunks";
    auto ten = std::make_shared<Block>(10);
    auto twelve = std::make_shared<Block>(12);
    qm::Mapped_Memory mapped(ten, twelve);
    // Each partner differs from `wide` in one extent only, so the width and the height check are
    // reached separately. `narrow` even has the same 16 bytes of storage as `wide`.
    auto wide = std::make_shared<Block_2d>(8, 2, 8);
    auto narrow = std::make_shared<Block_2d>(6, 2, 8);
    auto tall = std::make_shared<Block_2d>(8, 3, 8);
    unsigned char outside[32] = {};

    const struct {
        const char* title;
        std::function<void()> failing;
        std::string report;  // "<expression>) in <file>"
        std::string what;
    } cases[] = {
        {"sizes differ, to device", [&] { mapped.to_device(); },
         "_mem_cpu->size() == _mem_device->size()) in ./util/memory", same_size},
        {"sizes differ, to cpu", [&] { mapped.to_cpu(); }, "_mem_cpu->size() == _mem_device->size()) in ./util/memory",
         same_size},
        {"negative size", [&] { ten->copy_from(outside, -1); }, "size >= 0) in ./util/memory", "ASSERT()"},
        {"past the end", [&] { ten->copy_to(outside, 11); }, "size <= this->size()) in ./util/memory", "ASSERT()"},
        {"widths differ", [&] { qm::Mapped_Memory_2d(wide, narrow).to_device(); },
         "_mem_cpu->width() == _mem_device->width()) in ./util/memory_2d", same_size},
        {"heights differ", [&] { qm::Mapped_Memory_2d(wide, tall).to_cpu(); },
         "_mem_cpu->height() == _mem_device->height()) in ./util/memory_2d", same_size},
        {"2d copy from elsewhere", [&] { wide->copy_from(outside, 8, 2, 8); }, "ASSERT_INCOMPLETE) in ./util/memory_2d",
         "found something that needs implementation"},
        {"2d copy to elsewhere", [&] { wide->copy_to(outside, 8, 2, 8); }, "ASSERT_INCOMPLETE) in ./util/memory_2d",
         "found something that needs implementation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string what;
        EXPECT_EQ(assertion_of(c.failing, what), c.report);
        EXPECT_EQ(what, c.what);
    }
    EXPECT_EQ(twelve->bytes, std::vector<unsigned char>(12, 0));
}

TEST_F(Memory_Test, PitchesOfTheTwoSidesAreNotCompared) {
    auto cpu = std::make_shared<Block_2d>(8, 2, 8);
    // Same width and height, but pitch 16 against 8, so the storage is 32 bytes against 16.
    auto device = std::make_shared<Block_2d>(8, 2, 16);
    qm::Mapped_Memory_2d mapped(cpu, device);
    EXPECT_EQ(mapped.device_pitch(), 16);
    // Equal extents pass the checks and reach the copy, which exists only onto itself.
    std::string what;
    EXPECT_EQ(assertion_of([&] { mapped.to_device(); }, what), "ASSERT_INCOMPLETE) in ./util/memory_2d");
}

}  // namespace
