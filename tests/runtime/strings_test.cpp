// String values: limits, errors, ordering and value semantics.
#include <gtest/gtest.h>

#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

std::string text(std::size_t n, char c) { return std::string(n, c); }

// The longest value is 32750 bytes: 16375 + 16375 just reaches it, 16376 + 16375 = 32751 goes one
// over. The error ends the run from inside str_concat, so the refused join stands last and the
// good one is copied into a host string before it.
TEST(Strings, JoinUpToTheLimitAndNoFurther) {
    TestPc t;
    std::string joined;
    t.run([&](Runtime& rt) {
        StrValue j = str_concat(rt, value_of(rt, text(16375, 'a')), value_of(rt, text(16375, 'b')));
        joined = bytes_of(rt, j);
        StrVar v{};
        str_assign(rt, v, j);
        str_concat(rt, value_of(rt, text(16376, 'a')), value_of(rt, text(16375, 'b')));
    });
    EXPECT_EQ(joined.size(), 32750u);
    EXPECT_EQ(joined, text(16375, 'a') + text(16375, 'b'));
    EXPECT_EQ(t.error(), kErrorTooLong);
    EXPECT_EQ(t.return_code(), 0);
}

TEST(Strings, FromBytesRefusesALongerValueBeforeMakingIt) {
    TestPc t;
    std::uint16_t live_before = 0, live_at_error = 0;
    t.run([&](Runtime& rt) {
        StrValue full = value_of(rt, text(32750, 'x'));  // fills a fresh area exactly
        EXPECT_EQ(full.length, 32750);
        live_before = rt.strings.live_values;
        // The refused call does not return, so the count expected after it is noted beforehand. A
        // value made before its length was checked would leave the count one higher.
        live_at_error = live_before;
        value_of(rt, text(32751, 'x'));
    });
    EXPECT_EQ(t.error(), kErrorTooLong);
    EXPECT_EQ(t.rt().strings.live_values, live_at_error);
}

TEST(Strings, TheValueAfterTheLastOneAllowedRaises14) {
    TestPc t;
    std::uint16_t made = 0;
    t.run([&](Runtime& rt) {
        // The loop has no exit of its own: the raised error ends the run from inside value_of. The
        // temporaries are not consumed, so each pass adds one to the count, and made keeps the
        // count of the last pass that succeeded.
        for (;;) {
            value_of(rt, "v");
            made = rt.strings.live_values;
        }
    });
    EXPECT_EQ(t.error(), kErrorTooManyValues);
    EXPECT_EQ(made, 30719);
}

TEST(Strings, EmptyValuesCostNothingEvenAtTheLimit) {
    TestPc t;
    std::uint16_t live = 0;
    t.run([&](Runtime& rt) {
        // Takes the count to its limit with temporaries that are not consumed; one more non-empty
        // value would raise kErrorTooManyValues.
        for (int i = 0; i < 30719; ++i) value_of(rt, "v");
        live = rt.strings.live_values;
        // None of these may fail with 14 or 7.
        value_of(rt, "");
        str_left(rt, str_empty(), 0);
        str_concat(rt, str_empty(), str_empty());
        StrVar v{};
        str_assign(rt, v, str_empty());
    });
    EXPECT_EQ(live, 30719);
    EXPECT_EQ(t.error(), 0);
}

TEST(Strings, MemoryRunsOutOnlyWhenNoStorageIsFreeOfValues) {
    TestPc t;
    // Leaves room for two storage areas. An area is full at 32750 bytes, so a 30000-byte value
    // leaves at most 2750 there and the next one of that size needs the other area.
    t.memory_after_data = 2 * StringSpace::area_paragraphs;
    bool reused_after_give_back = false;
    t.run([&](Runtime& rt) {
        // Fill both areas, then let the first area's values go.
        StrVar first{}, second{};
        str_assign(rt, first, value_of(rt, text(30000, 'a')));
        str_assign(rt, second, value_of(rt, text(30000, 'b')));
        str_assign(rt, first, str_empty());
        // No area has 30000 bytes free but the emptied one: it serves again.
        StrVar third{};
        str_assign(rt, third, value_of(rt, text(30000, 'c')));
        // Read inside the run, since the next value_of ends it. Checking second as well shows that
        // reusing the emptied area left the other one alone.
        reused_after_give_back =
            bytes_of(rt, str_var(third)) == text(30000, 'c') && bytes_of(rt, str_var(second)) == text(30000, 'b');
        // Both areas now hold a value: nothing can be given back.
        value_of(rt, text(30000, 'd'));
    });
    EXPECT_TRUE(reused_after_give_back);
    EXPECT_EQ(t.error(), kErrorOutOfMemory);
}

TEST(Strings, LeftTakesTheFirstBytes) {
    TestPc t;
    std::string zero, two, whole, more;
    t.run([&](Runtime& rt) {
        StrVar v{};
        str_assign(rt, v, value_of(rt, "ABCD"));
        zero = bytes_of(rt, str_left(rt, str_var(v), 0));
        two = bytes_of(rt, str_left(rt, str_var(v), 2));
        whole = bytes_of(rt, str_left(rt, str_var(v), 4));
        // A count past the end gives the whole text and no error. The negative count after it ends
        // the run, so that call has to stand last.
        more = bytes_of(rt, str_left(rt, str_var(v), 100));
        str_left(rt, str_var(v), -1);
    });
    EXPECT_EQ(zero, "");
    EXPECT_EQ(two, "AB");
    EXPECT_EQ(whole, "ABCD");
    EXPECT_EQ(more, "ABCD");
    EXPECT_EQ(t.error(), kErrorArgument);
}

TEST(Strings, CompareOrdersBytesUnsignedThenByLength) {
    struct Case {
        std::string left, right;
        Ordering expected;
    };
    // Bytes are compared up to the shorter length, and length decides when those are equal. As a
    // signed character \xC9 would be negative and come before Z. The texts with a zero byte give
    // their length, as the conversion of a plain literal would stop at the zero.
    const Case cases[] = {
        {"", "", Ordering::equal},
        {"A", "", Ordering::greater},
        {"", "A", Ordering::less},
        {"AB", "ABC", Ordering::less},
        {"ABC", "AB", Ordering::greater},
        {"a", "B", Ordering::greater},
        {"Z", "\xC9", Ordering::less},  // a box-drawing character orders after ASCII
        {std::string("A\0B", 3), std::string("A\0C", 3), Ordering::less},
        {"SAME", "SAME", Ordering::equal},
    };
    TestPc t;
    t.run([&](Runtime& rt) {
        for (const auto& c : cases) {
            EXPECT_EQ(str_compare(rt, value_of(rt, c.left), value_of(rt, c.right)), c.expected)
                << c.left << " against " << c.right;
        }
        EXPECT_EQ(rt.strings.live_values, 0) << "compare consumes its temporary operands";
    });
    EXPECT_EQ(t.error(), 0);
}

TEST(Strings, VariablesBehaveAsValues) {
    TestPc t;
    t.run([&](Runtime& rt) {
        StrVar a{}, b{};
        str_assign(rt, a, value_of(rt, "HELLO"));
        // An operand that is a variable is read where it lies and stays unchanged.
        StrValue joined = str_concat(rt, str_var(a), value_of(rt, "!"));
        EXPECT_EQ(bytes_of(rt, joined), "HELLO!");
        EXPECT_EQ(bytes_of(rt, str_var(a)), "HELLO");
        str_consume(rt, joined);
        // Assigning a variable copies it: the two no longer share storage.
        str_assign(rt, b, str_var(a));
        EXPECT_NE(b.value.off, a.value.off);
        str_assign(rt, a, value_of(rt, "OTHER"));
        EXPECT_EQ(bytes_of(rt, str_var(b)), "HELLO");
        // Self-assignment keeps the value; the empty value releases the old one.
        const std::uint16_t live = rt.strings.live_values;
        // Source and target are the same storage here: releasing the old value before reading the
        // new one could lose the text. The unchanged count shows that no extra copy stays behind.
        str_assign(rt, a, str_var(a));
        EXPECT_EQ(bytes_of(rt, str_var(a)), "OTHER");
        EXPECT_EQ(rt.strings.live_values, live);
        str_assign(rt, a, str_empty());
        EXPECT_EQ(rt.strings.live_values, live - 1);
        EXPECT_EQ(a.value.length, 0);
    });
    EXPECT_EQ(t.error(), 0);
}

TEST(Strings, ValuesHoldAnyByte) {
    TestPc t;
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string back;
    t.run([&](Runtime& rt) { back = bytes_of(rt, str_concat(rt, value_of(rt, all), value_of(rt, all))); });
    EXPECT_EQ(back, all + all);
}

TEST(Strings, LiteralEntriesAreLengthAndBytes) {
    // An entry is a two-byte length, low byte first, then that many bytes. The first takes 2 + 3
    // bytes, so the second starts at offset 5; the empty text still takes its two length bytes, so
    // the third starts at 7.
    const std::uint8_t block[] = {3, 0, 'A', 'B', 'C', 0, 0, 2, 0, 0xC9, 0x00};
    const LiteralPool pool{block, sizeof block};
    TestPc t;
    std::string first, empty, third;
    t.run([&](Runtime& rt) {
        first = bytes_of(rt, str_literal(rt, pool, 0));
        empty = bytes_of(rt, str_literal(rt, pool, 5));
        third = bytes_of(rt, str_literal(rt, pool, 7));
    });
    EXPECT_EQ(first, "ABC");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(third, std::string("\xC9\x00", 2));
}

}  // namespace
}  // namespace zum::test
