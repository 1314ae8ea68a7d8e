/*
 * Serializes a LoopSection to bytes and parses them back, checking every field. write compresses
 * each engine's memory runs, the second engine on another thread when one can be started. It then
 * lays out a 12-byte header, the sample rate, edge states and note gates as single bytes, and, for
 * each engine, its history followed by its runs. It ends with an optional grid anchor and patches
 * the header's byte count last. read walks the same order and stops with a reason at the first
 * field that is missing or out of range. Writer and Reader store every multi-byte value
 * little-endian, reversing its bytes on big-endian machines.
 */
#include "LoopSection.h"

#include "Engine.h"
#include "LoopAudioCodec.h"
#include "PopulatePages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>
#include <type_traits>

namespace
{
constexpr char kTag[4] = { 'R', 'L', 'P', 'S' };
// Four bytes each of tag, version and byte count; the count covers everything after these 12
// bytes.
constexpr std::size_t kHeaderSize = 12; // tag, version, byte count
// read rejects a larger run count before allocating any samples.
constexpr std::uint32_t kMostRuns = 64;  // merged runs of five slots come to far fewer

class Writer
{
public:
    explicit Writer (std::vector<std::uint8_t>& destination) : bytes (destination) {}

    // For example, a std::uint32_t 1 is always stored as the bytes 01 00 00 00.
    template <typename Value>
    void put (Value value)
    {
        static_assert (std::is_trivially_copyable_v<Value>);
        std::uint8_t raw[sizeof (Value)];
        std::memcpy (raw, &value, sizeof (Value));
        // Stored little-endian whatever the machine.
        if constexpr (sizeof (Value) > 1)
            if (! isLittleEndian())
                std::reverse (std::begin (raw), std::end (raw));
        bytes.insert (bytes.end(), std::begin (raw), std::end (raw));
    }

    // The enum state is widened to int32, so its stored size does not depend on the enum's
    // underlying type.
    void put (const looper::GainRamp& ramp)
    {
        put (ramp.value);
        put (ramp.riseRate);
        put (ramp.fallRate);
        put (static_cast<std::int32_t> (ramp.state));
        put (ramp.target);
    }

    // Reader::get for an Operation must read these fields in exactly this order: kind, start, end,
    // position, the started byte, the seven source and jump fields, then the four ramps.
    void put (const looper::Operation& op)
    {
        put (static_cast<std::int32_t> (op.kind));
        put (op.start);
        put (op.end);
        put (op.position);
        put (static_cast<std::uint8_t> (op.started ? 1 : 0));
        for (const auto field : { op.sourceIndex, op.copyStop, op.sourceStart, op.sourceEnd, op.sourcePosition, op.jumpFrom, op.loopStart })
            put (field);
        for (const auto* ramp : { &op.writeGain, &op.overdubGain, &op.playGain, &op.jumpGain })
            put (*ramp);
    }

    // The first byte in memory of a 16-bit 1 is 1 only on a little-endian machine.
    static bool isLittleEndian()
    {
        const std::uint16_t one = 1;
        std::uint8_t first = 0;
        std::memcpy (&first, &one, 1);
        return first == 1;
    }

private:
    std::vector<std::uint8_t>& bytes;
};

/** Reads fields until the data runs out; from then on every read fails. */
class Reader
{
public:
    Reader (const std::uint8_t* data, std::size_t size) : next (data), left (size) {}

    template <typename Value>
    bool get (Value& value)
    {
        static_assert (std::is_trivially_copyable_v<Value>);
        // fail sets left to zero, so every later get or take fails too, and a chain of && reads
        // stops at the first short one.
        if (left < sizeof (Value))
            return fail();
        std::uint8_t raw[sizeof (Value)];
        std::memcpy (raw, next, sizeof (Value));
        if constexpr (sizeof (Value) > 1)
            if (! Writer::isLittleEndian())
                std::reverse (std::begin (raw), std::end (raw));
        std::memcpy (&value, raw, sizeof (Value));
        next += sizeof (Value);
        left -= sizeof (Value);
        return true;
    }

    bool get (looper::GainRamp& ramp)
    {
        std::int32_t state = 0;
        const bool read = get (ramp.value) && get (ramp.riseRate) && get (ramp.fallRate) && get (state) && get (ramp.target);
        // The cast happens even when a read failed; callers then return false.
        ramp.state = static_cast<looper::GainState> (state);
        return read;
    }

    bool get (looper::Operation& op)
    {
        std::int32_t kind = 0;
        std::uint8_t started = 0;
        // A started byte other than 0 or 1 makes read false, and the short-circuiting && below
        // skips the remaining gets.
        bool read = get (kind) && get (op.start) && get (op.end) && get (op.position) && get (started) && started <= 1;
        op.kind = static_cast<looper::OperationKind> (kind);
        op.started = started == 1;
        for (auto* field : { &op.sourceIndex, &op.copyStop, &op.sourceStart, &op.sourceEnd, &op.sourcePosition, &op.jumpFrom, &op.loopStart })
            read = read && get (*field);
        for (auto* ramp : { &op.writeGain, &op.overdubGain, &op.playGain, &op.jumpGain })
            read = read && get (*ramp);
        return read;
    }

    /** The next count bytes, or null when fewer are left. */
    const std::uint8_t* take (std::size_t count)
    {
        if (left < count)
        {
            fail();
            return nullptr;
        }
        const auto* taken = next;
        next += count;
        left -= count;
        return taken;
    }

    std::size_t remaining() const noexcept { return left; }

private:
    bool fail()
    {
        left = 0;
        return false;
    }

    const std::uint8_t* next;
    std::size_t left;
};

// Reads one engine's history in the order write puts it, then its memory runs.
bool readEngine (Reader& reader, looper::EngineSnapshot& engine, std::string& whyNot)
{
    auto& h = engine.history;
    std::uint8_t historyEmpty = 0;
    bool read = reader.get (h.firstIndex) && reader.get (h.currentIndex) && reader.get (h.lastIndex) && reader.get (historyEmpty)
                && reader.get (h.oldestStart) && reader.get (h.monitorGain);
    h.historyEmpty = historyEmpty != 0;
    for (auto& op : h.operations)
        read = read && reader.get (op);

    // A historyEmpty byte other than 0 or 1 counts as malformed.
    if (! read || historyEmpty > 1)
        return (whyNot = "the loop's history is cut short or malformed"), false;
    if (! h.isPlausible())
        return (whyNot = "the loop's history holds values out of range"), false;

    std::uint32_t runCount = 0;
    if (! reader.get (runCount) || runCount > kMostRuns)
        return (whyNot = "the loop's memory has too many runs"), false;

    // Every run is checked against the memory before its samples are allocated.
    constexpr auto memorySize = looper::Engine::kLoopMemorySamples;
    std::size_t end = 0;
    engine.memory.clear();
    for (std::uint32_t r = 0; r < runCount; ++r)
    {
        std::uint32_t first = 0, count = 0, byteCount = 0;
        if (! reader.get (first) || ! reader.get (count) || ! reader.get (byteCount))
            return (whyNot = "the loop's memory is cut short"), false;
        // Runs must be non-empty, ascending and non-overlapping, and lie inside the memory.
        // Writing count > memorySize - first avoids overflowing first + count. With a previous run
        // ending at 150 (exclusive), a run at 150 is accepted and one at 149 is rejected.
        if (count == 0 || first < end || first >= memorySize || count > memorySize - first)
            return (whyNot = "the loop's memory runs lie outside the memory or out of order"), false;
        end = std::size_t { first } + count;

        // byteCount is checked against the bytes left before anything is decoded.
        const auto* compressed = reader.take (byteCount);
        if (compressed == nullptr)
            return (whyNot = "the loop's memory is cut short"), false;

        looper::EngineSnapshot::Run run;
        run.first = first;
        // The allocation is bounded, since count was checked to be at most the memory size.
        run.samples.resize (count);
        if (! LoopAudioCodec::decompress (compressed, byteCount, run.samples.data(), count))
            return (whyNot = "the loop's audio does not decode"), false;
        engine.memory.push_back (std::move (run));
    }
    return true;
}
} // namespace

std::vector<std::uint8_t> LoopSection::write() const
{
    // The engines' runs are compressed side by side, the second on a thread
    // of its own: that halves what a host waits for on a machine with two cores.
    const auto compressEngine = [this] (std::size_t e) {
        std::vector<std::vector<std::uint8_t>> runs;
        for (const auto& run : engines[e].memory)
            runs.push_back (LoopAudioCodec::compress (run.samples.data(), run.samples.size()));
        return runs;
    };
    std::array<std::vector<std::vector<std::uint8_t>>, 2> compressed;
    std::future<std::vector<std::vector<std::uint8_t>>> second;
    try
    {
        // If no thread can be started, std::async throws std::system_error, and the deferred task
        // then runs on this thread inside second.get().
        second = std::async (std::launch::async, compressEngine, 1);
    }
    catch (const std::system_error&)
    {
        second = std::async (std::launch::deferred, compressEngine, 1);
    }
    compressed[0] = compressEngine (0);
    // Blocks until the second engine's runs are compressed.
    compressed[1] = second.get();

    // The estimate is 4096 bytes for the fixed fields, plus a 12-byte header and the compressed
    // bytes for each run, reserved so the inserts below rarely reallocate.
    std::size_t total = 4096;
    for (const auto& runs : compressed)
        for (const auto& packed : runs)
            total += 12 + packed.size();

    std::vector<std::uint8_t> bytes;
    bytes.reserve (total);
    populatePages (bytes.data(), total);
    bytes.insert (bytes.end(), std::begin (kTag), std::end (kTag));
    Writer writer (bytes);
    writer.put (kVersion);
    // The placeholder keeps the header at 12 bytes until the real count is known.
    writer.put (std::uint32_t { 0 }); // byte count, filled in at the end

    writer.put (sampleRate);
    for (const auto state : edgeStates)
        writer.put (static_cast<std::uint8_t> (state));
    for (const auto gate : noteGates)
        writer.put (static_cast<std::uint8_t> (gate ? 1 : 0));

    for (std::size_t e = 0; e < engines.size(); ++e)
    {
        const auto& engine = engines[e];
        const auto& h = engine.history;
        // The same field order that readEngine reads.
        writer.put (h.firstIndex);
        writer.put (h.currentIndex);
        writer.put (h.lastIndex);
        writer.put (static_cast<std::uint8_t> (h.historyEmpty ? 1 : 0));
        writer.put (h.oldestStart);
        writer.put (h.monitorGain);
        for (const auto& op : h.operations)
            writer.put (op);

        writer.put (static_cast<std::uint32_t> (engine.memory.size()));
        for (std::size_t r = 0; r < engine.memory.size(); ++r)
        {
            const auto& run = engine.memory[r];
            const auto& packed = compressed[e][r];
            // Each run's header is its first index, its sample count and its compressed size,
            // followed by the compressed bytes.
            writer.put (static_cast<std::uint32_t> (run.first));
            writer.put (static_cast<std::uint32_t> (run.samples.size()));
            writer.put (static_cast<std::uint32_t> (packed.size()));
            bytes.insert (bytes.end(), packed.begin(), packed.end());
        }
    }

    // When anchored, the flag byte and the two values make up the 17 bytes that read looks for
    // after the engines.
    if (gridAnchor.anchored)
    {
        writer.put (std::uint8_t { 1 });
        writer.put (gridAnchor.position);
        writer.put (gridAnchor.tempo);
    }

    std::vector<std::uint8_t> count;
    // The count excludes the header and goes through Writer, so it is little-endian; offset 8
    // follows the tag and the version.
    Writer (count).put (static_cast<std::uint32_t> (bytes.size() - kHeaderSize));
    std::copy (count.begin(), count.end(), bytes.begin() + 8);
    return bytes;
}

bool LoopSection::read (const std::uint8_t* data, std::size_t size, LoopSection& section, std::string& whyNot)
{
    // A null pointer, fewer than 12 bytes or a wrong tag are all rejected here.
    if (data == nullptr || size < kHeaderSize || std::memcmp (data, kTag, sizeof (kTag)) != 0)
        return (whyNot = "what follows the document is not a saved loop"), false;

    Reader reader (data + sizeof (kTag), size - sizeof (kTag));
    std::uint32_t version = 0, byteCount = 0;
    // Unchecked because size is at least 12, so both four-byte reads succeed.
    reader.get (version);
    reader.get (byteCount);
    if (version != kVersion)
        return (whyNot = version > kVersion ? "the loop was saved by a newer version" : "the loop's format version is unknown"), false;
    // The count must match the remaining bytes exactly, so both truncation and trailing bytes fail
    // here.
    if (byteCount != reader.remaining())
        return (whyNot = "the loop's length does not match its data"), false;

    // Read as raw bytes first, so the range checks come before any cast to the enum.
    std::array<std::uint8_t, 8> edges {};
    std::array<std::uint8_t, 128> gates {};
    bool read = reader.get (section.sampleRate);
    for (auto& e : edges)
        read = read && reader.get (e);
    for (auto& g : gates)
        read = read && reader.get (g);
    if (! read)
        return (whyNot = "the loop is cut short"), false;
    // The rate must be finite and between 8000 and 768000; a NaN rate fails isfinite.
    if (! std::isfinite (section.sampleRate) || section.sampleRate < 8000.0 || section.sampleRate > 768000.0)
        return (whyNot = "the loop's sample rate is out of range"), false;

    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        if (edges[i] > static_cast<std::uint8_t> (EdgeState::Unknown))
            return (whyNot = "the loop's action states are out of range"), false;
        section.edgeStates[i] = static_cast<EdgeState> (edges[i]);
    }
    for (std::size_t i = 0; i < gates.size(); ++i)
    {
        if (gates[i] > 1)
            return (whyNot = "the loop's note gates are out of range"), false;
        section.noteGates[i] = gates[i] == 1;
    }

    // Stops at the first engine that fails; section may then hold partly read values.
    for (auto& engine : section.engines)
        if (! readEngine (reader, engine, whyNot))
            return false;

    // The grid anchor is there only for a loop recorded on the host's grid.
    section.gridAnchor = {};
    // Exactly 17 bytes left means an anchor; any other non-zero remainder, for example 5 bytes, is
    // rejected below.
    if (reader.remaining() == 17)
    {
        std::uint8_t anchored = 0;
        reader.get (anchored);
        reader.get (section.gridAnchor.position);
        reader.get (section.gridAnchor.tempo);
        const auto& a = section.gridAnchor;
        // The flag must be 1, the position finite and within ±1e9, and the tempo in (0, 999]; a
        // NaN tempo fails the comparison.
        if (anchored != 1 || ! std::isfinite (a.position) || std::abs (a.position) > 1.0e9 || ! (a.tempo > 0.0 && a.tempo <= 999.0))
            return (whyNot = "the loop's place on the host's grid is out of range"), false;
        section.gridAnchor.anchored = true;
    }

    if (reader.remaining() != 0)
        return (whyNot = "the loop has bytes after its end"), false;
    return true;
}
