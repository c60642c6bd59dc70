// Room for large texts: the content is kept whatever the size, the room asked for is there to
// be written, and a text with room enough is left as it is.

#include "platform/large_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::platform {
namespace {

// Each kind of string (the stream reader keeps its bytes as char8_t).
template <typename Text>
void ExpectRoomOfEverySize()
{
    using Char = typename Text::value_type;
    const size_t sizes[] = { 0, 100, kLargeTextBytes - 1, kLargeTextBytes, 3 * kLargeTextBytes + 5 };
    const Text letter(reinterpret_cast<const Char*>("Dear Sam,"));
    for (const Text& before : { Text(), letter, Text(70000, Char('k')) }) {
        for (size_t bytes : sizes) {
            SCOPED_TRACE(std::to_string(before.size()) + " into " + std::to_string(bytes));
            Text text = before;
            ReserveLargeText(text, bytes);
            EXPECT_TRUE(text == before);
            EXPECT_GE(text.capacity(), bytes);
            // Filled to its room without growing: the room is the string's own.
            const Char* data = text.data();
            text.resize(text.capacity(), Char('x'));
            EXPECT_EQ(text.data(), data);
            EXPECT_EQ(text.compare(0, before.size(), before), 0);
            EXPECT_EQ(text.find_first_not_of(Char('x'), before.size()), Text::npos);
        }
    }
}

TEST(LargeTextTest, RoomOfEverySizeKeepsTheTextAndCanBeWrittenWhole)
{
    ExpectRoomOfEverySize<std::string>();
    ExpectRoomOfEverySize<std::u8string>();
}

TEST(LargeTextTest, TextWithRoomEnoughIsLeftAsItIs)
{
    std::string text(200, 'a');
    text.reserve(2 * kLargeTextBytes);
    const char* data = text.data();
    const size_t capacity = text.capacity();
    for (size_t bytes : { size_t(0), size_t(200), kLargeTextBytes, capacity }) {
        ReserveLargeText(text, bytes);
        EXPECT_EQ(text.data(), data);
        EXPECT_EQ(text.capacity(), capacity);
        EXPECT_EQ(text, std::string(200, 'a'));
    }
}

}
}
