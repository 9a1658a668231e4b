// Host memory: allocations from the handle suite and the lazy blocks.

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "base/after_effects/after_effects_memory.h"
#include "base/after_effects/helper/ae_helper.h"
#include "base/after_effects/helper/ae_suite.h"
#include "tests/ae_helper/host_test.h"

namespace qm {
namespace {

using test::Host_Test;
using test::Log_Watch;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Null passes this test too, as 0 is a multiple of 64, which is why allocations are also compared
// with nullptr.
bool aligned_64(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

class Ae_Allocate : public Host_Test {};

TEST_F(Ae_Allocate, GivesAlignedWritableMemoryAndTakesItBack) {
    PF_InData* in_data = begin();
    void* blocks[4];
    // Zero bytes is a valid request that still yields a usable address, and 4097 goes one byte
    // past a 4096-byte boundary.
    const long sizes[4] = {0, 1, 100, 4097};
    for (int i = 0; i < 4; ++i) {
        blocks[i] = ae::allocate(sizes[i], in_data->pica_basicP);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_TRUE(aligned_64(blocks[i])) << sizes[i];
        // The whole block is the caller's (the sanitizer run checks the bounds).
        std::memset(blocks[i], 0xAB, static_cast<std::size_t>(sizes[i]));
    }
    // The empty block and the one-byte block are alive together, so they must not share an
    // address.
    EXPECT_NE(blocks[0], blocks[1]);
    // Only the pointer and the basic suite are handed back; the caller need not remember the size.
    for (void* block : blocks) ae::release(block, in_data->pica_basicP);
    // Releasing null is allowed, so cleanup code needs no test of its own.
    ae::release(nullptr, in_data->pica_basicP);
    // Every handle was disposed and every suite released, or the host reports it.
}

// Refused before any conversion to an unsigned size, where -1 would become an enormous request.
TEST_F(Ae_Allocate, ANegativeSizeIsAnAssertion) {
    PF_InData* in_data = begin();
    EXPECT_THROW(ae::allocate(-1, in_data->pica_basicP), Exception_Assert);
}

TEST_F(Ae_Allocate, MemoryTheHostRefusesIsBadAlloc) {
    host.faults().refuse_new_handle = true;
    PF_InData* in_data = begin();
    EXPECT_THROW(ae::allocate(16, in_data->pica_basicP), std::bad_alloc);
}

// Memory takes two steps, creating a handle and locking it. When the second fails, the first has
// to be undone before bad_alloc leaves.
TEST_F(Ae_Allocate, AHandleThatCannotBeLockedIsDisposed) {
    host.faults().refuse_lock_handle = true;
    PF_InData* in_data = begin();
    EXPECT_THROW(ae::allocate(16, in_data->pica_basicP), std::bad_alloc);
    // No handle is left behind: the host would report it.
}

TEST_F(Ae_Allocate, ASizeWhoseSlackCannotBeCountedIsRefusedWithoutAsking) {
    PF_InData* in_data = begin();
    // Only 8 more bytes fit into a long here, so adding the room needed for 64-byte alignment
    // would overflow. The size has to be checked before that sum is formed.
    EXPECT_THROW(ae::allocate(std::numeric_limits<long>::max() - 8, in_data->pica_basicP), std::bad_alloc);
    for (const auto& call : end().calls) EXPECT_NE(call.name, "host_new_handle");
}

// A host without the suite is told apart from a host out of memory: this is a suite error, not
// bad_alloc.
TEST_F(Ae_Allocate, AMissingHandleSuiteIsASuiteError) {
    host.faults().missing_suites.insert(kPFHandleSuite);
    PF_InData* in_data = begin();
    EXPECT_THROW(ae::allocate(16, in_data->pica_basicP), Exception_Ae_Suite);
}

// ---- Lazy blocks ----------------------------------------------------------------

// A basic suite that counts every attempt to reach the host.
int host_touches = 0;
// The comma operator counts the call first and then returns the error, so an attempt is recorded
// even though it fails.
SPErr touch_acquire(const char*, std::int32_t, const void**) { return ++host_touches, kSPSuiteNotFoundError; }
SPErr touch_release(const char*, std::int32_t) { return ++host_touches, kSPNoError; }

class Ae_Lazy_Memory : public Host_Test {};

TEST_F(Ae_Lazy_Memory, AnUnusedBlockNeverTouchesTheHost) {
    SPBasicSuite tripwire{};
    tripwire.AcquireSuite = touch_acquire;
    tripwire.ReleaseSuite = touch_release;
    host_touches = 0;
    Log_Watch watch;
    {
        // The inner scope ends before the count is checked, so the destructors are covered as well
        // as the constructors. Size and pitch are worked out without memory.
        Memory_Cpu_AE_Lazy block(1000, &tripwire);
        Memory_2d_Cpu_AE_Lazy rows(100, 3, &tripwire);
        EXPECT_EQ(block.size(), 1000);
        EXPECT_EQ(rows.pitch(), 128);
    }
    EXPECT_EQ(host_touches, 0);
    EXPECT_THAT(watch.entries(), IsEmpty());
}

TEST_F(Ae_Lazy_Memory, ABlockTakesMemoryOnceAndGivesItBack) {
    PF_InData* in_data = begin();
    {
        // Zero size does not mean null: data() still returns an aligned address.
        Memory_Cpu_AE_Lazy empty(0, in_data->pica_basicP);
        EXPECT_EQ(empty.size(), 0);
        ASSERT_NE(empty.data(), nullptr);
        EXPECT_TRUE(aligned_64(empty.data()));

        Memory_Cpu_AE_Lazy block(300, in_data->pica_basicP);
        void* first = block.data();
        // The first data() takes the memory and later calls return the same block, so pointers
        // already handed out stay valid while the block lives.
        EXPECT_EQ(block.data(), first);
        EXPECT_TRUE(aligned_64(first));
        std::memset(first, 1, 300);
    }
}

TEST_F(Ae_Lazy_Memory, RowsArePaddedTo64Bytes) {
    struct Case {
        long width, pitch;
    };
    // Widths are rounded up to the next multiple of 64: 65 becomes 128, while 64 and 0 are already
    // multiples and stay as they are.
    for (const Case c : {Case{100, 128}, Case{64, 64}, Case{65, 128}, Case{1, 64}, Case{0, 0}}) {
        // A null suite is enough here because data() is never called on these blocks.
        Memory_2d_Cpu_AE_Lazy rows(c.width, 3, nullptr);
        EXPECT_EQ(rows.width(), c.width);
        EXPECT_EQ(rows.height(), 3);
        EXPECT_EQ(rows.pitch(), c.pitch) << c.width;
    }
    PF_InData* in_data = begin();
    Memory_2d_Cpu_AE_Lazy rows(100, 3, in_data->pica_basicP);
    void* data = rows.data();
    EXPECT_TRUE(aligned_64(data));
    // Height times pitch bytes, 384 here, belong to the block.
    std::memset(data, 2, 3 * 128);
    EXPECT_EQ(rows.data(), data);
}

TEST_F(Ae_Lazy_Memory, NegativeSizesAreAssertions) {
    // Sizes are checked in the constructor, before the suite is used, so the mistake shows where
    // it was made and not at first use.
    EXPECT_THROW(Memory_Cpu_AE_Lazy(-1, nullptr), Exception_Assert);
    EXPECT_THROW(Memory_2d_Cpu_AE_Lazy(-1, 3, nullptr), Exception_Assert);
    EXPECT_THROW(Memory_2d_Cpu_AE_Lazy(3, -1, nullptr), Exception_Assert);
}

TEST_F(Ae_Lazy_Memory, RefusedMemoryIsBadAllocAtFirstUse) {
    host.faults().refuse_new_handle = true;
    PF_InData* in_data = begin();
    // Construction succeeds even though the host will refuse: code using these blocks has to
    // expect bad_alloc from data().
    Memory_Cpu_AE_Lazy block(16, in_data->pica_basicP);
    Memory_2d_Cpu_AE_Lazy rows(16, 16, in_data->pica_basicP);
    EXPECT_THROW(block.data(), std::bad_alloc);
    EXPECT_THROW(rows.data(), std::bad_alloc);
}

TEST_F(Ae_Lazy_Memory, WithoutTheHandleSuiteAtReleaseTheMemoryIsAbandonedWithAWarning) {
    PF_InData* in_data = begin();
    auto block = std::make_unique<Memory_2d_Cpu_AE_Lazy>(10, 10, in_data->pica_basicP);
    // Forces the allocation; an unused block would have nothing to give back and the release below
    // would pass silently.
    block->data();
    // The suite is removed only after the memory was taken, so just the release meets its absence.
    host.faults().missing_suites.insert(kPFHandleSuite);
    Log_Watch watch;
    // An exception leaving a destructor would end the program, so the failure has to be swallowed
    // and logged there.
    EXPECT_NO_THROW(block.reset());
    // Two entries in this order: the failed attempt to get the suite, then the warning that the
    // memory is given up.
    EXPECT_THAT(watch.entries(),
                ElementsAre(HasSubstr("After Effects Suite Error: kSPSuiteNotFoundError"),
                            test::warning_banner +
                                "host memory could not be given back and is abandoned: Can't AcquireSuite (PF "
                                "Handle Suite, 2)\n"));
    // The abandoned handle is what the strict host then reports, and nothing else.
    EXPECT_THAT(end().reports, SizeIs(1));
}

}  // namespace
}  // namespace qm
