/*
 * Checks the byte format that carries a launch's arguments to an already running instance, and the
 * suffix that tells session objects apart. BuildActivationMessage writes the messages and
 * ParseActivationMessage reads them back for an expected application id. Small helpers assemble
 * messages by hand, so the parser also meets input that the writer refuses to produce. On refusal
 * the parser must leave the caller's list empty.
 */
#include "tovalin/win32/Win32ActivationMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Tovalin::Platform::Win32::ActivationMessageLimit;
using Tovalin::Platform::Win32::ApplicationSessionSuffix;
using Tovalin::Platform::Win32::BuildActivationMessage;
using Tovalin::Platform::Win32::ParseActivationMessage;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view MessageTestId = "com.tovalin.tests";

// Writes the lowest byte first whatever the machine's own byte order: 4097, or 0x1001, becomes 01
// 10 00 00.
void AppendU32(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendText(Bytes& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Writes everything before the arguments. The count is taken on trust and nothing is added for it,
// so the caller must append that many arguments or leave the message broken on purpose.
Bytes MessageHead(std::string_view id, std::uint32_t count)
{
    Bytes bytes;
    AppendText(bytes, "TVL1");
    AppendU32(bytes, static_cast<std::uint32_t>(id.size()));
    AppendText(bytes, id);
    AppendU32(bytes, count);
    return bytes;
}

TEST(Win32ActivationMessage, WritesMagicIdCountAndArgumentsLittleEndian)
{
    const std::optional<Bytes> message = BuildActivationMessage("ab", { "x", "" });
    ASSERT_TRUE(message);
    // The magic is followed by id length 2 and "ab", count 2, length 1 and 'x', then length 0 for
    // the empty argument, which has no bytes of its own.
    const Bytes expected { 'T', 'V', 'L', '1', 2, 0, 0, 0, 'a', 'b', 2, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 0 };
    EXPECT_EQ(*message, expected);
}

TEST(Win32ActivationMessage, ZeroArgumentsAreTwelveBytesPlusTheIdAndParseToAnEmptyList)
{
    const std::optional<Bytes> message = BuildActivationMessage(MessageTestId, {});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->size(), 12 + MessageTestId.size());
    // The old entry shows that the parser replaces the list and does not append to it.
    std::vector<std::string> arguments { "stale" };
    EXPECT_TRUE(ParseActivationMessage(*message, MessageTestId, arguments));
    EXPECT_TRUE(arguments.empty());
}

TEST(Win32ActivationMessage, ArgumentsSurviveTheRoundTripInOrder)
{
    // Lengths, not terminators, separate the arguments, so an empty one, a NUL and line breaks
    // have to survive. The string with the NUL is given its length of 4, or it would end after
    // "n".
    const std::vector<std::string> sent {
        "--open", "C:\\Users\\Zo\xc3\xab\\a b.png", "", std::string("n\0ul", 4), "bare\nLF and\rCR"
    };
    const std::optional<Bytes> message = BuildActivationMessage(MessageTestId, sent);
    ASSERT_TRUE(message);
    std::vector<std::string> received;
    ASSERT_TRUE(ParseActivationMessage(*message, MessageTestId, received));
    EXPECT_EQ(received, sent);
}

TEST(Win32ActivationMessage, ExactlyTheArgumentLimitPassesBothSidesAndOneMoreIsRefused)
{
    const std::vector<std::string> limit(4096, "a");
    const std::optional<Bytes> message = BuildActivationMessage(MessageTestId, limit);
    ASSERT_TRUE(message);
    std::vector<std::string> received;
    EXPECT_TRUE(ParseActivationMessage(*message, MessageTestId, received));
    EXPECT_EQ(received.size(), 4096u);

    EXPECT_FALSE(BuildActivationMessage(MessageTestId, std::vector<std::string>(4097, "a")));
    // Built by hand because the writer refuses this count. With empty arguments it takes 29 + 4 *
    // 4097 = 16,417 bytes, less than the 20,509 of the message accepted above, so the count must
    // be what rules it out.
    Bytes tooMany = MessageHead(MessageTestId, 4097);
    for (int index = 0; index < 4097; ++index)
        AppendU32(tooMany, 0);
    EXPECT_FALSE(ParseActivationMessage(tooMany, MessageTestId, received));
    EXPECT_TRUE(received.empty());
}

TEST(Win32ActivationMessage, WriterRefusesMessagesBeyondThirtyTwoKibibytes)
{
    // Takes off the magic, the id length and the count (12 bytes), the id and the argument's own
    // length field (4), so an argument of this size fills the message exactly to the limit.
    const std::size_t room = ActivationMessageLimit - 12 - MessageTestId.size() - 4;
    EXPECT_TRUE(BuildActivationMessage(MessageTestId, { std::string(room, 'x') }));
    EXPECT_FALSE(BuildActivationMessage(MessageTestId, { std::string(room + 1, 'x') }));
    EXPECT_FALSE(BuildActivationMessage(std::string(ActivationMessageLimit, 'i'), {}));
}

struct MalformedCase {
    const char* name;
    Bytes bytes;
};

Bytes WithOneArgument(std::string_view id, std::string_view argument)
{
    Bytes bytes = MessageHead(id, 1);
    AppendU32(bytes, static_cast<std::uint32_t>(argument.size()));
    AppendText(bytes, argument);
    return bytes;
}

// `dropped` must not exceed the size; the subtraction is unsigned and would wrap to a huge length.
Bytes Truncated(Bytes bytes, std::size_t dropped)
{
    bytes.resize(bytes.size() - dropped);
    return bytes;
}

Bytes WithTrailingByte(Bytes bytes)
{
    bytes.push_back(0);
    return bytes;
}

// States lengths that the data need not match. A false id length ends the message right there;
// otherwise a single argument, "abc", follows whatever count is stated.
Bytes WithStatedLength(std::uint32_t idLength, std::uint32_t count, std::uint32_t argumentLength)
{
    Bytes bytes;
    AppendText(bytes, "TVL1");
    AppendU32(bytes, idLength);
    if (idLength != MessageTestId.size())
        return bytes;
    AppendText(bytes, MessageTestId);
    AppendU32(bytes, count);
    AppendU32(bytes, argumentLength);
    AppendText(bytes, "abc");
    return bytes;
}

TEST(Win32ActivationMessage, MalformedOrForeignMessagesAreDroppedWithNoArguments)
{
    // 39 bytes: 12 fixed, 17 of id, 4 of length and 6 of "--open". Dropping 2 therefore cuts the
    // argument, and dropping 8 removes it together with half of its length field.
    const Bytes valid = WithOneArgument(MessageTestId, "--open");
    Bytes wrongMagic = valid;
    wrongMagic[3] = '2';
    // The huge lengths also test the arithmetic: the argument's text starts at offset 33, and 33 +
    // 0xFFFFFFF0 wraps to 17 in 32 bits, which would look as if it fitted.
    const MalformedCase cases[] = {
        { "empty", {} },
        { "magic only", Truncated(valid, valid.size() - 4) },
        { "wrong magic", wrongMagic },
        { "another application's id", WithOneArgument("com.other.app", "--open") },
        { "id that is a prefix of ours", WithOneArgument(MessageTestId.substr(1), "--open") },
        { "id that extends ours", WithOneArgument(std::string(MessageTestId) + "x", "--open") },
        { "cut inside the count", Truncated(MessageHead(MessageTestId, 0), 1) },
        { "cut inside an argument", Truncated(valid, 2) },
        { "cut inside a length", Truncated(valid, 8) },
        { "one byte after the last argument", WithTrailingByte(valid) },
        { "huge id length", WithStatedLength(0xFFFFFFFF, 1, 3) },
        { "huge count", WithStatedLength(static_cast<std::uint32_t>(MessageTestId.size()), 0xFFFFFFFF, 3) },
        { "count without data", WithStatedLength(static_cast<std::uint32_t>(MessageTestId.size()), 4096, 3) },
        { "huge argument length", WithStatedLength(static_cast<std::uint32_t>(MessageTestId.size()), 1, 0xFFFFFFF0) },
    };
    for (const MalformedCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<std::string> arguments { "stale" };
        EXPECT_FALSE(ParseActivationMessage(testCase.bytes, MessageTestId, arguments));
        EXPECT_TRUE(arguments.empty());
    }
}

TEST(Win32ActivationMessage, SuffixIsSixteenDigitFnv1aHashThenSessionId)
{
    // FNV-1a of the empty input is its offset basis; of "a" a published value.
    EXPECT_EQ(ApplicationSessionSuffix("", 0), "cbf29ce484222325.0");
    EXPECT_EQ(ApplicationSessionSuffix("a", 1), "af63dc4c8601ec8c.1");
    // The largest session id must be written as an unsigned decimal, not as -1.
    EXPECT_EQ(ApplicationSessionSuffix("a", 4294967295u), "af63dc4c8601ec8c.4294967295");
    EXPECT_NE(ApplicationSessionSuffix("com.tovalin.one", 1), ApplicationSessionSuffix("com.tovalin.two", 1));
}

} // namespace
