// SPDX-License-Identifier: MIT
#include "engine/source_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// The expected texts below write characters outside ASCII as \u escapes in narrow literals,
// which the compiler encodes as UTF-8, and as explicit bytes where the bytes are the point.
static_assert(std::string_view("\u00E9") == "\xC3\xA9", "narrow literals are UTF-8");

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LeMark = "\xFF\xFE";
const std::string kUtf16BeMark = "\xFE\xFF";
const std::string kReplacement = "\xEF\xBF\xBD";   // U+FFFD
const std::string kEnvelope = "\xF0\x9F\x93\xA7";  // U+1F4E7, a surrogate pair in UTF-16

// A failure names its row instead of dumping the row's bytes.
template <typename Row>
requires requires(const Row& row) {
    row.name;
}
// The constraint limits this overload to row types with a name member. PairCutCase has none and
// gets its own PrintTo below.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// ---------------------------------------------------------------------------------------------
// Detection

// Pieces of `pieceSize` bytes that make up `length` bytes; 0 means one piece.
std::vector<std::size_t> PiecesOf(std::size_t pieceSize, std::size_t length) {
    // A piece size of 0, or one at least the length, gives a single piece; an empty input becomes
    // one piece of 0 bytes. Otherwise the result is whole pieces then the remainder, so
    // PiecesOf(3, 8) is {3, 3, 2}.
    if (pieceSize == 0 || pieceSize >= length)
        return {length};
    std::vector<std::size_t> pieces(length / pieceSize, pieceSize);
    if (length % pieceSize != 0)
        pieces.push_back(length % pieceSize);
    return pieces;
}

struct DetectionCase {
    const char* name;
    std::string start;  // the whole file, or its first bytes when `decidedAfter` > 0
    SourceEncoding encoding;
    // Bytes of the mark that opens the file; 0 when there is none.
    std::size_t markLength;
    std::size_t decidedAfter;  // bytes the decision takes; 0: undecided until the file ends
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, IsTheSameInPiecesOfAnySize) {
    const DetectionCase& c = GetParam();
    // Here 0 means the whole start in a single piece.
    for (std::size_t pieceSize : {1, 2, 3, 0}) {
        SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
        EncodingDetector detector;
        std::size_t offered = 0, taken = 0;
        for (std::size_t piece : PiecesOf(pieceSize, c.start.size())) {
            // Feed returns how many of the offered bytes it took. Once decided it takes fewer, so
            // taken stops at decidedAfter even while later pieces are still offered.
            taken += detector.Feed(c.start.data() + offered, piece);
            offered += piece;
        }
        if (c.decidedAfter == 0) {
            EXPECT_FALSE(detector.isDecided());
            EXPECT_EQ(taken, c.start.size());
            // An undecided detector must have taken every byte, since each could still belong to a
            // mark; DecideAtEnd then settles it.
            detector.DecideAtEnd();
        } else {
            EXPECT_TRUE(detector.isDecided());
            EXPECT_EQ(taken, c.decidedAfter);
        }
        ASSERT_TRUE(detector.isDecided());
        EXPECT_EQ(detector.encoding(), c.encoding);
        EXPECT_EQ(detector.markLength(), c.markLength);
        // seen() keeps the bytes taken so far, so they can still be handed on after the decision.
        EXPECT_EQ(std::string(detector.seen(), detector.seenLength()), c.start.substr(0, taken));
        EXPECT_EQ(detector.Feed("x", 1), 0u);  // a decided detector takes nothing more
    }
}

// A decision comes as soon as a byte rules out every mark: at once for 'a' or a zero byte, at the
// third byte of "\xEF\xBB\x41", at the second of "\xEF\xFE". A file that ends inside a possible
// mark, like "\xEF\xBB", stays undecided until DecideAtEnd and then counts as plain bytes.
INSTANTIATE_TEST_SUITE_P(
    EncodingDetector, Detection,
    ::testing::Values(
        DetectionCase{"Utf8Mark", kUtf8Mark + "a@b\r\n", SourceEncoding::kUtf8, 3, 3},
        DetectionCase{"Utf16LeMark", kUtf16LeMark + "a\0@\0"s, SourceEncoding::kUtf16Le, 2, 2},
        DetectionCase{"Utf16BeMark", kUtf16BeMark + "\0a\0@"s, SourceEncoding::kUtf16Be, 2, 2},
        DetectionCase{"NoMark", "a@b\r\n", SourceEncoding::kBytes, 0, 1},
        DetectionCase{"ZeroByteFirst", "\0"s + kUtf16LeMark, SourceEncoding::kBytes, 0, 1},
        DetectionCase{"MarkLaterInTheFile", "a" + kUtf8Mark, SourceEncoding::kBytes, 0, 1},
        DetectionCase{"FileOfOnlyAUtf8Mark", kUtf8Mark, SourceEncoding::kUtf8, 3, 3},
        DetectionCase{"FileOfOnlyAUtf16Mark", kUtf16LeMark, SourceEncoding::kUtf16Le, 2, 2},
        DetectionCase{"Utf8MarkBrokenAtItsThirdByte", "\xEF\xBB\x41", SourceEncoding::kBytes, 0, 3},
        DetectionCase{"Utf8MarkBrokenAtItsSecondByte", "\xEF\x41", SourceEncoding::kBytes, 0, 2},
        DetectionCase{"FfFollowedByFf", "\xFF\xFF", SourceEncoding::kBytes, 0, 2},
        DetectionCase{"FeFollowedByFe", "\xFE\xFE", SourceEncoding::kBytes, 0, 2},
        DetectionCase{"EfFollowedByTheBigEndianMark", "\xEF" + kUtf16BeMark, SourceEncoding::kBytes,
                      0, 2},
        DetectionCase{"EmptyFile", "", SourceEncoding::kBytes, 0, 0},
        DetectionCase{"FileOfTheSingleByteFf", "\xFF", SourceEncoding::kBytes, 0, 0},
        DetectionCase{"FileOfTheSingleByteFe", "\xFE", SourceEncoding::kBytes, 0, 0},
        DetectionCase{"FileOfTheSingleByteEf", "\xEF", SourceEncoding::kBytes, 0, 0},
        DetectionCase{"FileOfTwoBytesOfTheUtf8Mark", "\xEF\xBB", SourceEncoding::kBytes, 0, 0}),
    [](const ::testing::TestParamInfo<DetectionCase>& row) { return row.param.name; });

// ---------------------------------------------------------------------------------------------
// Decoding

constexpr std::size_t kGuardBytes = 16;
constexpr char kGuard = '\x5A';

// One call's output room: exactly what MaxOutput promises, followed by guard bytes that the
// call must leave alone.
class OutputRoom {
  public:
    // room_ is declared before bytes_, so it is set first and can size the buffer: MaxOutput bytes
    // followed by the guard bytes.
    explicit OutputRoom(std::size_t inputBytes)
        : room_(SourceDecoder::MaxOutput(inputBytes)), bytes_(room_ + kGuardBytes, kGuard) {}
    char* data() { return bytes_.data(); }
    // Checks the count a call returned and the guard; returns the bytes it wrote.
    std::string Written(std::size_t count) const {
        EXPECT_LE(count, room_);
        EXPECT_EQ(std::string(bytes_.data() + room_, kGuardBytes), std::string(kGuardBytes, kGuard))
            << "a call wrote beyond MaxOutput";
        // The min keeps an oversized count from reading into the guard; the check above already
        // reports it.
        return std::string(bytes_.data(), std::min(count, room_));
    }

  private:
    std::size_t room_;
    std::string bytes_;
};

enum class Caller {
    kDecodesEveryPiece,     // calls Decode for every piece and Finish at the end
    kReadsPlainStraightIn,  // stops decoding once isPassThrough() says so, as the reader does
};

// What the line cutter gets from `source` fed in `pieces`.
std::string DecodeInPieces(const std::string& source, const std::vector<std::size_t>& pieces,
                           Caller caller) {
    SourceDecoder decoder;
    std::string result;
    std::size_t offset = 0;
    for (std::size_t piece : pieces) {
        const char* in = source.data() + offset;
        offset += piece;
        // Once the decoder reports pass-through, the rest of the input bypasses it as raw bytes,
        // and the result must match decoding every piece.
        if (caller == Caller::kReadsPlainStraightIn && decoder.isPassThrough()) {
            result.append(in, piece);
            continue;
        }
        // Each call gets room only for MaxOutput of its own piece, so bytes held over from an
        // earlier piece must still fit when they are released.
        OutputRoom room(piece);
        result += room.Written(decoder.Decode(in, piece, room.data()));
    }
    if (caller == Caller::kReadsPlainStraightIn && decoder.isPassThrough())
        return result;
    // Finish gets the room for zero input bytes, so whatever it flushes, such as a replacement for
    // held bytes, must fit in MaxOutput(0).
    OutputRoom room(0);
    result += room.Written(decoder.Finish(room.data()));
    // A second Finish must write nothing, since the first one already flushed what was held.
    OutputRoom again(0);
    EXPECT_EQ(decoder.Finish(again.data()), 0u) << "a second Finish wrote something";
    return result;
}

// Every way of feeding that the tests use: whole; pieces of 1, 2, 3 and 7 bytes; and every
// cut into two pieces (so every byte of a mark, a code unit or a surrogate pair is met at the
// end of a piece).
std::vector<std::vector<std::size_t>> EveryFeeding(std::size_t length) {
    std::vector<std::vector<std::size_t>> feedings;
    // Gives five even feedings plus length - 1 two-piece cuts. A 6-byte source gets 10 feedings,
    // some alike: pieces of 7 and the whole are both {6}.
    for (std::size_t pieceSize : {0, 1, 2, 3, 7})
        feedings.push_back(PiecesOf(pieceSize, length));
    for (std::size_t cut = 1; cut < length; ++cut)
        feedings.push_back({cut, length - cut});
    return feedings;
}

std::string Describe(const std::vector<std::size_t>& pieces) {
    std::string text = "pieces";
    for (std::size_t piece : pieces)
        text += " " + std::to_string(piece);
    return text;
}

void ExpectDecodedInEveryFeeding(const std::string& source, const std::string& expected) {
    for (const std::vector<std::size_t>& pieces : EveryFeeding(source.size())) {
        for (Caller caller : {Caller::kDecodesEveryPiece, Caller::kReadsPlainStraightIn}) {
            SCOPED_TRACE(Describe(pieces) + (caller == Caller::kDecodesEveryPiece
                                                 ? ", every piece decoded"
                                                 : ", plain bytes read straight in"));
            EXPECT_EQ(DecodeInPieces(source, pieces, caller), expected);
        }
    }
}

// A UTF-16 file as a program writes it: the mark, then the code units in the byte order.
std::string Utf16File(std::u16string_view units, bool littleEndian) {
    // For example, U+00E9 is written E9 00 in little endian and 00 E9 in big endian. A surrogate
    // pair is two units, each swapped on its own.
    std::string bytes = littleEndian ? kUtf16LeMark : kUtf16BeMark;
    for (char16_t unit : units) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

struct TextCase {
    const char* name;
    std::u16string units;
    std::string utf8;
};

class Utf16Text : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf16Text, BecomesUtf8InBothByteOrdersAndEveryFeeding) {
    for (bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "UTF-16LE" : "UTF-16BE");
        // Both byte orders must give the same UTF-8.
        ExpectDecodedInEveryFeeding(Utf16File(GetParam().units, littleEndian), GetParam().utf8);
    }
}

// EdgesOfEachUtf8Length sits on each side of each UTF-8 length change (U+007F/U+0080,
// U+07FF/U+0800) and of the surrogate range (U+D7FF/U+E000). Each unpaired surrogate becomes one
// U+FFFD. Of two high surrogates, the first is replaced while the second still pairs with the low
// one after it.
INSTANTIATE_TEST_SUITE_P(
    SourceDecoder, Utf16Text,
    ::testing::Values(
        TextCase{"Empty", u"", ""}, TextCase{"Ascii", u"renee@mail.example", "renee@mail.example"},
        TextCase{"AccentedLatin", u"Ren\u00E9e M\u00FCller, \u0141\u00F3d\u017A",
                 "Ren\u00E9e M\u00FCller, \u0141\u00F3d\u017A"},
        TextCase{"Cjk", u"\u7530\u4E2D\u3001\uAC00", "\u7530\u4E2D\u3001\uAC00"},
        TextCase{
            "EdgesOfEachUtf8Length", u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFD\uFFFF",
            "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xEF\xBF\xBF"},
        TextCase{"SurrogatePairOfAnEmoji", u"@\U0001F4E7@", "@" + kEnvelope + "@"},
        TextCase{"FirstAndLastSupplementaryCharacters", u"\U00010000\U0010FFFF",
                 "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        TextCase{"CrLfLineEnds", u"a@b.example\r\nc@d.example\r\n",
                 "a@b.example\r\nc@d.example\r\n"},
        TextCase{"TabSeparatedFields",
                 u"Ren\u00E9e\tM\u00FCller\trenee@mail.example\r\n\u7530\u4E2D\t\tt@x.example\r\n",
                 "Ren\u00E9e\tM\u00FCller\trenee@mail.example\r\n\u7530\u4E2D\t\tt@x.example\r\n"},
        TextCase{"ZeroUnitStaysAZeroByte", u"a\0b"s, "a\0b"s},
        TextCase{"MarkCharacterAfterTheMarkIsText", u"\uFEFFa", kUtf8Mark + "a"},
        TextCase{"LoneLowSurrogateAtTheStart", u"\xDC00"s + u"a", kReplacement + "a"},
        TextCase{"LoneHighSurrogateAtTheStart", u"\xD800"s + u"a", kReplacement + "a"},
        TextCase{"LoneHighSurrogateInTheMiddle", u"a\xD83D"s + u"b", "a" + kReplacement + "b"},
        TextCase{"LoneLowSurrogateInTheMiddle", u"a\xDCE7"s + u"b", "a" + kReplacement + "b"},
        TextCase{"HighSurrogateBeforeALineEnd", u"a\xD83D\r\n", "a" + kReplacement + "\r\n"},
        TextCase{"TwoHighSurrogatesThenALowOne", u"\xD83D\xD83D\xDCE7", kReplacement + kEnvelope},
        TextCase{"PairInReverseOrder", u"\xDCE7\xD83D", kReplacement + kReplacement},
        TextCase{"LoneHighSurrogateAtTheEnd", u"ab\xD83D", "ab" + kReplacement},
        TextCase{"LoneLowSurrogateAtTheEnd", u"ab\xDCE7", "ab" + kReplacement}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return row.param.name; });

struct BytesCase {
    const char* name;
    std::string source;
    std::string expected;
    // The encoding the decoder reports after Finish.
    SourceEncoding encoding;
};

class SourceBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(SourceBytes, AreHandedOnAsExpectedInEveryFeeding) {
    const BytesCase& c = GetParam();
    ExpectDecodedInEveryFeeding(c.source, c.expected);
    SourceDecoder decoder;
    // One Decode of the whole source plus a Finish, only to read which encoding the decoder
    // settled on; the output is checked by the call above.
    std::string out(SourceDecoder::MaxOutput(c.source.size()), '\0');
    decoder.Decode(c.source.data(), c.source.size(), out.data());
    decoder.Finish(out.data());
    EXPECT_EQ(decoder.encoding(), c.encoding);
}

// In UTF-16, a leftover final byte becomes U+FFFD, and so does a high surrogate it cuts off. In
// the last row, "\x3D\xD8" is the unit 0xD83D and "\xE7" the odd byte, giving two replacements. A
// UTF-8 mark is dropped only as the file's first three bytes.
INSTANTIATE_TEST_SUITE_P(
    SourceDecoder, SourceBytes,
    ::testing::Values(
        BytesCase{"PlainBytesAreUntouched", "a@b\r\n\xE9t\xE9\t\xFF\xFE\0z"s,
                  "a@b\r\n\xE9t\xE9\t\xFF\xFE\0z"s, SourceEncoding::kBytes},
        BytesCase{"Utf8MarkIsDropped", kUtf8Mark + "Ren\u00E9e\r\n", "Ren\u00E9e\r\n",
                  SourceEncoding::kUtf8},
        BytesCase{"OnlyTheFirstUtf8MarkIsDropped", kUtf8Mark + kUtf8Mark + "a", kUtf8Mark + "a",
                  SourceEncoding::kUtf8},
        BytesCase{"Utf8MarkLaterInTheFileIsKept", "a\r\n" + kUtf8Mark + "b",
                  "a\r\n" + kUtf8Mark + "b", SourceEncoding::kBytes},
        BytesCase{"BrokenUtf8MarkIsKept", "\xEF\xBB@a", "\xEF\xBB@a", SourceEncoding::kBytes},
        BytesCase{"FileOfOnlyAUtf8Mark", kUtf8Mark, "", SourceEncoding::kUtf8},
        BytesCase{"FileOfOnlyAUtf16Mark", kUtf16BeMark, "", SourceEncoding::kUtf16Be},
        BytesCase{"EmptyFile", "", "", SourceEncoding::kBytes},
        BytesCase{"FileOfTheSingleByteFf", "\xFF", "\xFF", SourceEncoding::kBytes},
        BytesCase{"FileOfTwoBytesOfTheUtf8Mark", "\xEF\xBB", "\xEF\xBB", SourceEncoding::kBytes},
        BytesCase{"OddTrailingByteLittleEndian", kUtf16LeMark + "a\0b"s, "a" + kReplacement,
                  SourceEncoding::kUtf16Le},
        BytesCase{"OddTrailingByteBigEndian", kUtf16BeMark + "\0a\0"s, "a" + kReplacement,
                  SourceEncoding::kUtf16Be},
        BytesCase{"MarkThenASingleByte", kUtf16LeMark + "a", kReplacement,
                  SourceEncoding::kUtf16Le},
        BytesCase{"HighSurrogateThenAnOddByteAtTheEnd", kUtf16LeMark + "a\0\x3D\xD8\xE7"s,
                  "a" + kReplacement + kReplacement, SourceEncoding::kUtf16Le}),
    [](const ::testing::TestParamInfo<BytesCase>& row) { return row.param.name; });

struct PairCutCase {
    bool littleEndian;
    std::size_t cut;  // bytes of the first piece
};

// Gives names such as "LeAt5", used both as the test name and in failure messages.
std::string Name(const PairCutCase& c) {
    return std::string(c.littleEndian ? "Le" : "Be") + "At" + std::to_string(c.cut);
}

void PrintTo(const PairCutCase& c, std::ostream* os) {
    *os << Name(c);
}

class PairCut : public ::testing::TestWithParam<PairCutCase> {};

// "a", then U+1F4E7 as a surrogate pair, then "b"; the cut falls inside the pair.
TEST_P(PairCut, HoldsThePairUntilItsLastByteArrives) {
    const PairCutCase& c = GetParam();
    std::string source = Utf16File(u"a\U0001F4E7b", c.littleEndian);
    SourceDecoder decoder;
    OutputRoom first(c.cut);
    // Only "a" comes out of the first piece; the started pair is held, not replaced.
    EXPECT_EQ(first.Written(decoder.Decode(source.data(), c.cut, first.data())), "a");
    OutputRoom second(source.size() - c.cut);
    EXPECT_EQ(
        second.Written(decoder.Decode(source.data() + c.cut, source.size() - c.cut, second.data())),
        kEnvelope + "b");
    OutputRoom end(0);
    EXPECT_EQ(end.Written(decoder.Finish(end.data())), "");
}

// The mark is 2 bytes and "a" 2 more: the pair starts at byte 4.
INSTANTIATE_TEST_SUITE_P(SourceDecoder, PairCut,
                         ::testing::Values(PairCutCase{true, 5}, PairCutCase{true, 6},
                                           PairCutCase{true, 7}, PairCutCase{false, 5},
                                           PairCutCase{false, 6}, PairCutCase{false, 7}),
                         [](const ::testing::TestParamInfo<PairCutCase>& row) {
                             return Name(row.param);
                         });

struct PassThroughCase {
    const char* name;
    std::string fed;
    bool isPassThrough;
};

class PassThrough : public ::testing::TestWithParam<PassThroughCase> {};

TEST_P(PassThrough, IsKnownOnceTheFirstBytesTellPlainBytes) {
    SourceDecoder decoder;
    std::string out(SourceDecoder::MaxOutput(GetParam().fed.size()), '\0');
    decoder.Decode(GetParam().fed.data(), GetParam().fed.size(), out.data());
    // Plain bytes are known once no mark is possible, as after "a" or "\xFF@", and also right
    // after a whole UTF-8 mark. A UTF-16 mark keeps decoding on, and bytes that could still start
    // a mark leave the answer false.
    EXPECT_EQ(decoder.isPassThrough(), GetParam().isPassThrough);
}

INSTANTIATE_TEST_SUITE_P(
    SourceDecoder, PassThrough,
    ::testing::Values(PassThroughCase{"NothingYet", "", false},
                      PassThroughCase{"APlainFirstByte", "a", true},
                      PassThroughCase{"AFirstByteThatMayStartAMark", "\xEF", false},
                      PassThroughCase{"TwoBytesOfTheUtf8Mark", "\xEF\xBB", false},
                      PassThroughCase{"TheUtf8Mark", kUtf8Mark, true},
                      PassThroughCase{"ABrokenUtf8Mark", "\xEF\xBB@", true},
                      PassThroughCase{"AUtf16LeMark", kUtf16LeMark + "a\0"s, false},
                      PassThroughCase{"AUtf16BeMark", kUtf16BeMark, false},
                      PassThroughCase{"FfThenAPlainByte", "\xFF@", true}),
    [](const ::testing::TestParamInfo<PassThroughCase>& row) { return row.param.name; });

// Long runs of awkward units, fed in many piece sizes: every call keeps within MaxOutput, and
// the output does not depend on where the pieces end.
TEST(SourceDecoder, MixedUnitsGiveOneOutputWhateverThePieces) {
    // Mixes ASCII, a zero unit, units of two and three UTF-8 bytes, and surrogates of both kinds,
    // which the random order often leaves unpaired or reversed.
    const char16_t kPalette[] = {u'a',   u'@',   u'\r',  u'\n',  0x0000, 0x00E9, 0x07FF,
                                 0x7530, 0xFFFF, 0xD83D, 0xDCE7, 0xDBFF, 0xDC00, 0xD800};
    std::uint32_t state = 12345;
    std::u16string units;
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential step. Each unit is picked from the upper bits, since the low bits
        // of such a generator cycle quickly.
        state = state * 1103515245u + 12345u;
        units += kPalette[(state >> 16) % std::size(kPalette)];
    }
    for (bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "UTF-16LE" : "UTF-16BE");
        for (const std::string& source :
             {Utf16File(units, littleEndian), Utf16File(units, littleEndian) + "\x3D"}) {
            std::string whole = DecodeInPieces(source, {source.size()}, Caller::kDecodesEveryPiece);
            // Every unit yields at least one byte and many yield two or more, so the UTF-8 is
            // longer than the unit count.
            EXPECT_GT(whole.size(), units.size());
            for (std::size_t pieceSize = 1; pieceSize <= 9; ++pieceSize) {
                SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
                EXPECT_EQ(DecodeInPieces(source, PiecesOf(pieceSize, source.size()),
                                         Caller::kDecodesEveryPiece),
                          whole);
            }
        }
    }
}

}  // namespace
