#include "engine/heap_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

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
TEST(HeapPolicy, ALargeBlockMadeAgainKeepsItsPages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator does not take glibc's settings";
#endif
    if (engine::heap_tunables_set(std::getenv("GLIBC_TUNABLES"))) GTEST_SKIP() << "GLIBC_TUNABLES sets malloc";
    engine::keep_freed_pages();
    constexpr std::size_t kBytes = std::size_t{96} << 20;
    constexpr long kPages = static_cast<long>(kBytes / 4096);
    auto touch = [] {
        std::unique_ptr<char[]> block(new char[kBytes]);
        const long before = minor_faults();
        std::memset(block.get(), 1, kBytes);
        const long faults = minor_faults() - before;
        EXPECT_EQ(block[kBytes - 1], 1);
        return faults;
    };
    touch();
    const long again = touch();
    EXPECT_LT(again, kPages / 20) << "of " << kPages << " pages";
}

}  // namespace
