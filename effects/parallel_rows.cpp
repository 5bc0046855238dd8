/*
 * Hands one callable at a time to a fixed set of waiting threads and blocks the caller until each
 * has finished its share. Run publishes the work pointer, the number of helpers still busy and a
 * new generation number together under mutex_, then signals wake_. Each helperLoop notices that
 * the generation differs from the one it last served, calls the work with its own band outside the
 * lock, and counts pending_ down. The helper that brings pending_ to zero signals done_, which
 * lets Run return. The destructor uses the same mutex and wake_ to end the loops, so it must not
 * overlap a Run.
 */
#include "effects/parallel_rows.h"

#include "engine/ff_utils.h"

#include <algorithm>

// Threads start in the constructor body, when the mutex, the condition variables and the counters
// are already initialised, so a helper may begin waiting at once. Helpers get bands 1 to helpers,
// because band 0 belongs to the caller of Run: with 3 helpers the bands are 0 to 3. A count of
// zero or less starts no thread.
TParallelRows::TParallelRows(int helpers) {
    // The band is captured by value, since i changes and goes out of scope while the thread lives
    // on.
    for (int i = 0; i < helpers; ++i) threads_.emplace_back([this, band = i + 1] { helperLoop(band); });
}

// Each helper leaves its loop when it sees stop_, and is joined before the members it waits on are
// destroyed.
TParallelRows::~TParallelRows() {
    {
        // Without the lock, stop_ could be set just after a helper tested it and just before that
        // helper slept. The notification would then be missed and the join would never return.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // A std::thread that is still joinable when destroyed terminates the program, so each one is
    // joined here.
    for (std::thread& thread : threads_) thread.join();
}

// One core is left for the caller, which works on band 0 itself. One usable core gives 0 helpers,
// 3 give 2, and 4 or 16 both give 3; the lower bound also keeps a core count of 0 from giving -1.
int TParallelRows::DefaultHelpers() { return std::clamp(UsableCores() - 1, 0, 3); }

// Starts a new generation, does band 0 here, then waits for the helpers. The bands run at the same
// time and in no fixed order, so the work must not let two bands write the same data.
void TParallelRows::Run(const std::function<void(int band)>& work) {
    // With no helpers the caller's band is the whole job, and the locking and signalling are
    // skipped.
    if (threads_.empty()) {
        work(0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Only the address is kept, not a copy. The callable stays valid for the helpers because
        // Run waits for them before it returns to its caller.
        work_ = &work;
        // Counts every helper, including those whose band turns out to have nothing to do, since
        // each one counts down once per generation.
        pending_ = static_cast<int>(threads_.size());
        // A number rather than a flag lets each helper tell for itself whether it has served this
        // Run, with nothing to reset afterwards. It is only compared for inequality, so wrapping
        // round to 0 does no harm.
        ++generation_;
    }
    wake_.notify_all();
    // Called with the mutex released, so the helpers can fetch their work and run alongside.
    work(0);
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so helpers that finished while band 0 was still
    // running are not missed. The wait gives up the mutex, which the helpers need for counting
    // down.
    done_.wait(lock, [this] { return pending_ == 0; });
    // By now each helper has taken its copy of the pointer and finished with it, and none reads it
    // again before the next generation.
    work_ = nullptr;
}

// The body of one helper thread. seen starts equal to the initial generation_, so a new helper
// sleeps; one that gets going only after the first Run has raised the number to 1 still finds 1 !=
// 0 and does its band.
void TParallelRows::helperLoop(int band) {
    unsigned seen = 0;
    for (;;) {
        // A local copy, taken under the lock, lets the call below run unlocked and the bands
        // overlap in time.
        const std::function<void(int)>* work;
        {
            std::unique_lock lock(mutex_);
            // Testing the condition under the lock covers spurious wake-ups as well as a
            // notification sent before this helper began to wait.
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            // Remembering the number keeps a quick helper from doing the same work twice while the
            // others are busy. It can't skip a generation either, because Run does not return
            // until this helper has counted down.
            seen = generation_;
            work = work_;
        }
        (*work)(band);
        {
            // Taking the mutex after the work guards the count and also makes what this band wrote
            // visible to the thread that returns from Run.
            std::lock_guard lock(mutex_);
            // One notification is enough, as the thread inside Run is the only one waiting on
            // done_. With 3 helpers pending_ goes 3, 2, 1, 0 and only the last step signals.
            if (--pending_ == 0) done_.notify_one();
        }
    }
}
