#include "engine/k_point_threads.h"
#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <omp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The thread count of the BLAS the build links.
#if defined(SORVANE_BLAS_BLIS)
extern "C" void bli_thread_set_num_threads(std::int64_t num_threads);
extern "C" std::int64_t bli_thread_get_num_threads();
#else
extern "C" void openblas_set_num_threads(int num_threads);
extern "C" int openblas_get_num_threads();
#endif

namespace {

TEST(KPointThreads, EveryIndexRunsOnceIntoItsOwnSlot) {
    struct Case {
        int count, threads;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{5, 2}, Case{17, 3}, Case{17, 4}, Case{3, 8}}) {
        std::vector<int> runs(static_cast<std::size_t>(c.count), 0);
        std::vector<int> slot(static_cast<std::size_t>(c.count), -1);
        std::atomic<int> bad_thread{0};
        engine::parallel_points(c.count, c.threads, [&](int i, int t) {
            ++runs[static_cast<std::size_t>(i)];
            slot[static_cast<std::size_t>(i)] = i * i;
            if (t < 0 || t >= c.threads) ++bad_thread;
        });
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << c.count << " on " << c.threads << ", index " << i;
            EXPECT_EQ(slot[static_cast<std::size_t>(i)], i * i);
        }
        EXPECT_EQ(bad_thread.load(), 0);
    }
}

TEST(KPointThreads, IndexChunksCoverEveryIndexOnceInFixedChunks) {
    // The chunks are those of the count and the chunk size alone, whatever
    // the work (on threads or not), and together they cover every index
    // once; the last one is the shorter rest.
    struct Case {
        std::size_t count, chunk;
        double products;
    };
    for (const Case c : {Case{0, 4, 1e9}, Case{1, 4, 1e9}, Case{8, 4, 1e9}, Case{9, 4, 1e9}, Case{9, 4, 1.0},
                         Case{1000, 16, 1e9}}) {
        std::vector<int> runs(c.count, 0);
        std::mutex lock;
        std::set<std::pair<std::size_t, std::size_t>> chunks;
        engine::parallel_index_chunks(c.count, c.chunk, c.products, [&](std::size_t first, std::size_t end) {
            for (std::size_t i = first; i < end; ++i) ++runs[i];
            const std::lock_guard<std::mutex> hold(lock);
            chunks.insert({first, end});
        });
        std::set<std::pair<std::size_t, std::size_t>> expected;
        for (std::size_t first = 0; first < c.count; first += c.chunk) expected.insert({first, std::min(c.count, first + c.chunk)});
        EXPECT_EQ(chunks, expected) << c.count << " in chunks of " << c.chunk;
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i], 1) << c.count << ", index " << i;
    }
}

// Index 9 fails at once, index 3 only after a while: on several threads the
// late failure of the lower index must still be the one the loop reports,
// as a one-thread loop would, and every index below it must have run.
TEST(KPointThreads, TheFirstFailureInIndexOrderIsRethrown) {
    for (int threads : {1, 2, 4}) {
        std::vector<std::atomic<int>> ran(20);
        try {
            engine::parallel_points(20, threads, [&](int i, int) {
                ran[static_cast<std::size_t>(i)] = 1;
                if (i == 9) engine::TERMINATE("point 9");
                if (i == 3) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    engine::TERMINATE("point 3");
                }
            });
            FAIL() << "no stop on " << threads << " threads";
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.message(), "point 3") << threads << " threads";
            EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)].load(), 1) << i;
        if (threads == 1) {
            for (int i = 4; i < 20; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)].load(), 0) << i;
        }
    }
}

// The threads of a full loop are the same ones after a smaller loop: the
// runtime ends the pool's threads a smaller team leaves out, and new ones
// would come with empty thread-local work buffers to fill again.
TEST(KPointThreads, ASmallerLoopKeepsThePoolsThreads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(4);
    const auto threads_of = [](int count, int threads) {
        std::mutex m;
        std::set<long> seen;
        engine::parallel_points(count, threads, [&](int, int) {
            // Long enough that every thread of the team takes an index.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const std::lock_guard<std::mutex> lock(m);
            seen.insert(::syscall(SYS_gettid));
        });
        return seen;
    };
    const int n = engine::k_point_threads();
    if (n < 3) {
        omp_set_num_threads(before);
        GTEST_SKIP() << "fewer than 3 processors";
    }
    const std::set<long> first = threads_of(4 * n, n);
    for (const int smaller : {2, n - 1}) {
        threads_of(4 * smaller, smaller);
        const std::set<long> again = threads_of(4 * n, n);
        for (const long tid : again) EXPECT_TRUE(first.count(tid)) << "thread " << tid << " is new after a loop on " << smaller;
    }
    omp_set_num_threads(before);
}

// The blocks of each point, posted from every point of a loop at once (and
// from a loop inside a point, whose team is one thread), each run once into
// its own slot; outside a loop they run in order on the calling thread.  On
// four threads, so that the loops of fewer points have threads that take
// blocks only, and every point still runs.
TEST(KPointBlocks, EveryBlockOfEveryPointRunsOnceIntoItsOwnSlot) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(4);
    struct Case {
        int points, threads, blocks;
        bool inner_loop;
    };
    for (const Case c : {Case{1, 4, 5, false}, Case{2, 4, 7, false}, Case{6, 4, 10, false}, Case{3, 2, 1, false},
                         Case{5, 3, 0, false}, Case{3, 4, 6, true}, Case{40, 2, 3, false}, Case{40, 3, 3, true}}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.points * c.blocks));
        std::vector<int> slot(runs.size(), -1);
        auto point_blocks = [&](int i) {
            // Long enough that the points outlast the other threads' waking.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            engine::parallel_blocks(c.blocks, [&, i](int b) {
                const auto at = static_cast<std::size_t>(i * c.blocks + b);
                ++runs[at];
                slot[at] = 100 * i + b;
            });
        };
        engine::sharing_points(c.points, c.threads, [&](int i, int) {
            if (c.inner_loop) {
                engine::sharing_points(2, 2, [&](int j, int) {
                    if (j == 0) point_blocks(i);
                });
            } else {
                point_blocks(i);
            }
        });
        for (int i = 0; i < c.points; ++i)
            for (int b = 0; b < c.blocks; ++b) {
                const auto at = static_cast<std::size_t>(i * c.blocks + b);
                EXPECT_EQ(runs[at].load(), 1) << c.points << " points on " << c.threads << ", point " << i << " block " << b;
                EXPECT_EQ(slot[at], 100 * i + b);
            }
    }
    omp_set_num_threads(before);
    std::vector<int> order;
    engine::parallel_blocks(4, [&](int b) { order.push_back(b); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// A sharing loop of two points on more threads: the threads without a
// point take the blocks the long point posts.  A plain loop leaves them to
// the point's thread.
TEST(KPointBlocks, ThreadsWithoutAPointTakeBlocksOfASharingLoop) {
    // Two threads are enough: the one whose point ends at once is the free
    // thread.  (The tests run with OMP_NUM_THREADS=2.)
    for (const bool sharing : {true, false}) {
        std::mutex lock;
        std::set<std::thread::id> takers;
        std::atomic<bool> short_point_done{false};
        const auto body = [&](int i, int) {
            if (i != 0) {
                short_point_done = true;
                return;
            }
            // Let the other thread end its point and go to wait for blocks.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!short_point_done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            engine::parallel_blocks(12, [&](int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::lock_guard<std::mutex> hold(lock);
                takers.insert(std::this_thread::get_id());
            });
        };
        if (sharing)
            engine::sharing_points(2, 2, body);
        else
            engine::parallel_points(2, 2, body);
        if (sharing)
            EXPECT_GT(takers.size(), 1u);
        else
            EXPECT_EQ(takers.size(), 1u);
    }
}

// A sharing loop of a single point (a cell whose memory lets one point be in
// flight) has the pool's other threads for the point's blocks; the blocks
// still run once each, into their own slots.
TEST(KPointBlocks, ALoneSharingPointKeepsThePoolForItsBlocks) {
    std::mutex lock;
    std::set<std::thread::id> takers;
    std::vector<int> ran(12, 0);
    engine::sharing_points(1, 1, [&](int, int) {
        // Let the other thread reach the loop's desk.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        engine::parallel_blocks(12, [&](int b) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::lock_guard<std::mutex> hold(lock);
            takers.insert(std::this_thread::get_id());
            ++ran[static_cast<std::size_t>(b)];
        });
    });
    EXPECT_GT(takers.size(), 1u);
    EXPECT_EQ(ran, std::vector<int>(12, 1));
}

// A loop of tasks a point makes runs every task once, and no two tasks at a
// time in one work slot, nor in a slot beyond the threads it asked for; the
// first failure in index order leaves it.
TEST(KPointBlocks, TasksOfAPointKeepToTheirSlots) {
    for (const int threads : {1, 3}) {
        std::vector<std::atomic<int>> runs(12), busy(static_cast<std::size_t>(threads));
        std::atomic<int> bad_slot{0}, shared_slot{0};
        auto tasks = [&] {
            engine::parallel_tasks(12, threads, [&](int i, int slot) {
                if (slot < 0 || slot >= threads) {
                    ++bad_slot;
                    return;
                }
                if (busy[static_cast<std::size_t>(slot)].exchange(1) != 0) ++shared_slot;
                ++runs[static_cast<std::size_t>(i)];
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                busy[static_cast<std::size_t>(slot)] = 0;
                if (i == 7) engine::TERMINATE("task 7");
            });
        };
        for (const bool in_loop : {false, true}) {
            for (auto& r : runs) r = 0;
            try {
                if (in_loop) {
                    engine::sharing_points(2, 4, [&](int p, int) {
                        if (p == 0) tasks();
                    });
                } else {
                    tasks();
                }
                FAIL() << "no stop";
            } catch (const engine::RunStop& stop) {
                EXPECT_EQ(stop.message(), "task 7");
            }
            for (int i = 0; i <= 7; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i << (in_loop ? " in a loop" : "");
        }
        EXPECT_EQ(bad_slot.load(), 0) << threads;
        EXPECT_EQ(shared_slot.load(), 0) << threads;
    }
}

// Block 6 fails at once, block 2 only after a while: block 2's stop is the
// one that leaves the blocks, every block below it has run, and the loop
// around them reports it.
TEST(KPointBlocks, TheFirstFailureInBlockOrderIsRethrown) {
    for (const bool in_loop : {false, true}) {
        std::vector<std::atomic<int>> ran(12);
        auto blocks = [&] {
            engine::parallel_blocks(12, [&](int b) {
                ran[static_cast<std::size_t>(b)] = 1;
                if (b == 6) engine::TERMINATE("block 6");
                if (b == 2) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    engine::TERMINATE("block 2");
                }
            });
        };
        try {
            if (in_loop) {
                engine::sharing_points(2, 4, [&](int i, int) {
                    if (i == 0) blocks();
                });
            } else {
                blocks();
            }
            FAIL() << "no stop";
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.message(), "block 2") << (in_loop ? "in a loop" : "alone");
        }
        for (int b = 0; b < 2; ++b) EXPECT_EQ(ran[static_cast<std::size_t>(b)].load(), 1) << b;
        if (!in_loop) {
            for (int b = 3; b < 12; ++b) EXPECT_EQ(ran[static_cast<std::size_t>(b)].load(), 0) << b;
        }
    }
}

TEST(KPointThreads, OtherExceptionsCrossTheLoopAsTheyAre) {
    EXPECT_THROW(engine::parallel_points(8, 4, [](int i, int) {
                     if (i == 5) throw std::bad_alloc();
                 }),
                 std::bad_alloc);
}

// Between two loops the pool's threads sleep: the process takes no
// processor time while its calling thread waits.  (A thread that spun while
// it waits would take the processors other work needs on a busy machine.)
TEST(KPointThreads, IdleThreadsSleepBetweenLoops) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(4);
    const auto cpu_seconds = [] {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    };
    for (const bool sharing : {false, true}) {
        const auto body = [](int, int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
        if (sharing) engine::sharing_points(8, 4, body);
        else engine::parallel_points(8, 4, body);
        const double start = cpu_seconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Three threads spinning for the whole wait would take 0.9 s.
        EXPECT_LT(cpu_seconds() - start, 0.1) << (sharing ? "after a sharing loop" : "after a plain loop");
    }
    omp_set_num_threads(before);
}

TEST(KPointThreads, TheCountStaysWithinTheProcessors) {
    const int n = engine::k_point_threads();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// Small loops stay on one thread; large ones take the k-point threads, no
// more than their tasks.
TEST(KPointThreads, SmallLoopsStayOnOneThread) {
    if (std::getenv("SORVANE_THREAD_MIN_WORK")) GTEST_SKIP() << "SORVANE_THREAD_MIN_WORK is set";
    const int n = engine::k_point_threads();
    struct Case {
        double products;
        int tasks, threads;
    };
    for (const Case& c : std::vector<Case>{{0.0, 8, 1},
                                           {1048575.0, 8, 1},
                                           {1048576.0, 8, std::min(n, 8)},
                                           {1e9, 1, 1},
                                           {1e9, 0, 1},
                                           {1e9, 1000, n}})
        EXPECT_EQ(engine::threads_for_work(c.products, c.tasks), c.threads) << c.products << " " << c.tasks;
}

// The setting for tests and benchmarks only lowers the least threaded work;
// what it cannot lower leaves the default.
TEST(KPointThreads, TheMinimumWorkSettingOnlyLowersTheDefault) {
    constexpr double kDefault = 1048576.0;
    struct Case {
        const char* setting;
        double min_work;
    };
    for (const Case& c : std::vector<Case>{{nullptr, kDefault},
                                           {"", kDefault},
                                           {"1", 1.0},
                                           {"0", 0.0},
                                           {"65536", 65536.0},
                                           {"1048576", kDefault},
                                           {"2000000", kDefault},
                                           {"99999999999", kDefault},
                                           {"-1", kDefault},
                                           {"1e3", kDefault},
                                           {" 1", kDefault},
                                           {"1 ", kDefault},
                                           {"one", kDefault}})
        EXPECT_EQ(engine::thread_min_work(c.setting), c.min_work) << (c.setting ? c.setting : "unset");
}

// Whatever count the linked BLAS had, it ends on one thread: the engine's
// settings call must reach the library the program holds (a misnamed or
// unresolved symbol would leave the library's own threads on inside the
// k-point loops).
TEST(KPointThreads, TheLinkedBlasEndsOnOneThread) {
#if defined(SORVANE_BLAS_BLIS)
    bli_thread_set_num_threads(3);
    engine::blas_on_calling_thread();
    EXPECT_EQ(bli_thread_get_num_threads(), 1);
#else
    openblas_set_num_threads(3);
    engine::blas_on_calling_thread();
    EXPECT_EQ(openblas_get_num_threads(), 1);
#endif
}

}  // namespace
