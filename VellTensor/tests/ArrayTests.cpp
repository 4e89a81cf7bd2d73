#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/tests/TestSupport.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vell::tensor {
namespace {

TEST(Array, ViewsShareDataAndCopyOnlyWhenAsked) {
    const array a = arange(0.0f, 12.0f);
    const array m = reshape(a, {3, 4});
    EXPECT_EQ(m.buffer(), a.buffer());
    const array t = transpose(m);
    EXPECT_EQ(t.buffer(), a.buffer());
    EXPECT_FALSE(t.is_contiguous());
    EXPECT_EQ(t.to_vector<float>(), (std::vector<float>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
    const array s = slice(m, {1, 3}, {3, 0}, {1, -2});
    EXPECT_EQ(s.shape(), (Shape{2, 2}));
    EXPECT_EQ(s.to_vector<float>(), (std::vector<float>{7, 5, 11, 9}));
    const array c = contiguous(s);
    EXPECT_NE(c.buffer(), a.buffer());
    EXPECT_TRUE(c.is_contiguous());
    // Reshaping a non-contiguous view copies.
    EXPECT_EQ(reshape(t, {12}).to_vector<float>(), t.to_vector<float>());
}

TEST(Array, ViewsCannotReachOutsideTheirBuffer) {
    const array a = arange(0.0f, 6.0f);
    EXPECT_THROW(array::view(a.buffer(), {4}, {2}, 0, float32), TensorError);
    EXPECT_THROW(array::view(a.buffer(), {2}, {-1}, 0, float32), TensorError);
    EXPECT_NO_THROW(array::view(a.buffer(), {3}, {2}, 1, float32));
    EXPECT_THROW(array({1, 2, 3}, {2, 2}), TensorError);
}

// An empty axis makes no element, but the strides still multiply the other extents.
TEST(Array, ShapesBeyond64BitsAreRefusedEvenWhenEmpty) {
    constexpr std::int64_t big = std::int64_t(1) << 40;
    for (const Shape& shape :
         {Shape{0, big, big}, Shape{big, 0, big, big}, Shape{1, big, big, 0}}) {
        EXPECT_THROW((void)row_major_strides(shape), TensorError) << shape_string(shape);
        EXPECT_THROW((void)array::empty(shape, float32), TensorError) << shape_string(shape);
    }
    // Element count 0 with strides that fit (the first extent makes no stride), and a count
    // whose bytes do not fit.
    EXPECT_EQ(row_major_strides({big, 0, big}), (Strides{big, big, 1}));
    EXPECT_EQ(array::empty({big, 0, big}, float32).size(), 0);
    EXPECT_THROW((void)array::empty({std::int64_t(1) << 62}, float32), TensorError);
}

TEST(Array, ItemAndConversionsThroughStorageTypes) {
    const array a({1.5f, -2.25f, 3.0f}, {3}, bfloat16);
    EXPECT_EQ(a.dtype(), bfloat16);
    EXPECT_EQ(a.nbytes(), 6u);
    EXPECT_EQ(a.to_vector<float>(), (std::vector<float>{1.5f, -2.25f, 3.0f}));
    EXPECT_EQ(astype(a, int32).to_vector<std::int32_t>(), (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_FLOAT_EQ(slice(a, 0, 1, 2).item<float>(), -2.25f);
    EXPECT_THROW(a.item<float>(), TensorError);
}

TEST(BufferCache, ReusesFreedBlocksWithinTheLimitAndClears) {
    clear_cache();
    const std::size_t previous = set_cache_limit(1 << 20);
    const void* first = nullptr;
    {
        const array a = zeros({1000});
        first = a.buffer()->data();
    }
    EXPECT_GE(get_cache_memory(), 4000u);
    {
        const array b = zeros({990}); // a nearby size takes the cached block
        EXPECT_EQ(b.buffer()->data(), first);
    }
    {
        const array big = zeros({1 << 19}); // 2 MiB: larger than the limit, not kept
    }
    EXPECT_LE(get_cache_memory(), std::size_t(1) << 20);
    EXPECT_EQ(set_cache_limit(0), std::size_t(1) << 20);
    EXPECT_EQ(get_cache_memory(), 0u); // lowering the limit trims the cache
    set_cache_limit(1 << 20);
    { const array c = zeros({100}); }
    clear_cache();
    EXPECT_EQ(get_cache_memory(), 0u);
    set_cache_limit(previous);
}

TEST(ThreadPool, CoversEveryIndexOnceAndPassesErrorsOn) {
    for (int threads : {1, 3, 8}) {
        set_num_threads(threads);
        std::vector<std::atomic<int>> hits(1000);
        parallel_for(1000, 7, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i)
                hits[static_cast<std::size_t>(i)]++;
        });
        for (const auto& h : hits)
            ASSERT_EQ(h.load(), 1);
        EXPECT_THROW(parallel_for(100, 1,
                                  [](std::int64_t, std::int64_t end) {
                                      if (end == 100)
                                          throw std::runtime_error("kernel failed");
                                  }),
                     std::runtime_error);
    }
    set_num_threads(1 << 20);
}

// A kernel may itself call an operation that splits its work: the inner call runs on the thread
// that took the piece, the caller's own thread among them, and still covers every index once.
TEST(ThreadPool, ACallFromInsideAJobCoversEveryIndexOnce) {
    set_num_threads(8);
    constexpr std::int64_t outer = 16, inner = 300;
    std::vector<std::atomic<int>> hits(outer * inner);
    parallel_for(outer, 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t row = begin; row < end; ++row) {
            parallel_for(inner, 1, [&](std::int64_t from, std::int64_t to) {
                for (std::int64_t i = from; i < to; ++i)
                    hits[static_cast<std::size_t>(row * inner + i)]++;
            });
        }
    });
    for (const auto& h : hits)
        ASSERT_EQ(h.load(), 1);
    set_num_threads(1 << 20);
}

// Jobs follow each other faster than idle workers go to sleep, and callers on other threads
// meet a busy pool: every job must still see each index exactly once, and no helper may still
// be working on a job after its caller has returned.
TEST(ThreadPool, BackToBackJobsFromSeveralThreadsCoverEveryIndexOnce) {
    std::atomic<int> wrong{0};
    const auto caller = [&](std::int64_t seed) {
        for (std::int64_t round = 0; round < 400; ++round) {
            const std::int64_t count = 1 + (seed * 131 + round * 17) % 300;
            std::vector<int> hits(static_cast<std::size_t>(count), 0);
            parallel_for(count, 1 + round % 5, [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i)
                    ++hits[static_cast<std::size_t>(i)];
            });
            for (const int h : hits) {
                if (h != 1)
                    ++wrong;
            }
        }
    };
    std::vector<std::thread> callers;
    for (std::int64_t seed = 0; seed < 3; ++seed)
        callers.emplace_back(caller, seed);
    caller(3);
    for (auto& thread : callers)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A team's stages each need the whole of the one before: every index is written once per stage
// and every stage reads what the one before wrote everywhere, on one thread or the whole pool,
// and from inside a job (where the team is the caller alone). Stream stages hand out pieces of
// whole multiples (but the last), and empty stages run no piece.
TEST(ThreadPool, ATeamRunsEachStageOnceAndInOrder) {
    constexpr std::int64_t count = 5000;
    const auto run = [&] {
        std::vector<std::int64_t> first(count, -1), second(count, -1), third(count, -1);
        std::vector<std::atomic<int>> visits(count), streamed(count);
        std::atomic<int> misplaced{0};
        std::int64_t total = 0;
        run_team([&](Team& team) {
            for (int round = 0; round < 20; ++round) {
                team.share(count, 7, [&](std::int64_t begin, std::int64_t end) {
                    for (std::int64_t i = begin; i < end; ++i) {
                        first[static_cast<std::size_t>(i)] = i + round;
                        visits[static_cast<std::size_t>(i)].fetch_add(1);
                    }
                });
                team.share(count, 64, [&](std::int64_t begin, std::int64_t end) {
                    for (std::int64_t i = begin; i < end; ++i)
                        second[static_cast<std::size_t>(i)] =
                            first[static_cast<std::size_t>(count - 1 - i)];
                });
                team.single([&] {
                    for (std::int64_t i = 0; i < count; ++i)
                        total += second[static_cast<std::size_t>(i)] - (count - 1 - i) - round;
                });
                team.share(0, 1, [&](std::int64_t, std::int64_t) { total += 1000; });
                team.stream(count, 24, [&](std::int64_t begin, std::int64_t end) {
                    if (begin % 24 != 0 || (end % 24 != 0 && end != count) || end <= begin)
                        misplaced.fetch_add(1);
                    for (std::int64_t i = begin; i < end; ++i) {
                        third[static_cast<std::size_t>(i)] = second[static_cast<std::size_t>(i)];
                        streamed[static_cast<std::size_t>(i)].fetch_add(1);
                    }
                });
                team.single([&] {
                    for (std::int64_t i = 0; i < count; ++i)
                        total += third[static_cast<std::size_t>(i)] - (count - 1 - i) - round;
                });
                team.stream(0, 8, [&](std::int64_t, std::int64_t) { total += 1000; });
            }
        });
        for (const auto& v : visits)
            EXPECT_EQ(v.load(), 20);
        for (const auto& v : streamed)
            EXPECT_EQ(v.load(), 20);
        EXPECT_EQ(misplaced.load(), 0);
        EXPECT_EQ(total, 0);
    };
    for (int threads : {1, 3, 1 << 20}) {
        set_num_threads(threads);
        run();
    }
    parallel_for(2, 1, [&](std::int64_t, std::int64_t) { run(); });
}

TEST(ThreadPool, ResultsDoNotDependOnTheThreadCount) {
    const array x = testing::randomArray({37, 129}, 3);
    const array w = testing::randomArray({129, 65}, 4);
    set_num_threads(1);
    const array serial = softmax(matmul(x, w) + sum(x, -1, true), -1);
    set_num_threads(1 << 20);
    const array parallel = softmax(matmul(x, w) + sum(x, -1, true), -1);
    EXPECT_TRUE(testing::allClose(parallel, serial, 1e-6f));
}

} // namespace
} // namespace vell::tensor
