#pragma once

#include "EdgeState.h"
#include "Engine.h"
#include "GridTiming.h"
#include "LoopSection.h"

#include <array>
#include <atomic>
#include <memory>

/** Hands the loop between the message thread and the audio thread without a
    lock: a capture of both engines as they stood at one block boundary, for
    saving, and the installing of restored engines, for loading.

    The message thread asks and waits. While audio runs, the audio thread
    serves the request at the start of its next block: an install swaps the
    prepared memories in (two pointers each) and copies the small histories;
    a capture copies the histories and then the memory they read, a piece per
    block, while the engines hand over the old value of every sample they
    write that the copy has not taken yet (looper::Engine::MemoryCopy). So
    all the loop's memory is read and written on the audio thread alone.

    When no block comes (the host is not processing), the message thread
    serves the request itself: it marks itself busy and goes ahead only when
    no block is running, and a block that starts meanwhile sees the mark and
    leaves the engines alone for that block.
*/
class LoopHandover
{
public:
    /** The processor's state that a loop carries. */
    struct Engines
    {
        looper::Engine& left;
        looper::Engine& right;
        std::array<EdgeState, 8>& edgeStates;
        std::array<float, 128>& noteGates;
        GridTiming& timing;
    };

    explicit LoopHandover (Engines engines);
    ~LoopHandover();

    /** At the start of a block of numSamples: serves a waiting request, and
        returns false when the message thread holds the engines, which must
        then sit this block out. [audio thread]
    */
    bool beginBlock (int numSamples) noexcept;

    /** At the end of a block that beginBlock let run. [audio thread] */
    void endBlock() noexcept;

    /** The loop as it stands at a block boundary; its sample rate is left
        for the caller. audioMayRun is false when no block can come (before
        activation), and the engines are then read at once. [message thread]
    */
    LoopSection capture (bool audioMayRun);

    /** Replaces the loop with the section's, which has been read and checked
        and is at the engines' sample rate; an empty section (no engine holds
        anything) leaves the engines fresh. [message thread]
    */
    void install (const LoopSection& section, bool audioMayRun);

    /** true once a block has ended with anything in the engines that could
        be heard or brought back. [any thread]
    */
    bool loopHeld() const noexcept { return held.load (std::memory_order_acquire); }

private:
    struct CaptureJob;
    struct InstallJob;

    /** Waits until done is set, serving the request here once no block has
        come for a while (or at once when none can come).
    */
    template <typename Serve>
    void waitFor (const std::atomic<bool>& done, bool audioMayRun, Serve serve);

    void startCapture (CaptureJob& job) noexcept;
    bool continueCapture (CaptureJob& job, std::size_t samplesPerEngine) noexcept;
    void serveInstall (InstallJob& job) noexcept;

    Engines engines;

    std::atomic<bool> inBlock { false };
    std::atomic<bool> mainBusy { false };
    std::atomic<std::uint64_t> blocks { 0 };
    std::atomic<bool> held { false };

    std::atomic<CaptureJob*> pendingCapture { nullptr };
    CaptureJob* activeCapture = nullptr; // the audio thread's, or the message thread's while it is busy
    std::atomic<bool> captureDone { false };

    std::atomic<InstallJob*> pendingInstall { nullptr };
    std::atomic<bool> installDone { false };
};
