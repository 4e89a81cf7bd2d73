#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace vell::tensor {

// A kernel's body as parallel_for takes it: a reference to the caller's callable, which lives
// until parallel_for returns. Unlike a std::function it never copies the callable, so handing a
// lambda with many captures to the pool allocates nothing (a decode step makes ~150 such calls).
class RangeBody {
public:
    template <typename Body,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Body>, RangeBody> &&
                                          std::is_invocable_v<const Body&, std::int64_t,
                                                              std::int64_t>>>
    RangeBody(const Body& body) noexcept // NOLINT: converts from any callable, as std::function
        : body_(std::addressof(body)),
          call_([](const void* b, std::int64_t begin, std::int64_t end) {
              (*static_cast<const Body*>(b))(begin, end);
          }) {}

    void operator()(std::int64_t begin, std::int64_t end) const { call_(body_, begin, end); }

private:
    const void* body_;
    void (*call_)(const void*, std::int64_t, std::int64_t);
};

// One pool for the whole runtime, sized to the CPUs the process may run on (its affinity mask and
// cgroup quota, or VELL_TENSOR_THREADS; see CpuBudget.hpp) when first used. Kernels split their
// output rows into contiguous ranges; each range is computed by one thread exactly as it would be
// serially, so a result does not depend on the thread count beyond the order of float sums in
// reductions.
//
// Called from any thread. A call made while the pool is busy (another caller, or a kernel
// running inside a pool thread) runs serially on the calling thread instead of waiting.
void parallel_for(std::int64_t count, std::int64_t grain, RangeBody body);

// A team: the pool's threads run the same body side by side, and its work comes in stages
// (shares) that each need the whole of the one before. A decode step is a long chain of small
// products and vector operations; handing each to the pool on its own costs a dispatch, a
// wake-up and a wait per stage. In a team the stages follow each other without a hand-off: a
// member that finishes its pieces waits only until the stage's last piece is done, never for
// members that are late (a thread another program holds up joins in where the team has got to),
// so a busy machine slows a stage by at most the piece a held-up member is running.
class Team {
public:
    // Threads that may take part, the caller included.
    int size() const noexcept;

    // Covers [0, count) in pieces of `grain`, each run exactly once by whichever member takes
    // it. Every member calls the same shares in the same order; each returns when all its
    // pieces are done, so what they wrote is there for the next.
    template <typename Body> void share(std::int64_t count, std::int64_t grain, const Body& body) {
        grain = std::max<std::int64_t>(grain, 1);
        const std::int64_t pieces = std::max<std::int64_t>(1, (count + grain - 1) / grain);
        for (std::int64_t piece = take(pieces); piece >= 0; piece = take(pieces)) {
            const std::int64_t begin = piece * grain;
            if (begin < count)
                body(begin, std::min(count, begin + grain));
            finish(pieces);
        }
        await();
    }

    // Covers [0, count) like share, in pieces that shrink as the stage goes on: each member
    // takes half its fair part of what is left, in whole multiples of `multiple`, down to a
    // sixteenth of a member's part of the whole. For a long product: the first pieces are long
    // runs to stream from memory, the last are short, so a member another program holds up
    // keeps the others waiting for a short piece at most. `count` stays below 2³².
    template <typename Body>
    void stream(std::int64_t count, std::int64_t multiple, const Body& body) {
        multiple = std::max<std::int64_t>(multiple, 1);
        if (count <= 0) {
            single([] {});
            return;
        }
        const std::int64_t members = size();
        const std::int64_t smallest =
            roundUp(std::max<std::int64_t>(1, count / (16 * members)), multiple);
        for (Range r = take(count, members, multiple, smallest); r.end > r.begin;
             r = take(count, members, multiple, smallest)) {
            body(r.begin, r.end);
            finish(r.end - r.begin, count);
        }
        await();
    }

    // Runs `body` once, on whichever member comes first; returns on every member once it ran.
    template <typename Body> void single(const Body& body) {
        share(1, 1, [&](std::int64_t, std::int64_t) { body(); });
    }

    struct Shared;
    explicit Team(Shared& shared) noexcept : shared_(shared) {}

private:
    struct Range {
        std::int64_t begin = 0, end = 0;
    };
    static std::int64_t roundUp(std::int64_t n, std::int64_t multiple) noexcept {
        return (n + multiple - 1) / multiple * multiple;
    }
    std::int64_t take(std::int64_t pieces) noexcept; // a piece of this stage, or −1
    void finish(std::int64_t pieces) noexcept;       // one piece of this stage is done
    // The next piece of a stream stage, or an empty range once the stage is all taken.
    Range take(std::int64_t count, std::int64_t members, std::int64_t multiple,
               std::int64_t smallest) noexcept;
    void finish(std::int64_t amount, std::int64_t total) noexcept; // `amount` of `total` done
    void await() noexcept;                                         // until this stage is complete
    Shared& shared_;
    std::uint32_t stage_ = 0;
};

// The body a team runs, by reference like RangeBody.
class TeamBody {
public:
    template <typename Body,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Body>, TeamBody> &&
                                          std::is_invocable_v<const Body&, Team&>>>
    TeamBody(const Body& body) noexcept // NOLINT: converts from any callable
        : body_(std::addressof(body)),
          call_([](const void* b, Team& team) { (*static_cast<const Body*>(b))(team); }) {}

    void operator()(Team& team) const { call_(body_, team); }

private:
    const void* body_;
    void (*call_)(const void*, Team&);
};

// Runs `body` on the pool's threads (the caller among them) as one team; returns when the
// caller's body has returned and every other member has left. When the pool is busy, or called
// from inside a job, the team is the caller alone. The body must not throw: the other members
// would wait for a stage that never completes, so an exception ends the process.
void run_team(TeamBody body) noexcept;

// Threads used by parallel_for, including the caller (1 = serial). Values above the machine's
// thread count are capped; tests use this to compare thread counts.
void set_num_threads(int threads);
int get_num_threads();

} // namespace vell::tensor
