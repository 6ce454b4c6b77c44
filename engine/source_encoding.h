// SPDX-License-Identifier: MIT
// Source encodings: what the first bytes of a source file say about how it is written, and
// the conversion of its bytes into the bytes that the line cutter reads.
//
// A source that starts with a UTF-8 byte-order mark is read without the mark; one that starts
// with a UTF-16 mark (either byte order) is decoded to UTF-8; any other source, including one
// too short to hold the mark it begins like, is passed on byte for byte. Only sources are
// decoded: the files the engine writes itself are read as they are. These objects hold a few
// bytes of state and no buffer; the caller owns every input and output buffer. One object
// serves one source, from its first byte, on the thread that reads that source.
//
// Data path: inside the reader: the first bytes of a source decide how the reader decodes it.
#pragma once

#include <cstddef>

// What a source holds, as its first bytes tell.
enum class SourceEncoding {
    kBytes,    // no byte-order mark: bytes, passed on unchanged
    kUtf8,     // a UTF-8 mark, dropped; the rest is passed on unchanged
    kUtf16Le,  // a UTF-16 little-endian mark, dropped; the rest is decoded to UTF-8
    kUtf16Be,  // a UTF-16 big-endian mark, dropped; the rest is decoded to UTF-8
};

// Decides a source's encoding from its first bytes, which may arrive in pieces of any size.
// It takes only as many bytes as the decision needs (at most kLongestMark) and keeps them.
class EncodingDetector {
  public:
    static constexpr std::size_t kLongestMark = 3;

    // Takes bytes from the front of `bytes`, the next `size` bytes of the source, for as long
    // as the decision needs them; returns how many it took (0 once decided).
    std::size_t Feed(const char* bytes, std::size_t size);
    // The source has ended undecided: what was seen is plain bytes. Nothing once decided.
    void DecideAtEnd();

    bool isDecided() const { return isDecided_; }
    // kBytes until decided.
    SourceEncoding encoding() const { return encoding_; }
    // The number of the source's first bytes that are the mark and are dropped (0 without).
    std::size_t markLength() const { return markLength_; }
    // The bytes taken so far, which are the source's first seenLength() bytes.
    const char* seen() const { return seen_; }
    std::size_t seenLength() const { return seenLength_; }

  private:
    void Decide(bool atEnd);

    char seen_[kLongestMark] = {};
    std::size_t seenLength_ = 0;  // bytes of seen_ taken from the source, <= kLongestMark
    std::size_t markLength_ = 0;  // leading bytes of seen_ that are the mark, <= seenLength_
    bool isDecided_ = false;      // encoding_ and markLength_ are final
    SourceEncoding encoding_ = SourceEncoding::kBytes;
};

// Turns the bytes of one source, fed in pieces of any size (a mark, a code unit or a surrogate
// pair may be split anywhere), into the bytes the line cutter reads. UTF-16 becomes UTF-8: an
// unpaired surrogate, an odd trailing byte and a high surrogate left at the end each become
// U+FFFD; everything else, U+0000 included, is kept. Lines, delimiters and "@" are ASCII, so
// they survive as the same bytes in every encoding.
//
// Fast path: once isPassThrough() is true, the caller may read the rest of the source straight
// into its own buffer and call neither Decode nor Finish again.
class SourceDecoder {
  public:
    // The most bytes that Decode writes for `inputBytes` bytes of input; MaxOutput(0) is the
    // most that Finish writes. UTF-16 gives at most 3 bytes per 2, and a call may also write
    // what earlier calls held back (half a code unit and a high surrogate, or two bytes of a
    // mark that turned out to be none). A caller whose buffer holds MaxOutput(n) bytes may so
    // feed pieces of up to n bytes without ever checking the room.
    static constexpr std::size_t MaxOutput(std::size_t inputBytes) {
        return 3 * ((inputBytes + 1) / 2) + 6;
    }

    // Takes the next `size` bytes of the source and writes what they stand for at `out`, which
    // has room for MaxOutput(size) bytes and does not overlap `in`; returns how many bytes it
    // wrote. Bytes that cannot be written yet (the start of what may be a mark, half a code
    // unit, a high surrogate) are held until the next call. Decode after Finish goes on in the
    // encoding decided (a source that grew while it was read).
    std::size_t Decode(const char* in, std::size_t size, char* out);

    // The source has ended: writes what the held bytes stand for at `out` (room for
    // MaxOutput(0) bytes) and returns how many bytes it wrote. A second call writes nothing.
    std::size_t Finish(char* out);

    // Every byte taken so far has been written, and every later byte is passed on unchanged.
    bool isPassThrough() const { return isPassThrough_; }
    // kBytes until the first bytes have decided it.
    SourceEncoding encoding() const { return detector_.encoding(); }

  private:
    char* Start(char* out);
    char* DecodeUtf16(const unsigned char* in, std::size_t size, char* out);
    char* PutUnit(char16_t unit, char* out);

    EncodingDetector detector_;
    bool isPassThrough_ = false;   // detector_ decided kBytes or kUtf8
    bool isLittleEndian_ = false;  // byte order of the code units, once detector_ decided UTF-16
    bool hasOddByte_ = false;      // oddByte_ holds the first byte of a code unit
    unsigned char oddByte_ = 0;
    char16_t highSurrogate_ = 0;  // a high surrogate waiting for its low one, or 0
};
