// SPDX-License-Identifier: MIT
#include "engine/source_encoding.h"

#include <cstring>

namespace {

// One byte-order mark: its bytes, how many of them there are, and the encoding it announces.
struct Mark {
    const char* bytes;
    std::size_t length;
    SourceEncoding encoding;
};

// The marks differ in their first byte, so at most one of them fits any start.
const Mark kMarks[] = {
    {"\xEF\xBB\xBF", 3, SourceEncoding::kUtf8},
    {"\xFF\xFE", 2, SourceEncoding::kUtf16Le},
    {"\xFE\xFF", 2, SourceEncoding::kUtf16Be},
};

// UTF-16 surrogates fill 0xD800 to 0xDFFF. The high ones end just below kFirstLowSurrogate, so
// IsSurrogate and IsLowSurrogate together tell all three cases apart.
constexpr char16_t kFirstHighSurrogate = 0xD800;
constexpr char16_t kFirstLowSurrogate = 0xDC00;
constexpr char16_t kLastLowSurrogate = 0xDFFF;
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(char16_t unit) {
    return unit >= kFirstHighSurrogate && unit <= kLastLowSurrogate;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= kFirstLowSurrogate && unit <= kLastLowSurrogate;
}

// Writes the UTF-8 form of `c` (at most U+10FFFF, not a surrogate).
char* PutCodePoint(char32_t c, char* out) {
    // Writes one to four bytes, by the size of c. For example U+00E9 gives 0xC0 | 0x03 = 0xC3 and
    // then 0x80 | 0x29 = 0xA9, and U+FFFD takes three bytes.
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    // Returns the byte after the last one written, so calls chain along one output buffer.
    return out;
}

}  // namespace

std::size_t EncodingDetector::Feed(const char* bytes, std::size_t size) {
    std::size_t taken = 0;
    // Takes one byte at a time, so the detector never takes more than the decision needs. Decide
    // settles by the third byte at the latest, so seen_ never holds more than kLongestMark bytes.
    while (!isDecided_ && taken < size) {
        seen_[seenLength_++] = bytes[taken++];
        Decide(false);
    }
    // A size of 0, or a detector already decided, takes nothing.
    return taken;
}

void EncodingDetector::DecideAtEnd() {
    if (!isDecided_)
        Decide(true);
}

// A mark that seen_ begins like either matches in full, waits for more, or fails at the end. If
// seen_ matches no mark's start, kBytes is decided at once. For example 0xFF waits, 0xFF 0xFE
// decides kUtf16Le with markLength_ 2, and "a" decides kBytes with markLength_ 0.
void EncodingDetector::Decide(bool atEnd) {
    for (const Mark& mark : kMarks) {
        // A mark shorter than what was seen cannot be the mark, so three bytes rule out both
        // UTF-16 marks. With nothing seen (an empty source at its end), memcmp of 0 bytes matches
        // every mark, and the break below yields kBytes.
        if (seenLength_ > mark.length || std::memcmp(seen_, mark.bytes, seenLength_) != 0)
            continue;
        if (seenLength_ == mark.length) {
            isDecided_ = true;
            encoding_ = mark.encoding;
            markLength_ = mark.length;
            return;
        }
        if (!atEnd)
            return;  // the start of this mark so far: the next byte decides
        break;       // a file too short for the mark it begins like
    }
    // Reached when no mark begins like seen_, or when the source ended partway into one. Every
    // byte seen is then kept as content.
    isDecided_ = true;
    encoding_ = SourceEncoding::kBytes;
    markLength_ = 0;
}

// Detection comes first: the bytes the detector takes are removed from the front of in, and
// nothing is written while it is undecided. On the call that decides, Start writes the seen bytes
// after the mark before the rest of in.
std::size_t SourceDecoder::Decode(const char* in, std::size_t size, char* out) {
    char* end = out;
    if (!detector_.isDecided()) {
        std::size_t taken = detector_.Feed(in, size);
        in += taken;
        size -= taken;
        if (!detector_.isDecided())
            return 0;
        end = Start(end);
    }
    // Pass-through copies the rest unchanged. UTF-16 pairs bytes into code units, holding an odd
    // byte and a high surrogate across calls.
    if (isPassThrough_) {
        if (size > 0)
            std::memcpy(end, in, size);
        end += size;
    } else {
        end = DecodeUtf16(reinterpret_cast<const unsigned char*>(in), size, end);
    }
    return static_cast<std::size_t>(end - out);
}

// An undecided source is decided here as plain bytes, and Start writes its seen bytes. Each held
// fragment (a high surrogate, an odd byte) then becomes one three-byte U+FFFD, at most 6 bytes in
// all. Clearing both is what makes a second call write nothing.
std::size_t SourceDecoder::Finish(char* out) {
    char* end = out;
    if (!detector_.isDecided()) {
        detector_.DecideAtEnd();
        end = Start(end);
    }
    if (highSurrogate_ != 0) {
        end = PutCodePoint(kReplacementCharacter, end);
        highSurrogate_ = 0;
    }
    if (hasOddByte_) {
        end = PutCodePoint(kReplacementCharacter, end);
        hasOddByte_ = false;
    }
    return static_cast<std::size_t>(end - out);
}

// The detector has just decided: chooses how the rest is handled and writes what the
// detector took after the mark.
char* SourceDecoder::Start(char* out) {
    SourceEncoding encoding = detector_.encoding();
    // kUtf8 passes through like kBytes; the only difference is the dropped mark, which
    // markLength() accounts for.
    isPassThrough_ = encoding == SourceEncoding::kBytes || encoding == SourceEncoding::kUtf8;
    isLittleEndian_ = encoding == SourceEncoding::kUtf16Le;
    // After a full mark, seen_ ends at the mark, so rest is empty. For kBytes, rest is every byte
    // seen: 0xEF 0xBB "x" gives 3 bytes that began like the UTF-8 mark.
    const char* rest = detector_.seen() + detector_.markLength();
    std::size_t restLength = detector_.seenLength() - detector_.markLength();
    if (isPassThrough_) {
        std::memcpy(out, rest, restLength);
        return out + restLength;
    }
    return DecodeUtf16(reinterpret_cast<const unsigned char*>(rest), restLength, out);
}

// Writes one code unit, pairing surrogates; what cannot pair becomes U+FFFD.
char* SourceDecoder::PutUnit(char16_t unit, char* out) {
    // A waiting high surrogate pairs with a low one. Any other unit turns it into U+FFFD, and that
    // unit is then handled on its own.
    if (highSurrogate_ != 0) {
        if (IsLowSurrogate(unit)) {
            // For example 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            char32_t c = 0x10000 +
                         ((static_cast<char32_t>(highSurrogate_) - kFirstHighSurrogate) << 10) +
                         (unit - kFirstLowSurrogate);
            highSurrogate_ = 0;
            return PutCodePoint(c, out);
        }
        out = PutCodePoint(kReplacementCharacter, out);
        highSurrogate_ = 0;
    }
    if (!IsSurrogate(unit))
        return PutCodePoint(unit, out);
    // A low surrogate with no high one before it.
    if (IsLowSurrogate(unit))
        return PutCodePoint(kReplacementCharacter, out);
    // A high surrogate writes nothing yet. It is never 0, so highSurrogate_ == 0 still means that
    // none is waiting.
    highSurrogate_ = unit;
    return out;
}

// Bytes pair into code units in the decided byte order. Little-endian puts the first byte low, so
// 0x41 0x00 is U+0041; big-endian puts it high.
char* SourceDecoder::DecodeUtf16(const unsigned char* in, std::size_t size, char* out) {
    const unsigned char* end = in + size;
    // An odd byte held from the previous call is the first half of the next unit, completed by
    // this call's first byte.
    if (hasOddByte_ && in < end) {
        unsigned first = oddByte_;
        unsigned second = *in++;
        hasOddByte_ = false;
        out = PutUnit(
            static_cast<char16_t>(isLittleEndian_ ? first | second << 8 : first << 8 | second),
            out);
    }
    if (isLittleEndian_) {
        for (; end - in >= 2; in += 2)
            out = PutUnit(static_cast<char16_t>(in[0] | in[1] << 8), out);
    } else {
        for (; end - in >= 2; in += 2)
            out = PutUnit(static_cast<char16_t>(in[0] << 8 | in[1]), out);
    }
    // A last single byte waits for the next call, or becomes U+FFFD in Finish.
    if (in < end) {
        oddByte_ = *in;
        hasOddByte_ = true;
    }
    return out;
}
