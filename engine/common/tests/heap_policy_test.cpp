#include "engine/heap_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

TEST(HeapPolicy, TheUsersMallocTunablesAreLeftAsTheyStand) {
    struct Case {
        const char* tunables;
        bool set;
    } cases[] = {{nullptr, false},
                 {"", false},
                 {"glibc.pthread.rseq=0", false},
                 {"glibc.malloc.hugetlb=1", true},
                 {"glibc.cpu.hwcaps=-AVX512F:glibc.malloc.trim_threshold=4096", true}};
    for (const Case& c : cases) EXPECT_EQ(engine::heap_tunables_set(c.tunables), c.set) << (c.tunables ? c.tunables : "(unset)");
}

long minor_faults() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_minflt;
}

// A large block freed and made again comes back from the heap with its
// pages in place: touching it again costs next to no page faults, where a
// block on a mapping of its own faults every page in again.
//
// The engine calls keep_freed_pages at the start of its process, and the
// check runs in such a process of its own: in a process that has had a
// thread, glibc moves a thread whose allocation failed (the allocation
// reports' tests ask for more than any system holds) onto a second heap
// for good, and that heap's pieces are capped at 64 MB, so this block would
// be mapped on its own whatever the settings.  The "threadsafe" style
// starts the test program anew for the check; a bare fork would keep the
// forking thread's heap.
TEST(HeapPolicy, ALargeBlockMadeAgainKeepsItsPages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator does not take glibc's settings";
#endif
    if (engine::heap_tunables_set(std::getenv("GLIBC_TUNABLES"))) GTEST_SKIP() << "GLIBC_TUNABLES sets malloc";
    constexpr std::size_t kBytes = std::size_t{96} << 20;
    constexpr long kPages = static_cast<long>(kBytes / 4096);
    auto touch = [] {
        std::unique_ptr<char[]> block(new char[kBytes]);
        // Through a volatile, so that the compiler can neither drop the
        // block nor shrink its filling to the one byte read back.
        char* volatile pages = block.get();
        const long before = minor_faults();
        std::memset(pages, 1, kBytes);
        const long faults = minor_faults() - before;
        if (pages[kBytes - 1] != 1) std::_Exit(2);
        return faults;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            engine::keep_freed_pages();
            touch();
            const long again = touch();
            std::fprintf(stderr, "made again, the block faulted %ld of its %ld pages in\n", again, kPages);
            std::_Exit(again < kPages / 20 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
