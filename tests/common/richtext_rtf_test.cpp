/*
 * Checks reading RTF into the report text, writing it back out, and the streams that carry it to
 * and from memory and files. The reader tests compare plain text, run styles and colours with
 * hand-counted positions, then feed in broken and random input. The writer tests rely on the
 * reader, since what was written is parsed again and compared run by run. The stream tests cover
 * chunked reading with a callback that can cancel, file round trips, line end conversion and
 * errors thrown while a block is moved.
 */
#include "common/richtext_rtf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "common/message_pump.h"
#include "common/richtext_stream.h"
#include "common/win32file.h"

namespace {

// Parsing yields only content; loading it into a text makes the position, line and attribute
// queries available to the tests.
ReportText Read(const std::string& rtf) {
    ReportText text;
    text.Load(RtfSubsetReader::Parse(rtf));
    return text;
}

// Returns void because the fatal ASSERT_EQ needs that. It leaves this helper when the run counts
// differ, which keeps the loop from indexing past the shorter list.
void ExpectSameContent(const ReportText& a, const ReportText& b) {
    EXPECT_EQ(a.GetText(), b.GetText());
    const auto ra = a.GetRuns(), rb = b.GetRuns();
    ASSERT_EQ(ra.size(), rb.size());
    for (size_t i = 0; i < ra.size(); ++i) {
        EXPECT_EQ(ra[i].start, rb[i].start) << i;
        EXPECT_TRUE(ra[i].attr == rb[i].attr) << i;
    }
}

}  // namespace

TEST(RtfSubsetReader, SampleStreamReadsTextRunsAndColours) {
    const ReportText text = Read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil MS Sans Serif;}}{\\colortbl ;\\red200\\green0\\blue0;}"
        "\\plain\\b Rule 1\\plain  text\\par\\cf1 red\\cf0\\par}");
    // One blank after a control word only ends that word, so the second blank after \plain is text
    // and lands at position 6. The colour table opens with an empty entry, which is why \cf1 is
    // the red one and \cf0 the automatic colour.
    EXPECT_EQ(text.GetText(), "Rule 1 text\nred\n");
    EXPECT_TRUE(text.GetAttrAt(0).bold);
    EXPECT_TRUE(text.GetAttrAt(5).bold);
    EXPECT_FALSE(text.GetAttrAt(6).bold);
    EXPECT_EQ(text.GetAttrAt(12).fore, QrRgb(200, 0, 0));
    EXPECT_EQ(text.GetAttrAt(15).fore, kQrAutoColour);
    EXPECT_EQ(text.GetFontFace(), "MS Sans Serif");
}

TEST(RtfSubsetReader, ViewHeaderWithTabsAndStyles) {
    QrRtfHeader header;
    header.tabStops = {720, 3600};
    // The header text leaves its outer group open, so the body added here has to supply the
    // closing brace.
    const ReportText text =
        Read(QrRtfHeaderText(header) + "\\plain \\b 12\\plain \\i Age\\plain  is\\tab 5\\par }");
    EXPECT_EQ(text.GetText(), "12Age is\t5\n");
    EXPECT_EQ(text.LineCount(), 2);
    EXPECT_TRUE(text.GetAttrAt(0).bold);
    EXPECT_TRUE(text.GetAttrAt(2).italic);
    EXPECT_FALSE(text.GetAttrAt(5).italic || text.GetAttrAt(5).bold);
    EXPECT_EQ(text.GetTabStops(), (std::vector<uint32_t>{720, 3600}));
    EXPECT_EQ(text.GetDefaultTab(), 720u);
}

TEST(RtfSubsetReader, HeaderColoursAndHighlight) {
    QrRtfHeader header;  // grey 128
    // The body names colours by table number, so the same string can be read behind both kinds of
    // header. Entry 1, used as the highlight, differs between them: 224 grey for a view and 192
    // for a file.
    const std::string body = "\\cf2 a\\cf3 b\\cf4 c\\cf5 d\\cf0\\highlight1 e\\highlight0 f}";
    const ReportText view = Read(QrRtfHeaderText(header) + body);
    EXPECT_EQ(view.GetAttrAt(0).fore, QrRgb(200, 0, 0));
    EXPECT_EQ(view.GetAttrAt(1).fore, QrRgb(128, 128, 128));
    EXPECT_EQ(view.GetAttrAt(2).fore, QrRgb(0, 100, 0));
    EXPECT_EQ(view.GetAttrAt(3).fore, QrRgb(200, 100, 0));
    EXPECT_EQ(view.GetAttrAt(4).back, QrRgb(224, 224, 224));
    EXPECT_EQ(view.GetAttrAt(5).back, kQrAutoColour);
    header.file = true;
    header.face = "DejaVu Sans";
    header.fontSizeTenths = 100;
    const ReportText file = Read(QrRtfHeaderText(header) + body);
    EXPECT_EQ(file.GetText(), "abcdef");
    EXPECT_EQ(file.GetAttrAt(4).back, QrRgb(192, 192, 192));
    EXPECT_EQ(file.GetFontFace(), "DejaVu Sans");  // the "{\f3\f Face;}" entry
    EXPECT_EQ(file.GetFontHeight(), 200);          // \fs20: 10 points
}

TEST(RtfSubsetReader, EscapesAndCharacterForms) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1 a\\{b\\}\\\\c\\par d}", "a{b}\\c\nd"},
        {"{\\rtf1 caf\\'e9}", "caf\xC3\xA9"},
        {"{\\rtf1 \\u233?t\\u-3988?}", "\xC3\xA9t\xEF\x81\xAC"},  // -3988 is U+F06C
        {"{\\rtf1\\uc2 \\u233xyz}", "\xC3\xA9z"},
        {"{\\rtf1 \\u55357?\\u56832?}", "\xF0\x9F\x98\x80"},              // a surrogate pair
        {"{\\rtf1 raw \xC3\xA9 and \xE9}", "raw \xC3\xA9 and \xC3\xA9"},  // UTF-8, else Windows-1252
        {"{\\rtf1 \xEF\xBF\xBD}", "\xEF\xBF\xBD"},                  // U+FFFD itself is well-formed UTF-8
        {"{\\rtf1 \xF0\x9F\x98\x80}", "\xF0\x9F\x98\x80"},          // so is a four-byte character
        {"{\\rtf1 \xC0\xAF}", "\xC3\x80\xC2\xAF"},                  // an overlong form is not
        {"{\\rtf1 \xED\xA0\x80}", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // nor an encoded surrogate
        {"{\\rtf1 {\\*\\generator x;}{\\info{\\title t}}a\\foo123 b}", "ab"},
        {"{\\rtf1 a\\page b\\line c}", "ab\nc"},
        {"{\\rtf1\\ltrpar \\ltrchRULES 1}", "RULES 1"},  // text right after the header's last word
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.rtf).GetText(), c.text) << c.rtf;
}

TEST(RtfSubsetReader, MalformedInputNeverCrashes) {
    EXPECT_EQ(Read("{\\rtf1 {\\b x").GetText(), "x");
    EXPECT_EQ(Read("\\foo123 y").GetText(), "y");
    // The second brace closes nothing, and what follows the end of the outermost group is not read
    // as text.
    EXPECT_EQ(Read("{\\rtf1 a}} b").GetText(), "a");
    EXPECT_EQ(Read("{\\rtf1 x\\").GetText(), "x");
    EXPECT_EQ(Read("{\\rtf1 \\'4").GetText(), "4");
    // Only the final "z" is checked, which shows that numbers far out of range do not derail the
    // reading after them.
    EXPECT_EQ(Read("{\\rtf1 \\cf99999999999999 \\fs-5 \\u99999999999 ?z}").GetText().back(), 'z');
    // Random bytes, weighted to the RTF's special characters.
    std::mt19937 random(7);
    // The bytes C3 and A9 form "é" when they meet and are malformed when apart, and FF never
    // occurs in UTF-8, so both ways of decoding get exercised.
    const std::string alphabet = "{}\\'*abcu0123456789- ;\xC3\xA9\xFF";
    for (int round = 0; round < 2000; ++round) {
        std::string rtf;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i) rtf += alphabet[random() % alphabet.size()];
        ReportText text = Read(rtf);
        // Whatever the input, no run may start behind the end of the text, as code that walks the
        // runs would then index past it.
        for (const QrTextRun& run : text.GetRuns()) ASSERT_LE(run.start, text.GetLength());
    }
    // Damaged report documents: bytes changed, dropped and repeated at random.
    QrRtfHeader header;
    header.file = true;
    header.face = "F";
    // Starts from a valid document that mixes a skipped group, styles, escapes, colours and both
    // character forms, so that small damage reaches deeper into the reader than pure noise does.
    const std::string good =
        QrRtfHeaderText(header) +
        "{\\*\\x y}\\b 1\\plain\\i  a\\{\\}\\\\\\cf2\\highlight1 b\\u233?\\'e9\\tab\\par }";
    for (int round = 0; round < 3000; ++round) {
        std::string rtf = good;
        // Makes one to four edits per round. Each replaces a byte, drops up to 8 or repeats up to
        // 15 in place.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            const size_t at = random() % rtf.size();
            switch (random() % 3) {
                case 0:
                    rtf[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    rtf.erase(at, 1 + random() % 8);
                    break;
                default:
                    rtf.insert(at, rtf.substr(at, random() % 16));
                    break;
            }
            // Erasing can use up the whole string, and the next edit would then take a remainder
            // by zero when it picks a position.
            if (rtf.empty()) rtf = "{";
        }
        ReportText text = Read(rtf);
        for (const QrTextRun& run : text.GetRuns()) ASSERT_LE(run.start, text.GetLength());
    }
    // A deep nest of groups.
    EXPECT_EQ(Read(std::string(100000, '{') + "x").GetText(), "x");
}

TEST(RtfWriter, WriteThenReadKeepsTextAndRuns) {
    ReportText text = Read(
        "{\\rtf1{\\colortbl ;\\red1\\green2\\blue3;}\\b bold {braces}\\plain\\i  back\\\\slash\\tab t\\par"
        "\\ul\\cf1 u\\highlight1 h\\plain  caf\\u233? \\u55357?\\u56832?\\par}");
    text.SetRangeTextColor(0, 2, QrRgb(9, 8, 7));  // a colour outside the header's table
    const std::string rtf = RtfWriter::Write(text);
    for (unsigned char c : rtf) ASSERT_LT(c, 0x80) << "non-ASCII byte in the RTF";
    EXPECT_NE(rtf.find("\\u233?"), std::string::npos);
    ExpectSameContent(Read(rtf), text);

    QrRtfWriteOptions file;
    file.header.file = true;
    file.header.face = "Face";
    file.header.fontSizeTenths = 120;
    const std::string fileRtf = RtfWriter::Write(text, file);
    // \plain also resets the font, so the file form must name font and size again after it. Sizes
    // are in half points: 120 tenths are 12 points, hence \fs24.
    EXPECT_NE(fileRtf.find("\\plain\\f3\\fs24 "), std::string::npos);
    ExpectSameContent(Read(fileRtf), text);
}

TEST(RtfHeader, GreyFallsBackToTheMeanOfWindowColours) {
    EXPECT_EQ(QrRtfGrey(QrRgb(128, 128, 128), QrRgb(255, 255, 255), 0), QrRgb(128, 128, 128));
    // Here the grey equals the colour next to it and would not show, so each channel becomes the
    // mean of the other two colours: (255 + 0) / 2, cut to 127.
    EXPECT_EQ(QrRtfGrey(QrRgb(255, 255, 255), QrRgb(255, 255, 255), QrRgb(0, 0, 0)), QrRgb(127, 127, 127));
    EXPECT_EQ(QrRtfBaseFontCode(100), "\\f3\\fs20 ");
    // Half points keep a size such as 10.5: 105 tenths give \fs21.
    EXPECT_EQ(QrRtfBaseFontCode(105), "\\f3\\fs21 ");
}

TEST(RichEditStreams, FastPrintChunksPumpsAndCancelKeepsTheLastTwoCharacters) {
    HeadlessMessagePump pump;
    ScopedMessagePump scope(pump);
    std::string body;
    while (body.size() < 200000) body += "\\b x\\plain  yz\\par ";
    const std::string rtf = "{\\rtf1 " + body + "}";

    int pumped = 0;
    // Queues harmless events so that the number handled shows how often the stream let the pump
    // run. The minimum below covers a read with more chunks than events.
    for (int i = 0; i < 100; ++i) pump.Post([&pumped] { ++pumped; });
    int asked = 0;
    ReportText whole;
    COrvRichEditFastPrint all(rtf.data(), rtf.size(), [&asked] { return ++asked > 0; });
    EXPECT_EQ(all.GetStepValue(), 0);
    all.StreamIn(whole, SF_RTF);
    EXPECT_GT(all.GetChunksRead(), 40);
    EXPECT_EQ(pumped, std::min(all.GetChunksRead(), 100));  // one event per chunk
    // Each repeated piece is 19 bytes of RTF and yields the five characters "x yz" plus a line
    // end, so a character lost or doubled at a chunk border would change the total.
    EXPECT_EQ(whole.GetText().size(), body.size() / 19 * 5);

    // A cancel after the third chunk: the stream ends with the text's own last two characters.
    int calls = 0;
    // The callback agrees three times and refuses on the fourth, so three full chunks arrive. The
    // two characters sent after them include the closing brace, which ends the outer group even
    // though the middle is missing.
    COrvRichEditFastPrint cancelled(rtf.data(), rtf.size(), [&calls] { return ++calls < 4; });
    char buffer[COrvRichEditFastPrint::kChunkSize];
    std::string streamed;
    // A count of 0 marks the end of the stream, and the last piece can be shorter than the buffer,
    // so only n bytes are appended.
    for (size_t n; (n = cancelled.ReadChunk(buffer, sizeof buffer)) != 0;) streamed.append(buffer, n);
    EXPECT_EQ(streamed.size(), 3 * sizeof buffer + 2);
    EXPECT_EQ(streamed.substr(streamed.size() - 2), " }");
    EXPECT_EQ(COrvRichEditFastPrint("", 0).ReadChunk(buffer, 0), 0u);
}

TEST(RichEditStreams, FileStreamsRoundTripAndStopOnErrors) {
    // The process id in the name keeps test runs that go on at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qr_stream_" + std::to_string(::getpid()) + ".rtf"))
            .string();
    ReportText text = Read("{\\rtf1\\b a\\plain  b\\par\\i c\\u233?\\par}");
    {
        // Each stream lives in a block of its own, so it is gone before the next one opens the
        // same path.
        COrvRichEditStream out(path, CWin32File::accessWrite, CWin32File::createAlways);
        EXPECT_EQ(out.StreamOut(text, SF_RTF), 0);
    }
    ReportText back;
    {
        COrvRichEditStream in(path, CWin32File::accessRead, CWin32File::openExisting);
        EXPECT_EQ(in.StreamIn(back, SF_RTF), 0);
    }
    ExpectSameContent(back, text);
    {
        COrvRichEditStream out(path, CWin32File::accessWrite, CWin32File::createAlways);
        // Mixes a CR LF pair with a lone CR. Reading as plain text must turn each into a single
        // line feed, without an empty line from the pair.
        EXPECT_EQ(out.WriteAll("one\r\ntwo\rthree"), 0);
    }
    {
        COrvRichEditStream in(path, CWin32File::accessRead, CWin32File::openExisting);
        in.StreamIn(back, SF_TEXT);
    }
    EXPECT_EQ(back.GetText(), "one\ntwo\nthree");
    std::filesystem::remove(path);

    // A block operation that throws ends the stream with error 1 and nothing passes on.
    class Failing : public COrvRichEditStream {
    public:
        // The cast makes the argument a file pointer, which settles the choice of constructor. No
        // file is needed, as both block operations are replaced.
        Failing() : COrvRichEditStream(static_cast<CWin32File*>(nullptr)) {}
        size_t ReadBlock(char*, size_t) override { throw std::runtime_error("read"); }
        size_t WriteBlock(const char*, size_t) override { throw std::runtime_error("write"); }
    } failing;
    EXPECT_EQ(failing.StreamIn(back, SF_RTF), 1);
    EXPECT_EQ(failing.StreamOut(text, SF_RTF), 1);
}
