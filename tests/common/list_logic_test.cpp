#include "common/list_logic.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "common/utf8.h"
#include "tests/support/utf8_cases.h"

namespace {

// 10 pixels per character, so "..." is 30.
int TenPerCharacter(std::string_view text) {
    return static_cast<int>(QrUtf8Length(text)) * 10;
}

struct CountedLine : COrvListCtrlLine {
    explicit CountedLine(int& alive) : COrvListCtrlLine("x"), m_alive(alive) { ++m_alive; }
    ~CountedLine() override { --m_alive; }
    int& m_alive;
};

}  // namespace

TEST(ListLogic, FitTextWithEllipsis) {
    struct Case {
        const char* text;
        int width, margin;
        const char* fitted;
    };
    const Case cases[] = {
        {"abcdefgh", 64, 4, "abc..."},
        {"abcdefgh", 84, 4, "abcdefgh"},  // fits exactly
        {"", 0, 4, ""},
        {"a", 12, 4, ""},  // the lone character goes, then the dots one by one
        {"ab", 23, 4, "."},
        {"abcdefgh", 66, 12, "ab..."},
        {"äöüßéxyz", 64, 4, "äöü..."},  // characters, never bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitTextWithEllipsis(TenPerCharacter, c.text, c.width, c.margin), c.fitted) << c.text;
    // At most the first 260 bytes are kept before shortening.
    const std::string longText(1000, 'x');
    EXPECT_EQ(FitTextWithEllipsis(TenPerCharacter, longText, 5000, 0),
              std::string(260, 'x').substr(0, 260) + "...");
}

// Shortening drops whole characters as the UTF-8 table reads them: a bad byte is one character.
TEST(ListLogic, FitTextWithEllipsisDropsCharactersOfTheUtf8Table) {
    for (const qrtest::Utf8Case& c : qrtest::Utf8Cases()) {
        const int n = static_cast<int>(c.chars.size());
        if (n < 4) continue;
        SCOPED_TRACE(c.what);
        // One short of the whole text: the dots take the room of the last four characters.
        const std::string fitted = FitTextWithEllipsis(TenPerCharacter, c.bytes, 10 * n - 1, 0);
        EXPECT_EQ(Utf8ToU32(fitted), c.chars.substr(0, static_cast<size_t>(n - 4)) + U"...");
        EXPECT_EQ(fitted, c.bytes.substr(0, fitted.size() - 3) + "...");
    }
}

TEST(ListLogic, ShortenedCellIsLeftAlignedWhateverItsColumn) {
    struct Case {
        const char* text;
        int width, align;
        const char* fitted;
        int drawnAlign;
    };
    const Case cases[] = {
        {"abcdef", 72, 1, "abcdef", 1},  // fits: the column's right alignment holds
        {"abcdef", 72, 2, "abcdef", 2},
        {"abcdef", 70, 1, "ab...", 0},  // 2 pixels too wide: shortened and left aligned
        {"abcdef", 70, 2, "ab...", 0},
        {"abcdef", 70, 0, "ab...", 0},
    };
    for (const Case& c : cases) {
        const FittedCell cell = FitCell(TenPerCharacter, c.text, c.width, 12, c.align);
        EXPECT_EQ(cell.text, c.fitted) << c.width << " " << c.align;
        EXPECT_EQ(cell.align, c.drawnAlign) << c.width << " " << c.align;
    }
}

TEST(ListLogic, ColumnAtXAndFittedWidth) {
    const std::vector<int> widths = {100, 50, 80};
    int left = -1, right = -1;
    EXPECT_EQ(GetColumnAtX(widths, 120, &left, &right), 1);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 150);
    EXPECT_EQ(GetColumnAtX(widths, 0), 0);
    EXPECT_EQ(GetColumnAtX(widths, 229), 2);
    EXPECT_EQ(GetColumnAtX(widths, 230, &left, &right), -1);
    EXPECT_EQ(right, 230);  // the last column examined
    EXPECT_EQ(FittedColumnWidth(60), 75);
    EXPECT_EQ(FittedColumnWidth(85), 100);
    EXPECT_EQ(FittedColumnWidth(90), 100);
    // In a font 1.6 times the standard one the limit grows alike; a smaller font keeps it.
    EXPECT_EQ(FittedColumnWidth(140, 1.6), 155);
    EXPECT_EQ(FittedColumnWidth(200, 1.6), 160);
    EXPECT_EQ(FittedColumnWidth(90, 0.8), 100);
}

TEST(ListLogic, ImageStatesAndDragDistance) {
    unsigned state = 1, mask = 1;
    MakeListItemImageState(3, COrvListCtrlLine::kOverlayImage, state, mask);
    EXPECT_EQ(state, 0x300u);
    EXPECT_EQ(mask, 0x0F00u);
    MakeListItemImageState(2, COrvListCtrlLine::kStateImage, state, mask);
    EXPECT_EQ(state, 0x2000u);
    EXPECT_EQ(mask, 0xF000u);
    MakeListItemImageState(2, 5, state, mask);
    EXPECT_EQ(state | mask, 0u);

    CListDragTracker drag;
    EXPECT_FALSE(drag.Move(50, 50));  // no press
    drag.Press(10, 10);
    EXPECT_FALSE(drag.Move(13, 7));  // exactly 3 pixels
    EXPECT_TRUE(drag.Pending());
    EXPECT_TRUE(drag.Move(14, 10));  // 4 pixels
    EXPECT_FALSE(drag.Pending());
    EXPECT_FALSE(drag.Move(30, 30));  // once per press
}

TEST(ListLogic, LineChainOwnsItsTailAndDiesIteratively) {
    int alive = 0;
    {
        // A deep chain, built from its end so every append lands at the second place.
        std::unique_ptr<COrvListCtrlLine> head = std::make_unique<CountedLine>(alive);
        for (int i = 0; i < 200000; ++i) {
            auto line = std::make_unique<CountedLine>(alive);
            line->AppendLine(std::move(head));
            head = std::move(line);
        }
        head->AppendLine(std::make_unique<CountedLine>(alive));  // at the end of the chain
        EXPECT_EQ(alive, 200002);
        EXPECT_THROW(head->AppendLine(nullptr), CMemoryException);
    }
    EXPECT_EQ(alive, 0);
}

TEST(ListLogic, CellTipOnlyWhenTheTextDoesNotFitOrJoinsTwoColumns) {
    CellTipQuery q;
    q.column = 1;
    q.headerColumns = 3;
    q.cellText = "short";
    q.columnWidth = 200;
    q.windowLeft = 0;
    q.windowRight = 500;
    q.tipLeft = 100;
    EXPECT_EQ(CellTipText(TenPerCharacter, q), "");  // fits: no tip
    q.cellText = std::string(19, 'w');               // 190 > 200 - 32
    EXPECT_EQ(CellTipText(TenPerCharacter, q), q.cellText);

    // Two columns: a fitting column-0 cell whose second cell is wider than column 1 shows both.
    q.column = 0;
    q.headerColumns = 2;
    q.cellText = "Age";
    q.secondCellText = "between 20 and 30";
    q.columnWidth = 100;
    q.column1Width = 120;
    q.tipLeft = 0;
    EXPECT_EQ(CellTipText(TenPerCharacter, q), "Age is between 20 and 30");
}
