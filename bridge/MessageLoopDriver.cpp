/*
 * On Linux and BSD, one process-wide Driver is created at the first attach and deleted after the
 * last detach. It keeps the attached host loops in order and picks one owner, which holds a timer
 * and watches JUCE's registered file descriptors. Owner timer ticks drain JUCE's queue in bounded
 * passes, and owner descriptor events run JUCE's callback for that descriptor; neither runs while
 * a dispatch is in progress. When the owner detaches, its registrations are released and the first
 * remaining loop that gets a timer or a descriptor takes over. Elsewhere every entry point does
 * nothing and isServiced reports true.
 */
#include "MessageLoopDriver.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
  #if __has_include(<juce_events/native/juce_EventLoopInternal_linux.h>)
    #include <juce_events/native/juce_EventLoopInternal_linux.h>
  #else
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
  #endif

  #include <algorithm>
  #include <vector>

  // Defined by juce_events but declared only inside it.
  #if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
  #else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
  #endif

namespace
{
using HostLoop = MessageLoopDriver::HostLoop;

// Passing true makes the call return rather than wait when nothing is pending; the tick's loop
// stops at its first false result.
bool dispatchNextPendingMessage()
{
  #if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (true);
  #else
    return juce::dispatchNextMessageOnSystemQueue (true);
  #endif
}

class Driver final : private juce::LinuxEventLoopInternal::Listener
{
public:
    Driver() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }
    ~Driver() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this); }

    void attach (HostLoop& loop)
    {
        // A loop attached twice is listed twice; detach removes every copy at once.
        clients.push_back (&loop);
        // An existing owner keeps its registrations; only a driver without one chooses again.
        if (owner == nullptr)
            chooseOwner();
    }

    void detach (HostLoop& loop)
    {
        clients.erase (std::remove (clients.begin(), clients.end(), &loop), clients.end());

        // Detaching a loop that is not the owner only drops it from the list.
        if (owner == &loop)
        {
            releaseRegistrations();
            chooseOwner();
        }
    }

    bool hasClients() const noexcept { return ! clients.empty(); }
    bool isServiced() const noexcept { return timerRunning || ! registeredFds.empty(); }

    void timerFired (const HostLoop& loop)
    {
        // Ticks from other loops are ignored, and the dispatching flag keeps a call that arrives
        // mid-dispatch from entering JUCE's queue again.
        if (&loop != owner || ! timerRunning || dispatching)
            return;

        dispatching = true;
        for (int pass = 0; pass < maxPassesPerTick && dispatchNextPendingMessage(); ++pass)
        {
        }
        dispatching = false;

        // Picks up descriptor changes that fdCallbacksChanged could only flag because they came
        // from another thread.
        if (fdsChanged)
            syncDescriptors();
    }

    void descriptorReady (const HostLoop& loop, int fd)
    {
        // A descriptor no longer in registeredFds may still report ready once after being
        // unwatched; it is skipped.
        if (&loop != owner || dispatching
            || std::find (registeredFds.begin(), registeredFds.end(), fd) == registeredFds.end())
            return;

        dispatching = true;
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
        dispatching = false;

        if (fdsChanged)
            syncDescriptors();
    }

private:
    // Enough to drain a busy queue, few enough that the host's own loop is never starved.
    static constexpr int maxPassesPerTick = 64;

    void fdCallbacksChanged() override
    {
        fdsChanged = true;

        // Another thread may change JUCE's set; the next tick on this thread catches up.
        if (juce::MessageManager::existsAndIsCurrentThread())
            syncDescriptors();
    }

    // Candidates are tried in attach order. For example, if loop A gives no timer and no
    // descriptors but loop B gives a timer, B becomes owner; if none succeeds, owner stays null.
    void chooseOwner()
    {
        for (auto* candidate : clients)
        {
            owner = candidate;
            timerRunning = owner->startTimer (MessageLoopDriver::timerPeriodMs);
            syncDescriptors();

            if (isServiced())
                return;
        }

        owner = nullptr;
    }

    /** Makes the owner watch exactly JUCE's current descriptors. */
    void syncDescriptors()
    {
        fdsChanged = false;

        // Without descriptor support the timer alone services JUCE, and registeredFds stays empty.
        if (owner == nullptr || ! owner->canWatchDescriptors())
            return;

        const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        const auto isWanted = [&wanted] (int fd) { return std::find (wanted.begin(), wanted.end(), fd) != wanted.end(); };

        // Stale descriptors are unwatched first; then new ones are added. A refused
        // watchDescriptor is not recorded, so the next sync asks again.
        for (auto it = registeredFds.begin(); it != registeredFds.end();)
        {
            if (isWanted (*it))
            {
                ++it;
                continue;
            }

            owner->unwatchDescriptor (*it);
            it = registeredFds.erase (it);
        }

        for (const int fd : wanted)
            if (std::find (registeredFds.begin(), registeredFds.end(), fd) == registeredFds.end() && owner->watchDescriptor (fd))
                registeredFds.push_back (fd);
    }

    void releaseRegistrations()
    {
        if (timerRunning)
            owner->stopTimer();
        timerRunning = false;

        for (const int fd : registeredFds)
            owner->unwatchDescriptor (fd);

        registeredFds.clear();
        owner = nullptr;
    }

    std::vector<HostLoop*> clients;
    HostLoop* owner = nullptr;
    bool timerRunning = false;
    std::vector<int> registeredFds;
    bool fdsChanged = false;
    bool dispatching = false;
};

// Deliberately never destroyed at unload: a host that leaks an instance must not
// make the driver touch JUCE after JUCE has shut down.
Driver* driver = nullptr;
} // namespace

void MessageLoopDriver::attach (HostLoop& loop)
{
    // The first attach creates the driver.
    if (driver == nullptr)
        driver = new Driver();

    driver->attach (loop);
}

void MessageLoopDriver::detach (HostLoop& loop)
{
    if (driver == nullptr)
        return;

    driver->detach (loop);

    // After the last detach the driver is deleted, which deregisters its JUCE listener.
    if (! driver->hasClients())
    {
        delete driver;
        driver = nullptr;
    }
}

bool MessageLoopDriver::isServiced()
{
    return driver != nullptr && driver->isServiced();
}

void MessageLoopDriver::timerFired (HostLoop& loop)
{
    if (driver != nullptr)
        driver->timerFired (loop);
}

void MessageLoopDriver::descriptorReady (HostLoop& loop, int fd)
{
    if (driver != nullptr)
        driver->descriptorReady (loop, fd);
}

#else

// Elsewhere the host's own run loop runs JUCE's messages.
void MessageLoopDriver::attach (HostLoop&) {}
void MessageLoopDriver::detach (HostLoop&) {}
// Reports true so callers treat the host's own run loop as servicing JUCE.
bool MessageLoopDriver::isServiced() { return true; }
void MessageLoopDriver::timerFired (HostLoop&) {}
void MessageLoopDriver::descriptorReady (HostLoop&, int) {}

#endif
