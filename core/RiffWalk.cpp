/*
 * Walks the chunk headers of a RIFF, RIFX or RF64 WAVE file from its start, hands the chunks it
 * meets to a visitor and tells how the walk came to an end. Walk reads the first twelve bytes and
 * picks WalkWave or WalkWide, whose loops take one marker and size at a time and pass the body to
 * the reader for that marker. Fields go through a short-lived Call to the one Header, which holds
 * the cache, file position, byte order and step count that the readers share. Where a reader
 * leaves the Header is where the next chunk header is read, so the order of reads and jumps
 * matters. Endless loops, failed reads and a visitor's stop travel as exceptions straight back to
 * Walk.
 */
#include "core/RiffWalk.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Each function below follows the libsndfile 1.2.0 function of the same role step by step,
// keeping its integer widths and its order of reads, because where the walk goes next
// depends on both. What libsndfile only logs or stores is left out.
namespace Riff {

namespace {

// libsndfile's header cache: it starts at 256 bytes and doubles, and a growth past 100 KiB
// is refused, after which every header read returns nothing and the walk ends.
constexpr std::int64_t kFirstHeader = 256;
constexpr std::int64_t kMostHeader = 100 * 1024;
// One step is one field read or one jump. Every step reads from the cache, and the cache
// fills only with bytes read from the file: a walk without jumps back takes under one step
// for each byte it brings in, a chain of chunks that each jump back over part of themselves
// under two, while one going round a loop reads the same cached bytes again without end. So
// a walk may take a few thousand steps plus eight for each byte read from the file (and the
// steps of loops libsndfile bounds by a count); one that takes more goes round a loop (or walks its
// cache over and over, which no real file makes it do), and is found within microseconds in a small
// file.
constexpr std::int64_t kFreeSteps = 4096;
constexpr std::int64_t kStepsPerByteRead = 8;

// Endless comes from Header::Step, ReadError from FileRead and StopWalk from Show. They carry no
// data, since Walk turns the type alone into its result, and the readers in between need no checks
// of their own.
struct Endless {};
struct ReadError {};
struct StopWalk {};

constexpr std::uint32_t RIFF = Marker("RIFF");
constexpr std::uint32_t RIFX = Marker("RIFX");
constexpr std::uint32_t RF64 = Marker("RF64");
constexpr std::uint32_t WAVE = Marker("WAVE");
constexpr std::uint32_t LIST = Marker("LIST");
constexpr std::uint32_t INFO = Marker("INFO");
constexpr std::uint32_t data = Marker("data");

// What passes through libsndfile's varargs as a jump or a byte count: an int.
constexpr std::int64_t AsInt(std::uint64_t value) {
    // Keeps the low 32 bits as a signed number, so 0xFFFFFFFC becomes -4: a large unsigned size,
    // or an unsigned difference that wrapped below zero, turns into a jump back.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool IsPrint(std::uint32_t byte) {
    return byte >= ' ' && byte <= '~';
}

bool AllPrint(std::uint32_t marker) {
    return IsPrint(marker >> 24 & 0xFF) && IsPrint(marker >> 16 & 0xFF) &&
           IsPrint(marker >> 8 & 0xFF) && IsPrint(marker & 0xFF);
}

// psf->header with the virtual file beneath it (WaveFile's callbacks: a seek to before the
// start or one that overflows fails and leaves the position).
class Header {
public:
    // Only references to the two callbacks are kept, so both must outlive the Header.
    Header(const ReadAt& readAt, std::int64_t length, const Visit& visit)
        : FReadAt(readAt), FLength(length), FVisit(visit), FCache(kFirstHeader) {}

    std::int64_t Length() const { return FLength; }
    // The file position just past the last byte fetched, not the place of FIndex. After a Jump(-4)
    // inside the cache, Tell still gives the same number.
    std::int64_t Tell() const { return FPos; }
    bool Big() const { return FBig; }
    void SetBig(bool big) { FBig = big; }
    void SetIndex(std::int64_t index) { FIndex = index; }

    // Open calls this for each field or jump. With 1000 bytes read and nothing allowed on top,
    // 4096 + 8 * 1000 = 12096 steps pass and the next one throws.
    void Step() {
        if (++FSteps > kFreeSteps + FAllowed + kStepsPerByteRead * FBytesRead) {
            throw Endless{};
        }
    }

    // Steps of a loop that libsndfile bounds by a count, not by what it reads.
    void Allow(std::int64_t steps) { FAllowed += steps; }

    // An empty visitor is allowed and lets the walk run on.
    void Show(const Chunk& chunk) const {
        if (FVisit && !FVisit(chunk)) {
            throw StopWalk{};
        }
    }

    // Moves only the file position; the cache and FIndex stay as they are. There is no upper
    // bound, so the position may lie past the end of the file. The callers here ignore a -1 and go
    // on from the old position.
    std::int64_t Seek(std::int64_t offset, int whence) {
        const std::int64_t base = whence == SEEK_CUR ? FPos : whence == SEEK_END ? FLength : 0;
        std::int64_t to = 0;
        if (__builtin_add_overflow(base, offset, &to) || to < 0) {
            return -1;
        }
        FPos = to;
        return to;
    }

    // psf_bump_header_allocation: true when the cache may not grow.
    bool Bump(std::int64_t needed) {
        // Doubling from 256 reaches 65536, and the next step, 131072, is refused. A request larger
        // than FLen gets twice its own size instead: 1000 bytes at FLen 256 give 2000, and 51200
        // bytes just reach the limit of 102400.
        const std::int64_t grown = needed > FLen ? 2 * std::max(needed, kFirstHeader) : 2 * FLen;
        if (grown > kMostHeader) {
            return true;
        }
        FLen = grown;
        Room(FLen);
        return false;
    }

    // header_read
    std::int64_t Read(unsigned char* out, std::int64_t bytes) {
        // Reaching FLen exactly already asks for growth. When that is refused, nothing moves and
        // out is left untouched.
        if (FIndex + bytes >= FLen && Bump(bytes)) {
            return 0;
        }
        if (FIndex + bytes > FEnd) {
            // Asks only for what the cache lacks: with FIndex 8, FEnd 12 and 8 bytes to read, 4
            // come from the file.
            const std::int64_t wanted = bytes - (FEnd - FIndex);
            const std::int64_t count = FileRead(wanted);
            if (count != wanted) {
                // At the end of the file the bytes got are counted but not kept: FIndex, FEnd and
                // out stay as they were, though FPos has moved. Callers pass zeroed buffers, so a
                // marker cut off after 2 bytes returns a count of 2 and the value 0, which ends
                // the chunk loops.
                return count;
            }
            FEnd += count;
        }
        if (out != nullptr) {
            std::memcpy(out, FCache.data() + FIndex, static_cast<std::size_t>(bytes));
        }
        FIndex += bytes;
        return bytes;
    }

    // header_seek (SEEK_CUR)
    void Skip(std::int64_t position) {
        // A refused growth is no failure here, since a long jump is meant to end in a seek. From
        // index 100 at FLen 256, a jump of 1000 grows the cache to 2000 and reads the bytes, while
        // one of 100000 is refused growth and seeks.
        if (FIndex + position >= FLen) {
            Bump(position);
        }
        // A jump to before the start of the cache does nothing.
        if (FIndex + position < 0) {
            return;
        }
        if (FIndex >= FLen) {
            Seek(position, SEEK_CUR);
            return;
        }
        // Jumps back land here as well: they move FIndex alone, so the same bytes are handed out
        // again without touching the file.
        if (FIndex + position <= FEnd) {
            FIndex += position;
            return;
        }
        if (FIndex + position > FLen) {
            // FPos is already past the bytes cached beyond FIndex, so they come off the distance.
            // With FIndex 8 and FEnd 12, a jump of 200000 seeks 199996 further.
            position -= FEnd - FIndex;
            FIndex = FEnd;
            Seek(position, SEEK_CUR);
            return;
        }
        // The bytes jumped over are read into the cache, which also adds to the steps allowed. If
        // the file ends first, the jump stops at the last byte got.
        FEnd += FileRead(position - (FEnd - FIndex));
        FIndex = FEnd;
    }

    // header_seek (SEEK_SET)
    void SkipTo(std::int64_t position) {
        if (FIndex + position >= FLen) {
            Bump(position);
        }
        // A place the cache can't hold drops what is cached and seeks the file itself from its
        // start.
        if (position > FLen) {
            FIndex = FEnd = 0;
            Seek(position, SEEK_SET);
            return;
        }
        if (position > FEnd) {
            FEnd += FileRead(position - FEnd);
        }
        FIndex = position;
    }

    // Open tests this before each field, so that growth is tried while up to 16 bytes are still
    // free.
    bool Full() const { return FIndex + 16 >= FLen; }

private:
    void Room(std::int64_t size) {
        if (size > static_cast<std::int64_t>(FCache.size())) {
            FCache.resize(static_cast<std::size_t>(size));
        }
    }

    // psf_fread into the cache at its end.
    std::int64_t FileRead(std::int64_t count) {
        if (count <= 0) {
            return 0;
        }
        Room(FEnd + count);
        const std::int64_t got =
            FReadAt(FPos, FCache.data() + FEnd, static_cast<std::size_t>(count));
        // Only a negative count is a failure; a short one, down to 0, means the file ended.
        if (got < 0) {
            throw ReadError{};
        }
        FPos += got;
        // Counted even where Read then gives the bytes up, so the step allowance follows what the
        // file really delivered.
        FBytesRead += got;
        return got;
    }

    const ReadAt& FReadAt;
    std::int64_t FLength;
    const Visit& FVisit;
    std::vector<unsigned char> FCache;
    // Bytes 0 to FEnd - 1 of FCache are valid and FIndex is the next one to hand out. FPos is the
    // file position that belongs to FEnd, not to FIndex. FLen is the size the growth rule works
    // with, and Room keeps the vector at least that long.
    std::int64_t FIndex = 0;
    std::int64_t FEnd = 0;
    std::int64_t FLen = kFirstHeader;
    std::int64_t FPos = 0;
    std::int64_t FSteps = 0;
    std::int64_t FBytesRead = 0;
    std::int64_t FAllowed = 0;
    bool FBig = false;
};

// One psf_binheader_readf call: its fields in order, all skipped once the cache may not grow,
// and the count of bytes it returns.
class Call {
public:
    explicit Call(Header& header) : FHeader(header) {}

    std::int64_t Count() const { return FCount; }
    operator std::int64_t() const { return FCount; }

    // The byte order lives in the Header and outlasts this Call. After a cue point or a cart chunk
    // in a RIFX file, the numbers that follow are read low byte first too.
    Call& Little() {
        if (Open()) {
            FHeader.SetBig(false);
        }
        return *this;
    }
    Call& Jump(std::int64_t count) {
        if (Open()) {
            const std::int64_t position = AsInt(static_cast<std::uint64_t>(count));
            FHeader.Skip(position);
            // The full distance is counted, even if the file ended sooner or Skip stayed where it
            // was. A negative one lowers the count, which the readers' byte totals rely on.
            FCount += position;
        }
        return *this;
    }
    Call& JumpTo(std::int64_t position) {
        if (Open()) {
            FHeader.SkipTo(position);
            // The count is set, not added to, so a jump to 0 starts it afresh.
            FCount = position;
        }
        return *this;
    }
    Call& Mark(std::uint32_t& value) {
        if (Open()) {
            std::array<unsigned char, 4> bytes{};
            FCount += FHeader.Read(bytes.data(), 4);
            // Markers are taken low byte first whatever the byte order, so the same constants
            // match in RIFF and RIFX files. The first character ends up in the lowest byte.
            value = static_cast<std::uint32_t>(Le(bytes.data(), 4));
        }
        return *this;
    }
    Call& U8(std::uint32_t& value) { return Number(value, 1); }
    Call& U16(std::uint32_t& value) { return Number(value, 2); }
    Call& U32(std::uint32_t& value) { return Number(value, 4); }
    Call& U64(std::uint64_t& value) {
        if (Open()) {
            std::array<unsigned char, 8> bytes{};
            FCount += FHeader.Read(bytes.data(), 8);
            value = FHeader.Big() ? Be(bytes.data(), 8) : Le(bytes.data(), 8);
        }
        return *this;
    }
    // Raw bytes into a buffer cleared first, as "b" does.
    Call& Bytes(std::string& buffer, std::int64_t count) {
        if (Open()) {
            // The buffer is sized before anything is read, so callers must bound count first. The
            // largest they let through is the tail of a cart chunk, 18431 - 2048 = 16383 bytes.
            const std::int64_t size = AsInt(static_cast<std::uint64_t>(count));
            buffer.assign(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
            if (size > 0) {
                FCount += FHeader.Read(reinterpret_cast<unsigned char*>(buffer.data()), size);
            }
        }
        return *this;
    }
    Call& Bytes(std::int64_t count) {
        std::string ignored;
        return Bytes(ignored, count);
    }

private:
    // The step is counted before the broken state is looked at, so a loop whose fields are all
    // skipped still runs into the limit. Once broken, the rest of this Call does nothing.
    bool Open() {
        FHeader.Step();
        if (FBroken || (FHeader.Full() && FHeader.Bump(16))) {
            FBroken = true;
            return false;
        }
        return true;
    }

    // A read cut short by the end of the file gives 0, while a skipped field leaves value alone.
    // Callers therefore set their variables to 0 beforehand if they test them.
    Call& Number(std::uint32_t& value, int width) {
        if (Open()) {
            std::array<unsigned char, 4> bytes{};
            const std::int64_t got = FHeader.Read(bytes.data(), width);
            FCount += got;
            value = FHeader.Big() && width > 1
                        ? static_cast<std::uint32_t>(Be(bytes.data(), width))
                        : static_cast<std::uint32_t>(Le(bytes.data(), width));
        }
        return *this;
    }

    static std::uint64_t Le(const unsigned char* bytes, int width) {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value = value << 8 | bytes[i];
        }
        return value;
    }
    static std::uint64_t Be(const unsigned char* bytes, int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = value << 8 | bytes[i];
        }
        return value;
    }

    Header& FHeader;
    std::int64_t FCount = 0;
    bool FBroken = false;
};

// Starts a Call with a count of 0 and no memory of an earlier refusal; Open tests the cache again.
Call Read(Header& header) {
    return Call(header);
}

// What the fmt reader needs to keep for the chunks after it.
struct Format {
    // Set by ReadFmt and used by ReadPeak to tell what size a PEAK chunk must have.
    int Channels = 0;
};

// Both loops return at once on Refused, so a reader that refuses may leave the Header anywhere.
enum class Went { On, Refused };

constexpr std::uint32_t kPcm = 0x0001;
constexpr std::uint32_t kMsAdpcm = 0x0002;
constexpr std::uint32_t kFloat = 0x0003;
constexpr std::uint32_t kAlaw = 0x0006;
constexpr std::uint32_t kMulaw = 0x0007;
constexpr std::uint32_t kImaAdpcm = 0x0011;
constexpr std::uint32_t kGsm610 = 0x0031;
constexpr std::uint32_t kNmsVbxAdpcm = 0x0038;
constexpr std::uint32_t kG721Adpcm = 0x0040;
constexpr std::uint32_t kMpegLayer3 = 0x0055;
constexpr std::uint32_t kExtensible = 0xFFFE;

// The sub-formats wavlike.c knows, as their 16 bytes are compared.
bool KnownSubformat(std::uint32_t field1, std::uint32_t field2, std::uint32_t field3,
                    const std::array<std::uint32_t, 8>& field4) {
    static constexpr std::array<std::uint32_t, 8> kMs{0x80, 0x00, 0x00, 0xaa,
                                                      0x00, 0x38, 0x9b, 0x71};
    static constexpr std::array<std::uint32_t, 8> kAmbisonic{0x86, 0x44, 0xc8, 0xc1,
                                                             0xca, 0x00, 0x00, 0x00};
    // The first tail goes with five format numbers, the second only with 1 and 3. A match in the
    // tail alone is not enough.
    if (field2 == 0x0000 && field3 == 0x0010 && field4 == kMs) {
        return field1 == 1 || field1 == 2 || field1 == 3 || field1 == 6 || field1 == 7;
    }
    return field2 == 0x0721 && field3 == 0x11d3 && field4 == kAmbisonic &&
           (field1 == 1 || field1 == 3);
}

// wavlike_read_fmt_chunk
Went ReadFmt(Header& h, std::uint32_t chunkSize, Format& format) {
    const std::int64_t fmtSize = AsInt(chunkSize);
    format = Format{};
    // Sizes from 0x80000000 up have turned negative in AsInt and are refused here as well.
    if (fmtSize < 16) {
        return Went::Refused;
    }
    std::uint32_t tag = 0, channels = 0, rate = 0, perSecond = 0, blockAlign = 0, bits = 0;
    // These six fields take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the least size let through above.
    std::int64_t bytesRead =
        Read(h).U16(tag).U16(channels).U32(rate).U32(perSecond).U16(blockAlign).U16(bits);
    format.Channels = static_cast<int>(channels);
    std::uint32_t extra = 0, perBlock = 0, coefficients = 0;
    switch (tag) {
        case kPcm:
        case kFloat:
            break;
        case kAlaw:
        case kMulaw:
            if (fmtSize >= 18) {
                bytesRead += Read(h).U16(extra);
            }
            break;
        case kImaAdpcm:
            if (bits != 4 || channels < 1 || channels > 2) {
                return Went::Refused;
            }
            bytesRead += Read(h).U16(extra).U16(perBlock);
            if (static_cast<std::uint16_t>(perBlock) < 1) {
                return Went::Refused;
            }
            break;
        case kMsAdpcm:
            if (bits != 4 || channels < 1 || channels > 2) {
                return Went::Refused;
            }
            bytesRead += Read(h).U16(extra).U16(perBlock).U16(coefficients);
            if (perBlock < 1) {
                return Went::Refused;
            }
            // Caps the pairs at 7 whatever the file claims. A full set brings the count to 16 + 6
            // + 7 * 4 = 50 bytes; any further pairs are left to the closing jump.
            coefficients = std::min<std::uint32_t>(coefficients, 7);
            for (std::uint32_t k = 0; k < coefficients; ++k) {
                std::uint32_t first = 0, second = 0;
                bytesRead += Read(h).U16(first).U16(second);
            }
            break;
        case kGsm610:
            if (channels != 1 || blockAlign != 65) {
                return Went::Refused;
            }
            bytesRead += Read(h).U16(extra).U16(perBlock);
            if (perBlock != 320) {
                return Went::Refused;
            }
            break;
        case kMpegLayer3: {
            std::uint32_t id = 0, flags = 0, blockSize = 0;
            bytesRead += Read(h).U16(extra).U32(id).U16(flags).U16(blockSize).U16(perBlock);
            break;
        }
        case kExtensible: {
            std::uint32_t validBits = 0, mask = 0, field1 = 0, field2 = 0, field3 = 0;
            // The extensible form reads 16 + 8 + 8 + 8 = 40 bytes in all, so a chunk that claims
            // less is refused at the end even when its sub-format is known.
            bytesRead += Read(h).U16(extra).U16(validBits).U32(mask);
            bytesRead += Read(h).U32(field1).U16(field2).U16(field3);
            std::array<std::uint32_t, 8> field4{};
            for (std::uint32_t& byte : field4) {
                bytesRead += Read(h).U8(byte);
            }
            if (!KnownSubformat(field1, field2, field3, field4)) {
                return Went::Refused;
            }
            break;
        }
        case kG721Adpcm:
            if (fmtSize >= 20) {
                bytesRead += Read(h).U16(extra).U16(perBlock);
            } else if (fmtSize == 18) {
                bytesRead += Read(h).U16(extra);
            }
            break;
        case kNmsVbxAdpcm:
            // The block size must follow from the bits: 2 bits need 42 bytes, 4 bits need 82.
            if (channels != 1 || bits < 2 || bits * 20 + 2 != blockAlign) {
                return Went::Refused;
            }
            if (fmtSize >= 18) {
                bytesRead += Read(h).U16(extra);
            }
            break;
        default:
            return Went::Refused;
    }
    // bytesread is an int there.
    bytesRead = AsInt(static_cast<std::uint64_t>(bytesRead));
    // The fields of a format may need more than the chunk has: kImaAdpcm in a chunk of 16 bytes
    // has read 20 by now. Refusing it keeps the jump below from going backwards.
    if (bytesRead > fmtSize) {
        return Went::Refused;
    }
    Read(h).Jump(fmtSize - bytesRead);
    return Went::On;
}

// wavlike_read_peak_chunk
Went ReadPeak(Header& h, std::uint32_t chunkSize, const Format& format) {
    // Two words and then two for each channel: stereo needs 8 + 2 * 8 = 24 bytes. Any other size
    // refuses the file, so the chunk must match the fmt chunk read before it.
    const std::uint64_t expected =
        8 + static_cast<std::uint64_t>(static_cast<std::int64_t>(format.Channels)) * 8;
    if (chunkSize != expected) {
        Read(h).Jump(chunkSize);
        return Went::Refused;
    }
    std::uint32_t version = 0, stamp = 0;
    Read(h).U32(version).U32(stamp);
    // One value for each channel, read or not: the loop does not stop at the file's end.
    h.Allow(2 * static_cast<std::int64_t>(format.Channels));
    for (int k = 0; k < format.Channels; ++k) {
        std::uint32_t value = 0, position = 0;
        Read(h).U32(value).U32(position);
    }
    return Went::On;
}

// The cue chunk, read inline in wav_read_header.
void ReadCue(Header& h, std::uint32_t chunkSize) {
    std::uint32_t count = 0;
    // The total is unsigned and may pass chunkSize, because count alone decides how many points
    // are read.
    std::uint32_t bytesRead = static_cast<std::uint32_t>(Read(h).U32(count).Count());
    // Too many points are not read at all; the rest of the chunk is jumped over instead.
    if (count > 2500) {
        Read(h).Jump(chunkSize - bytesRead);
        return;
    }
    while (count != 0) {
        std::uint32_t id = 0, position = 0, chunkId = 0, start = 0, block = 0, offset = 0;
        const auto thisRead = static_cast<std::uint32_t>(Read(h)
                                                             .Little()
                                                             .U32(id)
                                                             .U32(position)
                                                             .Mark(chunkId)
                                                             .U32(start)
                                                             .U32(block)
                                                             .U32(offset)
                                                             .Count());
        // Nothing read means the file has ended or the cache is full, so the remaining points are
        // given up.
        if (thisRead == 0) {
            break;
        }
        bytesRead += thisRead;
        --count;
    }
    // A chunk of 52 bytes with 2 points comes out even at 4 + 2 * 24. With 28 bytes but a count of
    // 2, the difference wraps and Jump takes it as -24, so the walk goes back over the second
    // point.
    if (bytesRead != chunkSize) {
        Read(h).Jump(chunkSize - bytesRead);
    }
}

// wav_read_smpl_chunk
void ReadSmpl(Header& h, std::uint32_t chunkLength) {
    // From here on the length includes the pad byte of an odd chunk.
    chunkLength += chunkLength & 1;
    std::uint32_t bytesRead = 0;
    std::uint32_t word = 0, loops = 0, samplerData = 0;
    for (int field = 0; field < 7; ++field) {
        bytesRead += static_cast<std::uint32_t>(Read(h).U32(word).Count());
    }
    bytesRead += static_cast<std::uint32_t>(Read(h).U32(loops).Count());
    // Eight words, 32 bytes, have been read by now. A chunk that ends here has no ninth word to
    // read.
    if (loops == 0 && chunkLength == bytesRead) {
        return;
    }
    bytesRead += static_cast<std::uint32_t>(Read(h).U32(samplerData).Count());
    // Each loop entry takes 24 bytes, one word and then five. A chunk of 60 bytes holds the 36
    // read so far and one entry.
    while (loops > 0 && chunkLength - bytesRead >= 24) {
        const auto thisRead = static_cast<std::uint32_t>(Read(h).U32(word).Count());
        if (thisRead == 0) {
            break;
        }
        bytesRead += thisRead;
        for (int field = 0; field < 5; ++field) {
            bytesRead += static_cast<std::uint32_t>(Read(h).U32(word).Count());
        }
    }
    if (chunkLength - bytesRead == 0) {
        return;
    }
    samplerData = chunkLength - bytesRead;
    // What is left is read a byte at a time. If more was read than the chunk holds, the difference
    // is negative as an int and the loop doesn't run, so this reader never jumps back.
    for (std::int64_t k = 0; k < AsInt(samplerData); ++k) {
        std::uint32_t byte = 0;
        const auto thisRead = static_cast<std::uint32_t>(Read(h).U8(byte).Count());
        if (thisRead == 0) {
            break;
        }
        bytesRead += thisRead;
    }
}

// wav_read_acid_chunk
void ReadAcid(Header& h, std::uint32_t chunkLength) {
    chunkLength += chunkLength & 1;
    std::uint32_t bytesRead = 0, word = 0, half = 0;
    // The two calls read 12 bytes each. A chunk of 24 bytes then needs no jump, while one of 20
    // gives a jump of -4.
    bytesRead += static_cast<std::uint32_t>(Read(h).U32(word).U16(half).U16(half).U32(word));
    bytesRead += static_cast<std::uint32_t>(Read(h).U32(word).U16(half).U16(half).U32(word));
    Read(h).Jump(chunkLength - bytesRead);
}

// wavlike_read_bext_chunk
void ReadBext(Header& h, std::uint32_t chunkSize) {
    // The fixed part: 338 bytes of text, 10 of numbers, 64 more of text, 4 and 6 of numbers and
    // 180 jumped over make 602. The upper limit also bounds the buffer for the text that follows.
    constexpr std::uint32_t kLeast = 602;
    constexpr std::uint32_t kMost = 10 * 1024;
    if (chunkSize < kLeast || chunkSize > kMost) {
        Read(h).Jump(chunkSize);
        return;
    }
    std::uint32_t bytes = 0, word = 0;
    for (const int field : {256, 32, 32, 10, 8}) {
        bytes += static_cast<std::uint32_t>(Read(h).Bytes(field).Count());
    }
    bytes += static_cast<std::uint32_t>(Read(h).U32(word).U32(word).U16(word).Count());
    bytes += static_cast<std::uint32_t>(Read(h).Bytes(64).Count());
    bytes += static_cast<std::uint32_t>(Read(h).U16(word).U16(word).Count());
    bytes += static_cast<std::uint32_t>(Read(h).U16(word).U16(word).U16(word).Count());
    bytes += static_cast<std::uint32_t>(Read(h).Jump(180).Count());
    if (chunkSize > kLeast) {
        bytes += static_cast<std::uint32_t>(Read(h).Bytes(chunkSize - kLeast).Count());
    }
    // Only reached with bytes missing when a read came up short or was skipped, as the fields
    // otherwise add up to chunkSize.
    if (bytes < chunkSize) {
        Read(h).Jump(chunkSize - bytes);
    }
}

// wavlike_read_cart_chunk: it reads no further than its fields, whatever the chunk's size.
void ReadCart(Header& h, std::uint32_t chunkSize) {
    // The fields below add up to just this: 680 bytes of text, a word of 4, eight timers of 8,
    // then 276 and 1024 make 2048.
    constexpr std::uint32_t kLeast = 2048;
    constexpr std::uint32_t kMostBuffered = 18432;
    if (chunkSize < kLeast || chunkSize >= kMostBuffered) {
        Read(h).Jump(chunkSize);
        return;
    }
    std::uint32_t word = 0;
    for (const int field : {4, 64, 64, 64, 64, 64, 64, 64, 10, 8, 10, 8, 64, 64, 64}) {
        Read(h).Bytes(field);
    }
    Read(h).Little().U32(word);
    for (int timer = 0; timer < 8; ++timer) {
        Read(h).Bytes(4).U32(word);
    }
    Read(h).Bytes(276);
    Read(h).Bytes(1024);
    if (chunkSize > kLeast) {
        Read(h).Bytes(chunkSize - kLeast);
    }
}

// exif_subchunk_parse
std::uint32_t ReadExif(Header& h, std::uint32_t length) {
    // Returns the bytes it accounts for, which ReadList adds to its own total. A marker not named
    // below costs only its 4 bytes, so the search goes on with the next 4.
    std::uint32_t bytesRead = 0;
    while (bytesRead < length) {
        std::uint32_t marker = 0;
        const auto thisRead = static_cast<std::uint32_t>(Read(h).Mark(marker).Count());
        if (thisRead == 0) {
            break;
        }
        bytesRead += thisRead;
        std::uint32_t word = 0;
        if (marker == Marker("ever")) {
            bytesRead += static_cast<std::uint32_t>(Read(h).Jump(4).U32(word).Count());
        } else if (marker == Marker("olym")) {
            bytesRead += static_cast<std::uint32_t>(Read(h).U32(word).Count());
            if (word > length || bytesRead + word > length) {
                // A size that doesn't fit is not jumped over: the next marker is read right after
                // it.
                continue;
            }
            word += word & 1;
            bytesRead += static_cast<std::uint32_t>(Read(h).Jump(word).Count());
        } else if (marker == Marker("emnt") || marker == Marker("emdl") ||
                   marker == Marker("ecor") || marker == Marker("etim") ||
                   marker == Marker("erel") || marker == Marker("eucm")) {
            bytesRead += static_cast<std::uint32_t>(Read(h).U32(word).Count());
            bytesRead += 4;
            word += word & 1;
            if (word >= 4096) {
                return bytesRead;
            }
            // exif_fill_and_sink with a 4096-byte buffer: the text, never more than 4095.
            std::string text;
            const std::uint32_t wanted = std::min<std::uint32_t>(word, 4095);
            const auto got = static_cast<std::uint32_t>(Read(h).Bytes(text, wanted).Count());
            bytesRead += got;
            if (got == wanted && word > wanted) {
                bytesRead += static_cast<std::uint32_t>(Read(h).Jump(word - wanted).Count());
            }
            // True when the text fills its field with no zero byte before the end, as 10
            // characters in a size of 10 do. Two more bytes are then passed over.
            if (marker == Marker("emdl") && word == std::strlen(text.c_str())) {
                bytesRead += static_cast<std::uint32_t>(Read(h).Jump(2).Count());
            }
            if (word > length) {
                return bytesRead;
            }
        }
    }
    return bytesRead;
}

bool IsInfoText(std::uint32_t marker) {
    static constexpr std::array kMarkers{
        Marker("ISFT"), Marker("ICOP"), Marker("IARL"), Marker("IART"), Marker("ICMT"),
        Marker("ICRD"), Marker("IENG"), Marker("IGNR"), Marker("INAM"), Marker("IPRD"),
        Marker("ISBJ"), Marker("ISRC"), Marker("IAUT"), Marker("ITRK")};
    return std::find(kMarkers.begin(), kMarkers.end(), marker) != kMarkers.end();
}

// wavlike_subchunk_parse: the sub-chunks of a LIST or INFO chunk.
void ReadList(Header& h, std::uint32_t chunk, std::uint32_t chunkLength) {
    constexpr std::uint32_t kBuffer = 2048;
    const std::int64_t current = h.Tell();
    if (chunkLength <= 8) {
        std::uint32_t marker = chunk;
        // Makes the marker and the jump add up to the chunk's size: 8 jumps 4 on, while 0 jumps
        // back over the 4 bytes just read.
        Read(h).Mark(marker).Jump(chunkLength - 4);
        return;
    }
    // A list that claims to run past the file is cut to it: at 900 in a file of 1000 bytes, 500
    // becomes 100. The sub-chunk sizes are then checked against the shorter length.
    if (current + chunkLength > h.Length()) {
        chunkLength = static_cast<std::uint32_t>(h.Length() - current);
    }
    std::uint32_t bytesRead = 0;
    std::uint32_t marker = chunk;
    std::string text;
    while (bytesRead < chunkLength) {
        const auto thisRead = static_cast<std::uint32_t>(Read(h).Mark(marker).Count());
        if (thisRead == 0) {
            break;
        }
        bytesRead += thisRead;
        // These two name the kind of list and have no size field, so the next marker follows
        // directly.
        if (marker == Marker("adtl") || marker == INFO) {
            h.Show({marker, 0, chunk, {}});
            continue;
        }
        if (marker == Marker("exif")) {
            h.Show({marker, 0, chunk, {}});
            if (chunkLength > bytesRead) {
                bytesRead += ReadExif(h, chunkLength - bytesRead);
            }
            continue;
        }
        if (marker == data) {
            // A data marker inside the list means its size was too large. Stepping back 4 bytes
            // lets the main loop read the data chunk's header as usual.
            Read(h).Jump(-4);
            return;
        }
        if (marker == 0) {
            break;
        }
        std::uint32_t size = 0;
        if (IsInfoText(marker)) {
            bytesRead += static_cast<std::uint32_t>(Read(h).U32(size).Count());
            size += size & 1;
            // Breaking off here still leads to the closing jump, so the walk goes on after the
            // list. The check against kBuffer keeps the text below 2048 bytes.
            if (size >= kBuffer || bytesRead + size > chunkLength) {
                break;
            }
            bytesRead += static_cast<std::uint32_t>(Read(h).Bytes(text, size).Count());
            // Shown only once the text has been read; the pad byte of an odd size is part of it.
            h.Show({marker, size, chunk, text});
        } else if (marker == Marker("labl")) {
            std::uint32_t markId = 0;
            bytesRead += static_cast<std::uint32_t>(Read(h).U32(size).U32(markId).Count());
            // The size covers the 4-byte id just read. A size of 5 leaves 1 and reads 2 with the
            // pad; 4 leaves 0 and is turned down. Below 4 the subtraction wraps: 3 comes back to 0
            // through the padding, and 0 to 2 stay far above kBuffer.
            size -= 4;
            size += size & 1;
            if (size < 1 || size >= kBuffer || bytesRead + size > chunkLength) {
                break;
            }
            bytesRead += static_cast<std::uint32_t>(Read(h).Bytes(text, size).Count());
            h.Show({marker, size, chunk, text});
        } else if (marker == Marker("DISP") || marker == Marker("ltxt") ||
                   marker == Marker("note")) {
            // The body isn't read, and the sub-chunks after it are passed over with the rest of
            // the list.
            bytesRead += static_cast<std::uint32_t>(Read(h).U32(size).Count());
            h.Show({marker, size, chunk, {}});
            break;
        } else {
            bytesRead += static_cast<std::uint32_t>(Read(h).U32(size).Count());
            size += size & 1;
            // Shown before its size is checked, so the visitor also gets a sub-chunk that runs
            // past the list.
            h.Show({marker, size, chunk, {}});
            // The sum is 32 bits wide and can wrap. With 12 bytes read and a size of 0xFFFFFFF8 it
            // comes to 4 and passes; the jump is then -8, the total falls back to 4 and the same
            // sub-chunk is read again until Step throws.
            if (bytesRead + size > chunkLength) {
                break;
            }
            bytesRead += static_cast<std::uint32_t>(Read(h).Jump(size).Count());
        }
    }
    // Only ever jumps forward: if more was read than the list holds, the walk goes on from where
    // it stands.
    if (chunkLength > bytesRead) {
        Read(h).Jump(chunkLength - bytesRead);
    }
}

// These are jumped over whatever their size, as they are tested before the size limit of
// 0xffff0000 that ends the walk for other markers.
bool SkippedUnread(std::uint32_t marker) {
    static constexpr std::array kMarkers{
        Marker("iXML"), Marker("strc"), Marker("afsp"), Marker("clm "), Marker("elmo"),
        Marker("levl"), Marker("plst"), Marker("minf"), Marker("elm1"), Marker("regn"),
        Marker("ovwf"), Marker("inst"), Marker("AFAn"), Marker("umid"), Marker("SyLp"),
        Marker("Cr8r"), Marker("JUNK"), Marker("_PMX"), Marker("DISP"), Marker("MEXT"),
        Marker("FLLR")};
    return std::find(kMarkers.begin(), kMarkers.end(), marker) != kMarkers.end();
}

// wav_read_header's loop, for RIFF and RIFX.
void WalkWave(Header& h) {
    // Bits gathered in stage, which tell what has been seen. A fmt or fact chunk needs the first
    // two, PEAK and data need the fmt bit as well, and a missing one ends the walk.
    enum : unsigned { HaveRiff = 1, HaveWave = 2, HaveFmt = 4, HaveData = 16 };
    const std::int64_t length = h.Length();
    std::uint32_t marker = 0;
    // Steps back over the marker so that the loop meets RIFF or RIFX again as its first chunk. The
    // marker is needed beforehand to set the byte order for the sizes.
    Read(h).JumpTo(0).Mark(marker).Jump(-4);
    h.SetIndex(0);
    h.SetBig(marker != RIFF);

    Format format;
    unsigned stage = 0;
    std::uint32_t chunkSize = 0;
    std::uint32_t riffSize = 0;
    bool done = false;
    while (!done) {
        // The pad byte belongs to the chunk before, so its size must be looked at before it is
        // cleared. Clearing both values makes a read that fails leave marker at 0 and end the
        // loop.
        const std::uint32_t jump = chunkSize & 1;
        marker = chunkSize = 0;
        Read(h).Jump(jump).Mark(marker).U32(chunkSize);
        if (marker == 0) {
            break;
        }
        h.Show({marker, chunkSize, 0, {}});
        if (marker == RIFF || marker == RIFX) {
            // The outer header counts only as the very first chunk; a later one ends the walk.
            if (stage != 0) {
                return;
            }
            stage |= HaveRiff;
            riffSize = chunkSize;
            if (length < std::int64_t{static_cast<std::uint32_t>(riffSize + 8)}) {
                // Cuts the size to the file: a claim of 2000 in a file of 1000 bytes becomes 992.
                // The data chunk looks at it again.
                riffSize = static_cast<std::uint32_t>(length - 8);
            }
            Read(h).Mark(marker);
            if (marker != WAVE) {
                return;
            }
            stage |= HaveWave;
            // The outer size spans the whole file. Left in place, it could trip the test against
            // length below or add a pad byte.
            chunkSize = 0;
        } else if (marker == Marker("fmt ")) {
            if ((stage & (HaveRiff | HaveWave)) != (HaveRiff | HaveWave)) {
                return;
            }
            // Only the first fmt chunk is read. A later one is neither read nor jumped over, so
            // the walk goes on inside its body.
            if ((stage & HaveFmt) == 0) {
                stage |= HaveFmt;
                if (ReadFmt(h, chunkSize, format) == Went::Refused) {
                    return;
                }
            }
        } else if (marker == data) {
            if ((stage & (HaveRiff | HaveWave | HaveFmt)) != (HaveRiff | HaveWave | HaveFmt)) {
                return;
            }
            stage |= HaveData;
            std::int64_t dataLength = chunkSize;
            const std::int64_t dataOffset = h.Tell();
            if (dataOffset > 0) {
                // A data size of 0 under an outer size of 8, in a file of more than 44 bytes, is
                // taken to mean that the data runs to the end of the file.
                if (chunkSize == 0 && riffSize == 8 && length > 44) {
                    dataLength = length - dataOffset;
                }
                if (dataLength > length - dataOffset) {
                    dataLength = length - dataOffset;
                }
                dataLength += chunkSize & 1;
                // The pad byte is already part of dataLength, so the next pass must not add
                // another. The data's size also no longer counts in the test against length.
                chunkSize = 0;
            }
            if (dataOffset >= 0) {
                // Seeks with 64 bits, because Jump would turn a length of 3000000000 into
                // -1294967296.
                h.Seek(dataLength, SEEK_CUR);
            }
        } else if (marker == Marker("fact")) {
            if ((stage & (HaveRiff | HaveWave)) != (HaveRiff | HaveWave)) {
                return;
            }
            std::uint32_t frames = 0;
            Read(h).U32(frames);
            if (chunkSize > 4) {
                Read(h).Jump(chunkSize - 4);
            }
        } else if (marker == Marker("PEAK")) {
            // Needs the fmt chunk first, because the channel count comes from there.
            if ((stage & (HaveRiff | HaveWave | HaveFmt)) != (HaveRiff | HaveWave | HaveFmt)) {
                return;
            }
            if (ReadPeak(h, chunkSize, format) == Went::Refused) {
                return;
            }
        } else if (marker == Marker("cue ")) {
            ReadCue(h, chunkSize);
        } else if (marker == Marker("smpl")) {
            ReadSmpl(h, chunkSize);
        } else if (marker == Marker("acid")) {
            ReadAcid(h, chunkSize);
        } else if (marker == INFO || marker == LIST) {
            ReadList(h, marker, chunkSize);
        } else if (marker == Marker("bext")) {
            ReadBext(h, chunkSize);
        } else if (marker == Marker("PAD ")) {
            Read(h).Jump(chunkSize);
        } else if (marker == Marker("cart")) {
            ReadCart(h, chunkSize);
        } else if (SkippedUnread(marker)) {
            Read(h).Jump(chunkSize);
        } else if (chunkSize >= 0xffff0000) {
            done = true;
        } else if ((marker & 0x00FFFFFF) == (Marker("TAG ") & 0x00FFFFFF) &&
                   h.Tell() - 8 + 128 == length) {
            // An ID3v1 tag: the last 128 bytes of the file, starting with TAG. The fourth byte is
            // already part of the title, hence the mask. In a file of 1128 bytes it starts at
            // 1000, Tell gives 1008, and 1008 - 8 + 128 fits.
            chunkSize = 128;
            done = true;
        } else if (AllPrint(marker)) {
            Read(h).Jump(chunkSize);
        } else if ((h.Tell() & 3) != 0) {
            // Looks for a header 5 bytes on from the last one, as 8 were read and 3 are given
            // back. With even sizes Tell goes from 1010 to 1015 and 1020, where it is a multiple
            // of 4 and the search gives up.
            Read(h).Jump(-3);
        } else {
            done = true;
        }
        // Such a chunk can't fit in the file. This also ends the walk after a size so large that
        // Jump took it as a step back, unless the file is larger still.
        if (chunkSize >= length) {
            break;
        }
        // With 4 bytes or fewer left there is no room for another marker and size.
        if (h.Tell() >= length - 4) {
            break;
        }
    }
}

// rf64_read_header's loop.
void WalkWide(Header& h) {
    enum : unsigned { HaveDs64 = 1, HaveFmt = 2 };
    const std::int64_t length = h.Length();
    std::uint32_t marker = 0, size = 0, wave = 0;
    // The outer header is read here and not in the loop, so the visitor isn't shown it. The second
    // field is only read to get past it.
    Read(h).JumpTo(0).Mark(marker).Mark(size).Mark(wave);
    if (marker != RF64 || wave != WAVE) {
        return;
    }
    Format format;
    unsigned stage = 0;
    std::uint64_t riffSize = 0, dataSize = 0;
    std::int64_t dataLength = 0;
    bool done = false;
    while (!done) {
        std::uint32_t chunkSize = 0;
        marker = 0;
        // Unlike WalkWave, this loop adds no jump for an odd size.
        Read(h).Little().Mark(marker).U32(chunkSize);
        if (marker == 0) {
            break;
        }
        h.Show({marker, chunkSize, 0, {}});
        if (marker == Marker("ds64")) {
            if ((stage & HaveDs64) == 0) {
                std::uint64_t frames = 0;
                std::uint32_t table = 0;
                // Three 64-bit numbers and the table word make 28 bytes. The table word is then
                // itself used as the number of bytes to jump.
                auto bytesRead =
                    static_cast<std::uint32_t>(Read(h).U64(riffSize).U64(dataSize).U64(frames));
                bytesRead += static_cast<std::uint32_t>(Read(h).U32(table));
                bytesRead += static_cast<std::uint32_t>(Read(h).Jump(table));
                // Bytes are left in the chunk, so its size is checked against what follows. With a
                // size of 40 and 28 read, the next 4 are looked at: if they are a fmt marker it is
                // given back, otherwise the last 8 are jumped over.
                if (chunkSize != bytesRead && chunkSize >= bytesRead + 4) {
                    std::uint32_t next = 0;
                    Read(h).Mark(next);
                    if (next == Marker("fmt ")) {
                        Read(h).Jump(-4);
                    } else {
                        Read(h).Jump(chunkSize - bytesRead - 4);
                    }
                }
            }
            stage |= HaveDs64;
        } else {
            if (marker == Marker("fmt ")) {
                if (ReadFmt(h, chunkSize, format) == Went::Refused) {
                    return;
                }
                stage |= HaveFmt;
            } else if (marker == Marker("bext")) {
                ReadBext(h, chunkSize);
            } else if (marker == Marker("cart")) {
                ReadCart(h, chunkSize);
            } else if (marker == INFO || marker == LIST) {
                ReadList(h, marker, chunkSize);
            } else if (marker == Marker("PEAK")) {
                if ((stage & (HaveDs64 | HaveFmt)) != (HaveDs64 | HaveFmt)) {
                    return;
                }
                if (ReadPeak(h, chunkSize, format) == Went::Refused) {
                    return;
                }
            } else if (marker == data) {
                // The size from ds64 wins over the 32-bit one. Without ds64, a size of 0xffffffff
                // gives no length, and dataLength keeps its value, 0 at first.
                if ((stage & HaveDs64) != 0) {
                    dataLength = static_cast<std::int64_t>(dataSize);
                } else if (chunkSize != 0xffffffff) {
                    dataLength = chunkSize;
                }
                const std::int64_t dataOffset = h.Tell();
                if (dataOffset > 0) {
                    if (chunkSize == 0 && riffSize == 8 && length > 44) {
                        dataLength = length - dataOffset;
                    }
                    // The length isn't cut to the file here. A seek past its end leaves Tell
                    // beyond length, and the last test of the loop ends the walk.
                    h.Seek(dataLength, SEEK_CUR);
                }
            } else if (marker == Marker("JUNK") || marker == Marker("PAD ")) {
                Read(h).Jump(chunkSize);
            } else if (chunkSize >= 0xffff0000) {
                done = true;
            } else if (AllPrint(marker)) {
                Read(h).Jump(chunkSize);
            } else if ((h.Tell() & 3) != 0) {
                Read(h).Jump(-3);
            } else {
                done = true;
            }
        }
        // The data chunk is left out because its 32-bit size may be just 0xffffffff, with the real
        // length in ds64.
        if (marker != data && chunkSize >= length) {
            break;
        }
        if (h.Tell() >= length - 4) {
            break;
        }
    }
}

}  // namespace

// Ended covers each way a walk can stop by itself, a refused chunk and a file of another kind
// included, so it doesn't say that the file is sound.
Walked Walk(const ReadAt& readAt, std::int64_t length, const Visit& visit) {
    Header h(readAt, length, visit);
    try {
        // sf_open's guess at the file's kind reads the first twelve bytes into the cache.
        std::string first;
        // Fewer than 12 bytes can't hold the outer header. The bytes stay in the cache, and the
        // loops start by jumping back to index 0.
        if (Read(h).Bytes(first, 12).Count() != 12) {
            return Walked::Ended;
        }
        // Builds the word low byte first, as Call::Mark does, so that it compares with the same
        // constants.
        const auto word = [&](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t i = 4; i-- > 0;) {
                value = value << 8 | static_cast<unsigned char>(first[at + i]);
            }
            return value;
        };
        if ((word(0) == RIFF || word(0) == RIFX) && word(8) == WAVE) {
            WalkWave(h);
        } else if (word(0) == RF64 && word(8) == WAVE) {
            WalkWide(h);
        }
    } catch (const Endless&) {
        return Walked::Endless;
    } catch (const ReadError&) {
        return Walked::ReadFailed;
    } catch (const StopWalk&) {
        return Walked::Stopped;
    }
    return Walked::Ended;
}

}  // namespace Riff
