/*
 * Passes loop state between the message thread and the audio thread by publishing a heap-allocated
 * job through an atomic pointer and then polling a done flag in waitFor. On the audio thread,
 * beginBlock takes a pending install and serves it whole. It also takes a pending capture,
 * snapshots both engines' histories in startCapture, and then copies the memory those histories
 * read in budgeted pieces through continueCapture, across as many blocks as needed. When blocks
 * stop coming, waitFor sets mainBusy and serves the job on the message thread, but only while
 * inBlock is clear. The waiting call owns the job through a unique_ptr and returns only once the
 * done flag is set, so the job outlives every use of it.
 */
#include "LoopHandover.h"

#include "PopulatePages.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
constexpr auto kMemorySamples = looper::Engine::kLoopMemorySamples;

// Samples of memory a capture copies per engine and block: 1024 per sample of
// the block, so that a full memory takes as long in audio whatever the block
// size (about 30 ms), and no block, however short (a host block split at its
// events gives many), copies more than its share.
constexpr std::size_t kCapturePiecePerSample = 1024;

// Without a block for this long the host is taken not to be processing, and
// the message thread serves its own request. Far longer than any block.
constexpr auto kQuietBeforeServingHere = std::chrono::milliseconds (500);
} // namespace

struct LoopHandover::CaptureJob
{
    // Full-size images, so that each range's samples sit at their own memory index and capture can
    // read them at data() + range.first.
    std::array<looper::LoopMemory, 2> images { looper::LoopMemory (kMemorySamples), looper::LoopMemory (kMemorySamples) };
    // One bit per memory sample, handed with the image to the engine's MemoryCopy; the extra word
    // covers a memory size that is not a multiple of 64.
    std::array<std::vector<std::uint64_t>, 2> taken { std::vector<std::uint64_t> (kMemorySamples / 64 + 1),
                                                      std::vector<std::uint64_t> (kMemorySamples / 64 + 1) };
    std::array<looper::Engine::MemoryCopy, 2> copies {};
    std::array<looper::EngineHistory, 2> histories {};
    std::array<looper::MemoryRanges, 2> ranges {};
    std::array<EdgeState, 8> edgeStates {};
    std::array<float, 128> noteGates {};
    GridTiming::Anchor gridAnchor;

    // Set by startCapture, so that a message thread taking over a capture the audio thread began
    // does not snapshot the histories again under cursors that have already advanced.
    bool started = false;

    /** Where each engine's copy goes on. */
    struct Cursor
    {
        // Index into the engine's ranges, and the samples of that range already copied; both start
        // at zero.
        std::size_t range = 0, offset = 0;
    };
    std::array<Cursor, 2> cursors {};
};

struct LoopHandover::InstallJob
{
    // Built on the message thread; after serveInstall swaps them, they hold the engines' old
    // memories.
    std::array<looper::LoopMemory, 2> memories { looper::LoopMemory (kMemorySamples), looper::LoopMemory (kMemorySamples) };
    std::array<looper::EngineHistory, 2> histories {};
    // Rebuilt in install on the message thread, so the audio thread only copies them.
    std::array<looper::PeakOverview, 2> peaks;
    std::array<EdgeState, 8> edgeStates {};
    std::array<float, 128> noteGates {};
    GridTiming::Anchor gridAnchor;
};

LoopHandover::LoopHandover (Engines e) : engines (e) {}

LoopHandover::~LoopHandover() = default;

//==============================================================================
bool LoopHandover::beginBlock (int numSamples) noexcept
{
    // Sequentially consistent, with the message thread's busy mark: of a
    // block starting and the message thread going ahead, one sees the other.
    inBlock.store (true);
    if (mainBusy.load())
    {
        // A block that sits out never reaches endBlock, so inBlock is cleared here and the waiting
        // message thread can go ahead on its next check.
        inBlock.store (false);
        return false;
    }

    // Only a sign that blocks are coming, for waitFor's quiet timer, so relaxed ordering does.
    blocks.fetch_add (1, std::memory_order_relaxed);

    // Exchanging the pointer out means exactly one of the two threads can serve a given install.
    if (auto* job = pendingInstall.exchange (nullptr, std::memory_order_acq_rel))
    {
        serveInstall (*job);
        installDone.store (true, std::memory_order_release);
    }

    // A capture already running is finished before a new one is taken; activeCapture is a plain
    // pointer that only the side holding the engines touches.
    if (activeCapture == nullptr)
    {
        activeCapture = pendingCapture.exchange (nullptr, std::memory_order_acq_rel);
        if (activeCapture != nullptr)
            startCapture (*activeCapture);
    }

    // For example, a 512-sample block copies up to 524288 samples per engine; a numSamples of zero
    // or less counts as 1, so every block makes progress.
    const auto piece = kCapturePiecePerSample * static_cast<std::size_t> (std::max (1, numSamples));
    if (activeCapture != nullptr && continueCapture (*activeCapture, piece))
    {
        activeCapture = nullptr;
        captureDone.store (true, std::memory_order_release);
    }
    return true;
}

void LoopHandover::endBlock() noexcept
{
    // A slot never returns to holding nothing, so once set this stays.
    if (! held.load (std::memory_order_relaxed) && engines.left.current().kind != looper::OperationKind::None)
        held.store (true, std::memory_order_release);
    inBlock.store (false);
}

//==============================================================================
template <typename Serve>
void LoopHandover::waitFor (const std::atomic<bool>& done, bool audioMayRun, Serve serve)
{
    auto lastBlocks = blocks.load (std::memory_order_relaxed);
    auto quietSince = std::chrono::steady_clock::now();

    while (! done.load (std::memory_order_acquire))
    {
        // Serve here when no block can come, or when the block count has not moved for 500 ms, for
        // example after the host stops processing.
        if (! audioMayRun || std::chrono::steady_clock::now() - quietSince >= kQuietBeforeServingHere)
        {
            // mainBusy is set before inBlock is read; if a block is running, nothing is served
            // this time, and the loop sleeps and retries.
            mainBusy.store (true);
            if (! inBlock.load())
                serve();
            mainBusy.store (false);
            // Served here, so return without sleeping again.
            if (done.load (std::memory_order_acquire))
                break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (const auto now = blocks.load (std::memory_order_relaxed); now != lastBlocks)
        {
            lastBlocks = now;
            quietSince = std::chrono::steady_clock::now();
        }
    }
}

LoopSection LoopHandover::capture (bool audioMayRun)
{
    auto job = std::make_unique<CaptureJob>();
    // The flag is cleared before the release store publishes the job, so the audio thread never
    // sees the new job together with the old done flag.
    captureDone.store (false, std::memory_order_relaxed);
    pendingCapture.store (job.get(), std::memory_order_release);

    waitFor (captureDone, audioMayRun, [this] {
        // Takes over a capture the audio thread already began, or a pending one; if neither
        // exists, the audio thread has finished it and the loop will see captureDone.
        auto* here = activeCapture != nullptr ? activeCapture : pendingCapture.exchange (nullptr, std::memory_order_acq_rel);
        if (here == nullptr)
            return;
        if (! here->started)
            startCapture (*here);
        // A budget of the whole memory finishes every remaining range in this one call.
        continueCapture (*here, kMemorySamples);
        activeCapture = nullptr;
        captureDone.store (true, std::memory_order_release);
    });

    LoopSection section;
    section.edgeStates = job->edgeStates;
    for (std::size_t n = 0; n < section.noteGates.size(); ++n)
        section.noteGates[n] = job->noteGates[n] >= 1.0f;
    section.gridAnchor = job->gridAnchor;

    for (std::size_t e = 0; e < 2; ++e)
    {
        auto& snapshot = section.engines[e];
        snapshot.history = job->histories[e];
        for (const auto& range : job->ranges[e])
        {
            const auto* first = job->images[e].data() + range.first;
            looper::EngineSnapshot::Run run { range.first, {} };
            run.samples.reserve (range.count);
            populatePages (run.samples.data(), range.count * sizeof (float));
            run.samples.assign (first, first + range.count);
            snapshot.memory.push_back (std::move (run));
        }
    }
    return section;
}

void LoopHandover::startCapture (CaptureJob& job) noexcept
{
    looper::Engine* const pair[] = { &engines.left, &engines.right };
    for (std::size_t e = 0; e < 2; ++e)
    {
        // The ranges come from the snapshotted history, and memoryCopy is handed to the engine
        // only after its copy points at the image and the bitset.
        job.histories[e] = pair[e]->history();
        job.ranges[e] = looper::Engine::rangesReadBy (job.histories[e]);
        job.copies[e] = { job.images[e].data(), job.taken[e].data() };
        pair[e]->memoryCopy = &job.copies[e];
    }
    // The rest of the state is taken at the same block boundary as the histories.
    job.edgeStates = engines.edgeStates;
    job.noteGates = engines.noteGates;
    job.gridAnchor = engines.timing.anchor();
    job.started = true;
}

bool LoopHandover::continueCapture (CaptureJob& job, std::size_t samplesPerEngine) noexcept
{
    looper::Engine* const pair[] = { &engines.left, &engines.right };
    bool finished = true;
    for (std::size_t e = 0; e < 2; ++e)
    {
        auto& cursor = job.cursors[e];
        const auto& ranges = job.ranges[e];
        // For example, a budget of 1000 with ranges of 600 and 800 copies all of the first range
        // and 400 of the second; the next call resumes at offset 400.
        for (auto budget = samplesPerEngine; budget > 0 && cursor.range < ranges.count;)
        {
            const auto& range = ranges.ranges[cursor.range];
            const auto piece = std::min (budget, range.count - cursor.offset);
            pair[e]->copyMemory ({ range.first + cursor.offset, piece });
            budget -= piece;
            cursor.offset += piece;
            if (cursor.offset == range.count)
            {
                ++cursor.range;
                cursor.offset = 0;
            }
        }

        // Each engine stops handing over its writes as soon as its own ranges are done, even while
        // the other engine is still copying.
        if (cursor.range < ranges.count)
            finished = false;
        else
            pair[e]->memoryCopy = nullptr;
    }
    return finished;
}

//==============================================================================
void LoopHandover::install (const LoopSection& section, bool audioMayRun)
{
    auto job = std::make_unique<InstallJob>();
    for (std::size_t e = 0; e < 2; ++e)
    {
        const auto& snapshot = section.engines[e];
        job->histories[e] = snapshot.history;
        for (const auto& run : snapshot.memory)
        {
            // The count is clamped at the memory's end: a run starting 10 samples before the end
            // copies at most 10 samples, and a run starting past the end copies none.
            const auto count = std::min (run.samples.size(), kMemorySamples - std::min (run.first, kMemorySamples));
            std::copy (run.samples.begin(), run.samples.begin() + static_cast<std::ptrdiff_t> (count), job->memories[e].data() + run.first);
        }
        job->peaks[e].rebuild (job->memories[e].data(), kMemorySamples);
    }
    job->edgeStates = section.edgeStates;
    for (std::size_t n = 0; n < job->noteGates.size(); ++n)
        job->noteGates[n] = section.noteGates[n] ? 1.0f : 0.0f;
    job->gridAnchor = section.gridAnchor;

    // Cleared before the release store publishes the job, as in capture.
    installDone.store (false, std::memory_order_relaxed);
    pendingInstall.store (job.get(), std::memory_order_release);

    waitFor (installDone, audioMayRun, [this] {
        // The same exchange as in beginBlock, so the install is served only once.
        if (auto* here = pendingInstall.exchange (nullptr, std::memory_order_acq_rel))
        {
            serveInstall (*here);
            installDone.store (true, std::memory_order_release);
        }
    });

    // The job now holds the engines' old memories, freed here.
}

void LoopHandover::serveInstall (InstallJob& job) noexcept
{
    looper::Engine* const pair[] = { &engines.left, &engines.right };
    for (std::size_t e = 0; e < 2; ++e)
    {
        // Only the storage is exchanged, so the audio thread copies no audio here.
        pair[e]->loopMemory.swap (job.memories[e]);
        pair[e]->peaks.copyFrom (job.peaks[e]);
        pair[e]->restoreHistory (job.histories[e]);
    }
    engines.edgeStates = job.edgeStates;
    engines.noteGates = job.noteGates;
    engines.timing.setAnchor (job.gridAnchor);
    // Recomputed from the new histories, so an empty section sets held back to false.
    held.store (job.histories[0].holdsAnything() || job.histories[1].holdsAnything(), std::memory_order_release);
}
