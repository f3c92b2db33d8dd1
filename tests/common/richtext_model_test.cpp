/*
 * Checks the report text model: a UTF-8 string cut into lines, with style runs over it, a
 * selection and an observer that hears of changes. Positions are byte offsets and a range leaves
 * out its end, so expected numbers can be counted off the sample strings by hand. Many tests start
 * from the same six-byte, two-line text, move the selection and then ask for text, format or runs.
 * Search tests route beeps and message boxes into a recording sink, and observer tests detach the
 * observer before it goes out of scope.
 */
#include "common/richtext_model.h"

#include <gtest/gtest.h>

#include "common/archive.h"
#include "common/message_sink.h"

namespace {

QrTextAttr Bold() {
    QrTextAttr a;
    a.bold = true;
    return a;
}

// "ab\ncd\n" with "b\nc" bold.
ReportText TwoLines() {
    ReportText text;
    ReportTextContent content;
    content.text = "ab\ncd\n";
    // A run lasts until the next one starts, so bold covers positions 1 to 3: "b", the line end
    // and "c". It starts and stops in mid-line and crosses a line end, which makes both splitting
    // per line and merging back visible.
    content.runs = {{0, {}}, {1, Bold()}, {4, {}}};
    text.Load(content);
    return text;
}

// Counts the calls that carry no data and keeps the arguments of the others in order, so a test
// can tell one notification for a whole range from several smaller ones.
class RecordingObserver : public ReportTextObserver {
public:
    void OnTextReplaced() override { ++replaced; }
    void OnFontChanged() override { ++fonts; }
    void OnStyleChanged(size_t start, size_t end) override { styled.push_back({start, end}); }
    void OnSelectionChanged() override { ++selections; }
    void OnRedrawLock(bool locked) override { locks.push_back(locked); }
    int replaced = 0, fonts = 0, selections = 0;
    std::vector<std::pair<size_t, size_t>> styled;
    std::vector<bool> locks;
};

}  // namespace

TEST(ReportTextLines, IndexLengthAndLineOfPosition) {
    ReportText text = TwoLines();
    ASSERT_EQ(text.LineCount(), 3);  // the empty line after the last line end counts
    EXPECT_EQ(text.LineIndex(1), 3);
    EXPECT_EQ(text.LineIndex(2), 6);
    EXPECT_EQ(text.LineIndex(3), -1);
    EXPECT_EQ(text.LineLength(0), 2u);
    EXPECT_EQ(text.LineLength(2), 0u);
    EXPECT_EQ(text.LineFromChar(2), 0);  // the line end belongs to its line
    EXPECT_EQ(text.LineFromChar(3), 1);
    EXPECT_EQ(text.LineFromChar(100), 2);
    EXPECT_EQ(text.GetLine(1), "cd");
}

TEST(ReportTextLines, RunsAreSplitPerLineAndMergeBackWhole) {
    ReportText text = TwoLines();
    ASSERT_EQ(text.LineRuns(1).size(), 2u);
    EXPECT_TRUE(text.LineRuns(1)[0].attr.bold);
    // Run starts stay offsets into the whole text even when asked for per line: "d" is at 4, not
    // at 1 within its line. GetRuns then shows no extra run at 3, where the bold merely continues
    // on the next line.
    EXPECT_EQ(text.LineRuns(1)[1].start, 4u);
    const std::vector<QrTextRun> runs = text.GetRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].start, 1u);
    EXPECT_EQ(runs[2].start, 4u);
}

TEST(ReportTextSelection, EndMinusOneNoSelectionAndCodePointBoundaries) {
    ReportText text;
    text.SetText("h\xC3\xA9llo");  // "héllo": é is two bytes
    text.SetSel(1, -1);
    EXPECT_EQ(text.GetSelText(), "\xC3\xA9llo");
    text.SetSel(2, 4);  // 2 is inside é: moved back to its start
    EXPECT_EQ(text.GetSelStart(), 1u);
    // A start of -1 drops the selection, whereas -1 as the end, used above, means the end of the
    // text.
    text.SetSel(-1, 0);
    EXPECT_EQ(text.GetSelStart(), text.GetSelEnd());
    EXPECT_EQ(text.PositionAfter(1), 3u);
    EXPECT_EQ(text.PositionBefore(3), 1u);
}

TEST(ReportTextFormat, UniformMaskOverRangeAndCaret) {
    ReportText text = TwoLines();
    text.SetSel(1, 4);  // "b\nc": all bold
    QrSelFormat f = text.GetSelFormat();
    // A mask bit is set when the whole range agrees on that attribute. Taking in "d" at position 4
    // clears the bold bit alone; italic is off throughout, so it still counts as uniform.
    EXPECT_EQ(f.mask, static_cast<uint32_t>(QrFmtAll));
    EXPECT_TRUE(f.attr.bold);
    text.SetSel(1, 5);  // the "d" is not bold
    f = text.GetSelFormat();
    EXPECT_EQ(f.mask & QrFmtBold, 0u);
    EXPECT_NE(f.mask & QrFmtItalic, 0u);
    text.SetSel(2, 2);  // caret after the bold "b": answers for it
    EXPECT_TRUE(text.GetSelFormat().attr.bold);
}

TEST(ReportTextRestyle, RangeSplitsAndMergesRunsAcrossLines) {
    ReportText text = TwoLines();
    RecordingObserver observer;
    text.SetObserver(&observer);
    // The range crosses a line end and a bold run, yet the colour must leave bold alone, stop
    // before position 5 and reach the observer as a single call with the range as given.
    text.SetRangeTextColor(0, 5, QrRgb(200, 0, 0));
    EXPECT_EQ(text.GetAttrAt(0).fore, QrRgb(200, 0, 0));
    EXPECT_TRUE(text.GetAttrAt(1).bold);
    EXPECT_EQ(text.GetAttrAt(4).fore, QrRgb(200, 0, 0));
    EXPECT_EQ(text.GetAttrAt(5).fore, kQrAutoColour);
    ASSERT_EQ(observer.styled.size(), 1u);
    EXPECT_EQ(observer.styled[0], std::make_pair(size_t{0}, size_t{5}));
    // Italic on and off again leaves the runs as they were.
    const size_t before = text.RunCount();
    // Italic on "b" alone splits the bold run. Switching it off must join the pieces again, or run
    // counts would grow with each edit.
    text.SetRangeItalic(1, 2, true);
    EXPECT_TRUE(text.GetAttrAt(1).italic);
    EXPECT_FALSE(text.GetAttrAt(2).italic);
    text.SetRangeItalic(1, 2, false);
    EXPECT_EQ(text.RunCount(), before);
    // Locals are destroyed in reverse order, so the observer goes before the text. Detaching it
    // first means the text cannot call an object that is gone.
    text.SetObserver(nullptr);
}

TEST(ReportTextRestyle, LinesTextColorStopsAtTheLastLineOrTheEnd) {
    ReportText text = TwoLines();
    // The first line must exist, but the last may lie past the end: 5 fails on a text of three
    // lines, while 1 to 99 colours everything from "cd" on, including the line end at 5.
    EXPECT_FALSE(text.SetLinesTextColor(5, 6, 1));
    EXPECT_TRUE(text.SetLinesTextColor(0, 0, 1));
    EXPECT_EQ(text.GetAttrAt(1).fore, 1u);
    EXPECT_EQ(text.GetAttrAt(2).fore, kQrAutoColour);  // the line end stays
    EXPECT_TRUE(text.SetLinesTextColor(1, 99, 2));
    EXPECT_EQ(text.GetAttrAt(5).fore, 2u);
}

TEST(ReportTextFind, CaseWholeWordAndWrap) {
    ReportText text;
    text.SetText("x 512 12 y Abc");
    struct Case {
        const char* what;
        size_t from;
        bool matchCase, wholeWord;
        long expected;
    } cases[] = {
        {"12", 0, false, false, 3},  {"12", 0, false, true, 6},  {"abc", 0, false, false, 11},
        {"abc", 0, true, false, -1}, {"Ab", 0, false, true, -1}, {"y", 10, false, false, -1},
    };
    // In the sample, "512" spans 2 to 4 and the separate "12" starts at 6, so a plain search gives
    // 3 and a whole-word one 6. FindText does not wrap: "y" sits at 9 and is not found from 10.
    for (const Case& c : cases)
        EXPECT_EQ(text.FindText(c.what, c.from, text.GetLength(), c.matchCase, c.wholeWord), c.expected)
            << c.what;

    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    // The caret goes to the end, so only a wrapped search can reach the "12" at 6. Passing over
    // the one inside "512" shows that the whole-word option also holds after the wrap.
    text.SetSel(static_cast<long>(text.GetLength()), -1);
    EXPECT_TRUE(text.FindAndSelect("12", true, false, true));
    EXPECT_EQ(sink.BeepCount(), 1u);  // one beep for the wrap
    EXPECT_EQ(text.GetSelStart(), 6u);
    EXPECT_EQ(text.GetSelEnd(), 8u);
    EXPECT_FALSE(text.FindAndSelect("q", true, false, false));
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "The string 'q' was not found.");
}

TEST(ReportTextFind, CaseFoldingBeyondAscii) {
    ReportText text;
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it. With "ß" taking two bytes, the second word starts at
    // byte 8.
    text.SetText(
        "Stra\xC3\x9F"
        "e \xC3\x84PFEL");  // "Straße ÄPFEL"
    EXPECT_EQ(text.FindText("\xC3\xA4pfel", 0, text.GetLength(), false, true), 8);
}

TEST(ReportTextNumber, SelectsTheDigitsAroundTheCaret) {
    ReportText text;
    text.SetText("Rules 123, 45");
    struct Case {
        long caret;
        bool found;
        size_t start, end;
    } cases[] = {{6, true, 6, 9}, {8, true, 6, 9}, {9, true, 6, 9}, {10, false, 10, 10}, {13, true, 11, 13}};
    // The caret may stand before, inside or right behind the digits: 6, 8 and 9 all select 6 to 9.
    // At 10 it is between the comma and a blank, so the call fails and the caret stays put.
    for (const Case& c : cases) {
        text.SetSel(c.caret, c.caret);
        EXPECT_EQ(text.SelectNumberAtCaret(), c.found) << c.caret;
        EXPECT_EQ(text.GetSelStart(), c.start) << c.caret;
        EXPECT_EQ(text.GetSelEnd(), c.end) << c.caret;
    }
}

TEST(ReportTextRedraw, NestedLocksRepaintOnceAndWholeFontKeepsSelection) {
    ReportText text = TwoLines();
    RecordingObserver observer;
    text.SetObserver(&observer);
    text.SetSel(3, 5);
    {
        CRichEditRedrawLock outer(text);
        CRichEditRedrawLock inner(text);
        text.SetWholeTextFont("DejaVu Sans", 200);
        // The inner lock adds no second report. Only the last release at the closing brace sends
        // false, so the observer sees one locked period.
        EXPECT_EQ(observer.locks, std::vector<bool>{true});
    }
    EXPECT_EQ(observer.locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(text.GetFontFace(), "DejaVu Sans");
    EXPECT_EQ(text.GetFontHeight(), 200);
    EXPECT_EQ(observer.fonts, 1);
    EXPECT_EQ(observer.replaced, 0);
    EXPECT_EQ(text.GetSelStart(), 3u);
    EXPECT_EQ(text.GetSelEnd(), 5u);
    text.UnlockRedraw();  // an extra unlock changes nothing
    EXPECT_EQ(text.GetRedrawLockCount(), 0);
    text.SetObserver(nullptr);
}

TEST(ReportTextContent, AppendStyledTextKeepsEarlierRuns) {
    ReportText text = TwoLines();
    text.AppendStyledText("ef", Bold());
    EXPECT_EQ(text.GetText(), "ab\ncd\nef");
    // Appending must not restyle what was there: the old last character at 5 stays plain, and the
    // new bold starts at 6.
    EXPECT_TRUE(text.GetAttrAt(1).bold);
    EXPECT_FALSE(text.GetAttrAt(5).bold);
    EXPECT_TRUE(text.GetAttrAt(7).bold);
}

TEST(ReportTextDefaultFormat, SerializesFontChoiceAndAppliesToTheSelection) {
    COrvRichEditCtrlFormat format;
    EXPECT_EQ(format.height, 220);
    EXPECT_EQ(format.face, "Arial");
    // Weight 700 counts as bold, and the size comes in tenths of a point: 100 is 10 points, which
    // at 20 twips a point gives a height of 200.
    format.SetFromFontChoice(700, true, false, 100, "Face");
    EXPECT_EQ(format.effects, uint32_t{COrvRichEditCtrlFormat::Bold | COrvRichEditCtrlFormat::Italic});
    EXPECT_EQ(format.height, 200);
    format.colour = QrRgb(1, 2, 3);

    // The byte layout is pinned, not just the round trip: numbers take four bytes, low byte first,
    // and the face name follows a length byte.
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        format.Serialize(ar);
        ar.Close();
    }
    // effects 3, height 200, "Face", colour as 0x00BBGGRR.
    const std::vector<uint8_t> expected{3, 0, 0, 0, 200, 0, 0, 0, 4, 'F', 'a', 'c', 'e', 1, 2, 3, 0};
    EXPECT_EQ(stream.GetData(), expected);
    CMemoryArchiveStream in(stream.GetData());
    CArchive load(in, CArchive::load);
    COrvRichEditCtrlFormat back;
    back.Serialize(load);
    EXPECT_EQ(back.colour, QrRgb(1, 2, 3));
    EXPECT_EQ(back.face, "Face");

    // Fractions are cut off: 220 * 96 / 1440 is 14.67 and gives -14, and going back gives 14 *
    // 1440 / 96 = 210. A height can therefore shrink on a round trip through pixels.
    EXPECT_EQ(LogFontHeightFromTwips(220, 96), -14);
    EXPECT_EQ(TwipsFromLogFontHeight(-14, 96), 210);

    ReportText text = TwoLines();
    text.DefaultFormat() = format;
    text.SetSel(3, 4);
    text.ApplyDefaultFormat();
    EXPECT_TRUE(text.GetAttrAt(3).italic);
    EXPECT_EQ(text.GetAttrAt(3).fore, QrRgb(1, 2, 3));
    EXPECT_FALSE(text.GetAttrAt(4).italic);
}

TEST(ReportTextFind, RequestFromTheSelection) {
    ReportText text = TwoLines();
    QrFindRequest request;
    request.fromSelection = request.format = true;
    EXPECT_FALSE(text.GetSelectionTextAndFormat(request));  // nothing selected
    text.SetSel(0, 2);                                      // "ab": only "b" bold
    ASSERT_TRUE(text.GetSelectionTextAndFormat(request));
    EXPECT_EQ(request.text, "ab");
    EXPECT_FALSE(request.bold);  // not uniform: left as it was
    request.bold = true;
    text.SetSel(1, 2);
    ASSERT_TRUE(text.GetSelectionTextAndFormat(request));
    EXPECT_TRUE(request.bold);
    // The new text is plain, so the bold flag still set from the step before must be overwritten
    // with false. The blanks around the word are trimmed, and a selection of nothing else counts
    // as empty.
    text.SetText("  word  ");
    text.SetSel(0, -1);
    request.word = true;
    ASSERT_TRUE(text.GetSelectionTextAndFormat(request));
    EXPECT_EQ(request.text, "word");
    EXPECT_FALSE(request.bold);  // the word option takes all three
    text.SetSel(0, 2);
    EXPECT_FALSE(text.GetSelectionTextAndFormat(request));  // only blanks
}
