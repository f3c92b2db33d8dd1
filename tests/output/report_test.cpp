// A small report with headings, styles, tab columns, a glossary and the field index, written through the
// string target and through the text-file target; progress, cancel and cut-short outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/message_sink.h"
#include "model/printinfo.h"
#include "output/print_rtffile.h"
#include "output/printprogress.h"
#include "output/printtofile.h"
#include "tests/output/print_fakes.h"
#include "tests/support/test_support.h"

using qrtest::FakePrintContext;
using qrtest::RecordingPrintUi;

namespace {

using qrtest::ReadFile;

// Fields: 0 "Age", 1 "City", 2 "Income".
void WriteIfThenRule(CQrPrintInfo& t, FakePrintContext& c) {
    // One BeginItem/EndItem pair is one step of the progress: the two rules of the sample give
    // "item 0" and "item 1". A pending cancel is thrown inside this function, so no text of the
    // rule may be expected in the output after it.
    t.BeginItem(nullptr);
    // AppendBreak(0) moves on to the next tab column and AppendBreak(1) ends the line. In plain
    // text they come out as "\t" and "\r\n", so this line gives "1)\t".
    t.AppendInt(t.NextItemNumber()).AppendText(")").AppendBreak(0);
    t.AppendText("If ").AppendText(t.ItalicOn()).AppendCString(c.Field(0).GetName());
    t.AppendText(t.ItalicOff()).AppendText(" is 30 ... 40").AppendBreak(1);
    // Puts no text here: the number of the current item is filed under the field for the index
    // printed at the end. Age is filed by both rules and so gets "1, 2" there.
    t.AddRuleToIndex(c.Field(0));
    t.AppendBreak(0).AppendText("Then ").AppendText(t.ItalicOn()).AppendCString(c.Field(1).GetName());
    t.AppendText(t.ItalicOff())
        .AppendText(" is ")
        .AppendText(t.BoldOn())
        .AppendText("Oslo")
        .AppendText(t.BoldOff());
    t.AppendBreak(1);
    t.AddRuleToIndex(c.Field(1));
    // With three decimals 0.9 comes out as "0.900".
    t.AppendBreak(0).AppendText("Rule's probability: ").SetPrecision(3).AppendDouble(0.9);
    t.AppendText(", cases: ").ResetNumberFormat();
    // The count is printed as 1234, without the thousands separator that AppendDouble puts into
    // 2,512.50. The second break leaves the empty line after the rule.
    t.AppendULong(1234).AppendBreak(1).AppendBreak(1);
    t.EndItem();
    // The text of an item is held back until this call; a file target has nothing of the rule in
    // its file before it.
    t.FlushBlock();
}

void WriteFormulaRule(CQrPrintInfo& t, FakePrintContext& c) {
    t.BeginItem(nullptr);
    // The numbering runs on across the sections, so this is rule 2 although it is the first under
    // its heading.
    t.AppendInt(t.NextItemNumber()).AppendText(")").AppendBreak(0);
    // Codes are handed out in the order in which they are first asked for, not by field number:
    // field 2 becomes "A" here and field 0 "B" on the next line.
    t.AppendText(t.GetGlossaryCode(c.Field(2))).AppendText(" = ").SetPrecision(2).AppendDouble(2512.5);
    // The two decimals set for the factor still hold for the constant, which gives "-1,000.00".
    t.AppendText(" * ").AppendText(t.GetGlossaryCode(c.Field(0))).AppendText(" + ").AppendDouble(-1000);
    t.ResetNumberFormat();
    t.AppendBreak(1);
    t.AddRuleToIndex(c.Field(2));
    // Income is filed before Age, yet the index lists Age first: its order does not follow the
    // order of these calls.
    t.AddRuleToIndex(c.Field(0));
    // 97.26 is rounded to "97.3" and padded on the left to six characters. With the blank of the
    // text before it, three blanks follow the colon.
    t.AppendBreak(0).AppendText("Accuracy level : ").SetFieldWidth(6).SetPrecision(1).AppendDouble(97.26);
    t.AppendText(" %").ResetNumberFormat();
    t.AppendBreak(1).AppendBreak(1);
    t.EndItem();
    t.FlushBlock();
}

void WriteGlossary(CQrPrintInfo& t, FakePrintContext& c) {
    t.BeginHeading();
    t.AppendText(t.UnderlineOn()).AppendText("Glossary:").AppendText(t.UnderlineOff()).AppendBreak(1);
    t.EndHeading();
    // The same order in which WriteFormulaRule asked for the codes, so that the glossary reads A,
    // B. The codes asked for again here are the ones given before.
    for (size_t field : {2u, 0u}) {
        t.AppendBreak(0).AppendText(t.GetGlossaryCode(c.Field(field))).AppendBreak(0);
        t.AppendText(t.ItalicOn()).AppendCString(c.Field(field).GetName()).AppendText(t.ItalicOff());
        t.AppendBreak(1);
    }
    t.AppendBreak(1);
}

// A section heading: the title in bold, then an empty line.
void WriteSectionHeading(CQrPrintInfo& t, const std::string& title) {
    t.BeginHeading();
    t.AppendText(t.BoldOn()).AppendText(title).AppendText(t.BoldOff()).AppendBreak(1).AppendBreak(1);
    t.EndHeading();
}

// The run report as a writer issues it, in the order of calls of one complete output.
void WriteSampleReport(CQrPrintInfo& t, FakePrintContext& c) {
    t.ReserveLines(40);
    // The stops are filled in first, then applied, before the document begins. The plain text
    // shows nothing of their positions, since a column there is a single tab.
    t.GetTabStops() = {450, 3510};
    t.ApplyTabStops();
    t.BeginDocument();
    WriteSectionHeading(t, "IF-THEN RULES:");
    WriteIfThenRule(t, c);
    WriteSectionHeading(t, "FORMULA RULES:");
    WriteFormulaRule(t, c);
    WriteGlossary(t, c);
    t.EndDocument();
    t.Flush();
    // The index is filled by AddRuleToIndex while the rules are written, so it has to be printed
    // last; printed earlier it would lack the later rules.
    t.GetIndex().Print(t);
}

// Compared whole by the string target, the text file and the retry test, so a change to one of the
// writers above has to be repeated here. Bold, italic and underline leave no mark in it.
const char* const kSampleReport =
    "IF-THEN RULES:\r\n\r\n"
    "1)\tIf Age is 30 ... 40\r\n"
    "\tThen City is Oslo\r\n"
    "\tRule's probability: 0.900, cases: 1234\r\n\r\n"
    "FORMULA RULES:\r\n\r\n"
    "2)\tA = 2,512.50 * B + -1,000.00\r\n"
    "\tAccuracy level :   97.3 %\r\n\r\n"
    "Glossary:\r\n"
    "\tA\tIncome\r\n"
    "\tB\tAge\r\n\r\n"
    "\r\nFIELD INDEX\r\n\r\nField\t\t\tRule #\t\t\t\t\r\n\r\n"
    "Age   \r\n\t1, 2\r\n\r\n"
    "City   \r\n\t1\r\n\r\n"
    "Income   \r\n\t2\r\n\r\n";

// Records the progress steps a target makes.
class RecordingProgress : public CQrPrintProgress {
public:
    // Items, pages and texts go into one list, so that a test can check their order among each
    // other and not just their number.
    bool StepItem(int32_t item) override {
        steps.push_back("item " + std::to_string(item));
        return true;
    }
    bool StepPage(int32_t step) override {
        steps.push_back("page " + std::to_string(step));
        return true;
    }
    void SetStepText(const std::string& text, bool keep) override {
        // The keep flag is added as a word, so that a comparison of the list also covers the flag.
        steps.push_back("text " + text + (keep ? " kept" : ""));
    }
    std::vector<std::string> steps;
};

}  // namespace

TEST(SampleReport, StringTargetHoldsTheWholeText) {
    FakePrintContext context({"Age", "City", "Income"});
    CQrPrintToString target(&context);
    ASSERT_FALSE(target.IsFailed());
    // BeginOutput and EndOutput answer 1 for success; a printer target that cannot write its PDF
    // answers 0 at the end.
    EXPECT_EQ(target.BeginOutput(), 1);
    WriteSampleReport(target, context);
    EXPECT_EQ(target.EndOutput(), 1);
    EXPECT_EQ(target.GetText(), kSampleReport);
    EXPECT_FALSE(target.IsFileOpen());
    // A relative name, so this looks in the working directory of the test run.
    EXPECT_FALSE(std::filesystem::exists("000.txt"));
    EXPECT_TRUE(target.IsKindOf(QR_RUNTIME_CLASS(CQrPrintInfo)));
    EXPECT_STREQ(target.GetRuntimeClass()->m_lpszClassName, "CQrPrintToString");
    // The export finds the fields of the codes through the string target.
    EXPECT_EQ(target.FindGlossaryCode("A"), 3);
    // The answer is the field's number counted from 1: "A" stands for field 2 and gives 3, "B" for
    // field 0 and gives 1.
    EXPECT_EQ(target.FindGlossaryCode("B"), 1);
}

TEST(SampleReport, TextFileTargetWritesTheSameBytes) {
    qrtest::ScratchDir dir;
    FakePrintContext context({"Age", "City", "Income"});
    {
        // The inner scope ends the target before the file is read, so the comparison sees the file
        // as the target leaves it behind.
        CQrPrintToFile target(&context, (dir / "report.txt").string());
        ASSERT_FALSE(target.IsFailed());
        WriteSampleReport(target, context);
        EXPECT_FALSE(target.IsFailed());
    }
    EXPECT_EQ(ReadFile(dir / "report.txt"), kSampleReport);
}

TEST(SampleReport, ProgressStepsOfItemsAndIndex) {
    FakePrintContext context({"Age", "City", "Income"});
    RecordingProgress progress;
    context.progress = &progress;
    CQrPrintToString target(&context);
    WriteSampleReport(target, context);
    target.SetProgressText("Printing page 1");
    // Items are stepped from 0 although the rules are numbered from 1. The page steps come from
    // printing the index, after both items. SetProgressText passes its text on with the keep flag
    // set.
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"item 0", "item 1", "page 0", "page 1", "page 2",
                                                        "page 3", "text Printing page 1 kept"}));
}

TEST(TextFileTarget, LinesEndWithCarriageReturnAndLineFeed) {
    qrtest::ScratchDir dir;
    FakePrintContext context;
    {
        CQrPrintToFile target(&context, (dir / "a.txt").string());
        target.AppendText("a\r\nb");
        // Flush ends the unfinished line "b" with "\r\n", although the text given had no line end
        // there.
        target.Flush();
        // An empty rest after the last line end is no line.
        target.AppendText("c\r\n");
        target.Flush();
    }
    EXPECT_EQ(ReadFile(dir / "a.txt"), "a\r\nb\r\nc\r\n");
}

TEST(TextFileTarget, HeadingsReachTheFileBeforeTheItems) {
    qrtest::ScratchDir dir;
    FakePrintContext context;
    CQrPrintToFile target(&context, (dir / "h.txt").string());
    target.BeginHeading();
    target.AppendText("HEADING").AppendBreak(1);
    // A heading is held back like an item, until EndHeading writes it without waiting for a flush.
    EXPECT_EQ(ReadFile(dir / "h.txt"), "");
    target.EndHeading();
    EXPECT_EQ(ReadFile(dir / "h.txt"), "HEADING\r\n");
    target.AppendText("item").AppendBreak(1);
    // The line end alone does not send the item out; it waits for FlushBlock.
    EXPECT_EQ(ReadFile(dir / "h.txt"), "HEADING\r\n");
    target.FlushBlock();
    EXPECT_EQ(ReadFile(dir / "h.txt"), "HEADING\r\nitem\r\n");
}

// The dialog offers a report's name, never the source: the source's file is refused with the reason.
TEST(TextFileTarget, AsksForTheNameOfAReportAndRefusesTheSource) {
    // Never handed to the target: it answers the dialogs while it exists, so it has to stand
    // before the target, whose constructor already asks for the name.
    RecordingPrintUi ui;
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    qrtest::ScratchDir dir;
    FakePrintContext context;
    context.source = (dir / "staff.csv").string();
    // The answers are used in turn. The source's own path is refused with a message box and the
    // dialog comes again, which then takes chosen.txt: two prompts and one box.
    ui.answers = {context.source, (dir / "chosen.txt").string()};
    CQrPrintToFile target(&context);
    ASSERT_EQ(ui.prompts.size(), 2u);
    EXPECT_EQ(ui.prompts[0].startName, "report.txt");
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_NE(sink.Boxes()[0].text.find("is a file of the data"), std::string::npos) << sink.Boxes()[0].text;
    EXPECT_EQ(ui.prompts[0].filter, "Text Files(*.txt)|*.txt|All Files(*.*)|*.*||");
    EXPECT_EQ(ui.prompts[0].extension, "txt");
    EXPECT_FALSE(target.IsFailed());
    EXPECT_EQ(target.GetPath(), (dir / "chosen.txt").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "chosen.txt"));  // created by the first write only
}

TEST(TextFileTarget, CancelledNameDialogLeavesTheTargetFailed) {
    RecordingPrintUi ui;
    FakePrintContext context;
    // No answer is queued, which counts as a cancelled dialog, so the target has failed before
    // anything is written.
    CQrPrintToFile target(&context);
    EXPECT_TRUE(target.IsFailed());
    // Text given to a failed target is dropped without an error, so a writer need not check the
    // state before each call.
    target.AppendText("x");
    target.Flush();
    EXPECT_FALSE(target.IsFileOpen());
}

TEST(TextFileTarget, FileErrorRetryWithAnotherNameOrCancel) {
    qrtest::ScratchDir dir;
    FakePrintContext context({"Age", "City", "Income"});
    // Neither folder exists, so the file cannot be created. That shows at the first write, not
    // when the target is constructed.
    const std::string missing = (dir / "no" / "such" / "r.txt").string();
    {
        RecordingPrintUi ui;
        // Retry in the error box leads to the name dialog, which starts at the path that failed,
        // with an empty name.
        ui.retry = true;
        ui.answers = {(dir / "other.txt").string()};
        CQrPrintToFile target(&context, missing);
        WriteSampleReport(target, context);
        EXPECT_FALSE(target.IsFailed());
        EXPECT_EQ(ui.fileErrors, std::vector<std::string>{missing});
        ASSERT_EQ(ui.prompts.size(), 1u);
        EXPECT_EQ(ui.prompts[0].startName, "");
        EXPECT_EQ(ui.prompts[0].startPath, missing);
    }
    // The whole text is there: what was being written when the first name failed is not lost but
    // goes to the new file.
    EXPECT_EQ(ReadFile(dir / "other.txt"), kSampleReport);
    {
        RecordingPrintUi ui;  // Cancel in the error box
        CQrPrintToFile target(&context, missing);
        target.AppendText("x").AppendBreak(1);
        target.Flush();
        EXPECT_TRUE(target.IsFailed());
        EXPECT_EQ(ui.fileErrors.size(), 1u);
        target.Flush();  // a failed target writes nothing more and asks nothing more
        EXPECT_EQ(ui.fileErrors.size(), 1u);
    }
    // The missing folders are not created on the way, neither by the retry nor by the cancelled
    // output.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(TextFileTarget, FileErrorBoxGoesThroughTheMessageSink) {
    qrtest::ScratchDir dir;
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    // No RecordingPrintUi stands here, so the error comes as a real message box, and the sink
    // answers it with Cancel.
    sink.QueueAnswers({IDCANCEL});
    FakePrintContext context;
    const std::string missing = (dir / "none" / "r.txt").string();
    CQrPrintToFile target(&context, missing);
    target.AppendText("x");
    target.Flush();
    EXPECT_TRUE(target.IsFailed());
    ASSERT_EQ(sink.Boxes().size(), 1u);
    // The mask keeps just the button set of the box type, so an icon flag does not disturb the
    // comparison.
    EXPECT_EQ(sink.Boxes()[0].type & MB_TYPEMASK, MB_RETRYCANCEL);
    EXPECT_NE(sink.Boxes()[0].text.find("File " + missing), std::string::npos) << sink.Boxes()[0].text;
}

TEST(TextFileTarget, ExistingFileIsEmptied) {
    qrtest::ScratchDir dir;
    // The temporary stream closes the file at the end of the statement, before the target opens
    // it. The old text is longer than the new, so a file not emptied would show its tail.
    std::ofstream(dir / "old.txt") << "old content that is longer";
    FakePrintContext context;
    {
        CQrPrintToFile target(&context, (dir / "old.txt").string());
        target.AppendText("new");
        target.Flush();
    }
    EXPECT_EQ(ReadFile(dir / "old.txt"), "new\r\n");
}

// A file target told to write its file whole keeps an earlier file of that name until the output is
// complete: ended without completing (a cancel, a failure) it leaves the earlier bytes and nothing beside
// them; completing gives the new text the name, and what is written after that still reaches the file. A
// name that cannot be given (a folder stands there) shows the file error and leaves nothing behind. For the
// text and the RTF file targets.
template <typename Target, typename Make>
void CheckWholeFileTarget(const std::string& name, const std::string& text, Make make) {
    SCOPED_TRACE(name);
    qrtest::ScratchDir dir;
    FakePrintContext context;
    const std::filesystem::path path = dir / name;
    // The names in the folder, sorted, because a directory iterator gives its entries in no fixed
    // order.
    const auto names = [&dir] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    std::ofstream(path) << "earlier";
    {
        std::unique_ptr<Target> target = make(context, path.string());
        // Called before the first text in each use here, since it decides where the writing goes:
        // to a partial file beside the final name.
        target->WriteWholeFile();
        target->AppendText(text).AppendBreak(1);
        target->Flush();
        // Even after a flush the final name still holds the old bytes; the new ones are in the
        // second file of the folder.
        EXPECT_EQ(ReadFile(path), "earlier");
        EXPECT_EQ(names().size(), 2u) << "the partial file beside it";
    }
    // The target went out of scope without CompleteFile, so its partial file has been removed.
    EXPECT_EQ(ReadFile(path), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{name});
    {
        std::unique_ptr<Target> target = make(context, path.string());
        target->WriteWholeFile();
        target->AppendText(text).AppendBreak(1);
        target->Flush();
        EXPECT_TRUE(target->CompleteFile());
        // Completing does not end the target: later text goes on into the file that now bears the
        // final name.
        target->AppendText("after");
        target->Flush();
    }
    const std::string written = ReadFile(path);
    // Searched for and not compared whole, because the RTF target surrounds the text with its own
    // markup.
    EXPECT_NE(written.find(text), std::string::npos) << written;
    EXPECT_NE(written.find("after"), std::string::npos) << written;
    EXPECT_EQ(names(), std::vector<std::string>{name});

    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    const std::filesystem::path folder = dir / ("folder-" + name);
    std::filesystem::create_directory(folder);
    // The file inside keeps the folder from being empty, so that a replacement of an empty folder
    // cannot pass for success, and it shows afterwards that nothing was deleted.
    std::ofstream(folder / "inside") << "kept";
    {
        std::unique_ptr<Target> target = make(context, folder.string());
        target->WriteWholeFile();
        target->AppendText(text).AppendBreak(1);
        target->Flush();
        EXPECT_FALSE(target->CompleteFile());
        EXPECT_TRUE(target->IsFailed());
    }
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_NE(sink.Boxes()[0].text.find(folder.string()), std::string::npos) << sink.Boxes()[0].text;
    EXPECT_EQ(ReadFile(folder / "inside"), "kept");
    // The sorted list begins with the folder, as "f" comes before "r"; a partial file left behind
    // would be a third name.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder-" + name, name}));
}

TEST(WholeFileTargets, AnEarlierFileKeepsItsBytesUntilTheOutputIsComplete) {
    CheckWholeFileTarget<CQrPrintToFile>("r.txt", "new text", [](FakePrintContext& c, const std::string& p) {
        return std::make_unique<CQrPrintToFile>(&c, p);
    });
    CheckWholeFileTarget<CQrPrintToRulesRTFFile>(
        "r.rtf", "new text", [](FakePrintContext& c, const std::string& p) {
            return std::make_unique<CQrPrintToRulesRTFFile>(&c, nullptr, p);
        });
}

// A whole-file target given a symbolic link replaces the file the link names (the link stays) and keeps
// that file's permissions; a name of 249 bytes takes its partial name within the system's limit.
template <typename Target, typename Make>
void CheckWholeFileThroughALink(const std::string& extension, Make make) {
    SCOPED_TRACE(extension);
    qrtest::ScratchDir dir;
    FakePrintContext context;
    // With ".txt" this is 245 letters and 4 for the extension. On a system with the usual limit of
    // 255 bytes, 6 are left for what the partial name adds.
    const std::string longName = std::string(249 - extension.size(), 'r') + extension;
    std::ofstream(dir / ("real" + extension)) << "earlier";
    ::chmod((dir / ("real" + extension)).c_str(), 0600);
    // The link's target is relative and is resolved from the link's own folder, the scratch
    // folder.
    std::filesystem::create_symlink("real" + extension, dir / ("link" + extension));
    // Only the link leads to an earlier file; the long name is created new.
    for (const std::string& name : {"link" + extension, longName}) {
        SCOPED_TRACE(name.size());
        std::unique_ptr<Target> target = make(context, (dir / name).string());
        target->WriteWholeFile();
        target->AppendText("new text").AppendBreak(1);
        target->Flush();
        EXPECT_TRUE(target->CompleteFile());
    }
    // Renaming the partial file onto the link's own name would have put a plain file in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ("link" + extension)));
    EXPECT_NE(ReadFile(dir / ("real" + extension)).find("new text"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir / ("real" + extension)).c_str(), &st), 0);
    // 0600 is narrower than the mode a new file usually gets, so a replacement that does not copy
    // the permissions would show here.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFile(dir / longName).find("new text"), std::string::npos);
}

TEST(WholeFileTargets, ALinkIsWrittenThroughAndTheReplacedFileKeepsItsPermissions) {
    CheckWholeFileThroughALink<CQrPrintToFile>(".txt", [](FakePrintContext& c, const std::string& p) {
        return std::make_unique<CQrPrintToFile>(&c, p);
    });
    CheckWholeFileThroughALink<CQrPrintToRulesRTFFile>(".rtf", [](FakePrintContext& c, const std::string& p) {
        return std::make_unique<CQrPrintToRulesRTFFile>(&c, nullptr, p);
    });
}

// ---- Cancel and cut-short outputs ----

namespace {

// The command's side of an output: runs the writer and reports how it ended.
template <typename Target>
std::string RunOutput(Target& target, FakePrintContext& context) {
    // A cancel and a wish for fewer rules leave the writer as exceptions, while a failed target
    // lets it run to its end and has to be asked afterwards.
    try {
        WriteSampleReport(target, context);
    } catch (const CQrPrintPercentDialogException&) {
        return "cancelled";
    } catch (const CQrReduceRulesException&) {
        return "reduce";
    }
    return target.IsFailed() ? "not completed" : "completed";
}

// A headless print box whose pump can report the end of the program.
class PumpedPrintModel : public CQrPrintPercentModel {
public:
    using CQrPrintPercentModel::CQrPrintPercentModel;
    bool programEnding = false;
    int pumps = 0;

protected:
    // Answering false tells the box that the program is ending; the count shows that the steps
    // came through here.
    bool DispatchWaitingMessages() override {
        ++pumps;
        return !programEnding;
    }
};

}  // namespace

TEST(PrintCancel, CancelLeavesTheWriterAtTheNextItem) {
    qrtest::ScratchDir dir;
    FakePrintContext context({"Age", "City", "Income"});
    CQrPrintPercentModel box(2, 3, true);
    context.progress = &box;
    CQrPrintToFile target(&context, (dir / "c.txt").string());
    // Continue changes nothing; "Cancel Printing" closes the box and the next step throws.
    box.ApplyCancelChoice(CQrPrintCancelChoice::ContinuePrinting, true);
    EXPECT_TRUE(box.IsOpen());
    target.BeginHeading();
    target.AppendText("HEAD").AppendBreak(1);
    target.EndHeading();
    // The choice only marks the box. Nothing is thrown here but at the next step, inside the
    // writer.
    box.ApplyCancelChoice(CQrPrintCancelChoice::CancelPrinting, true);
    EXPECT_FALSE(box.IsOpen());
    EXPECT_EQ(RunOutput(target, context), "cancelled");
    // The first heading was written before the first item's step threw.
    EXPECT_EQ(ReadFile(dir / "c.txt"), "HEAD\r\nIF-THEN RULES:\r\n\r\n");
}

TEST(PrintCancel, ReduceThrowsFromItemAndPageSteps) {
    FakePrintContext context({"Age", "City", "Income"});
    {
        CQrPrintPercentModel box(2, 3, true);
        context.progress = &box;
        CQrPrintToString target(&context);
        box.ApplyCancelChoice(CQrPrintCancelChoice::ReduceRules, true);
        EXPECT_EQ(RunOutput(target, context), "reduce");
        // The section heading is complete, and the text stops before the first rule.
        EXPECT_EQ(target.GetText(), "IF-THEN RULES:\r\n\r\n");
    }
    {
        CQrPrintPercentModel box(2, 3, true);
        context.progress = &box;
        CQrPrintToString target(&context);
        // No report is written to this target, so the index gets an entry by hand.
        target.AddRuleToIndex(context.Field(0));
        box.ApplyCancelChoice(CQrPrintCancelChoice::ReduceRules, true);
        EXPECT_THROW(target.GetIndex().Print(target), CQrReduceRulesException);
    }
    {
        // Esc in the cancel box cancels printing.
        CQrPrintPercentModel box(2, 3, true);
        context.progress = &box;
        CQrPrintToString target(&context);
        // The false says that the box was not closed with OK; the choice passed with it is then
        // ignored.
        box.ApplyCancelChoice(CQrPrintCancelChoice::ReduceRules, false);
        EXPECT_THROW(target.StepPageProgress(nullptr, 1), CQrPrintPercentDialogException);
    }
    // The boxes lived in the inner blocks, and the context would otherwise keep pointing at the
    // last one.
    context.progress = nullptr;
}

TEST(PrintCancel, EndOfProgramCutsTheStepsShortWithoutThrowing) {
    FakePrintContext context({"Age", "City", "Income"});
    PumpedPrintModel box(2, 3, true);
    context.progress = &box;
    box.programEnding = true;
    // A cancelled box would throw at its next step, but the end of the program goes first: the
    // steps return false instead.
    box.SetCancelled();
    EXPECT_FALSE(box.StepItem(1));
    EXPECT_FALSE(box.StepPage(1));
    CQrPrintToString target(&context);
    // The writer does not stop at a step that returns false; it runs through and the target counts
    // as completed.
    EXPECT_EQ(RunOutput(target, context), "completed");
    // At one pump for each step, the two direct calls above make 2; anything more comes from the
    // writer's own steps.
    EXPECT_GT(box.pumps, 2);
    context.progress = nullptr;
}

TEST(PrintCancel, MemoryFailureMarksTheOutputNotCompleted) {
    FakePrintContext context;
    CQrPrintToString target(&context);
    // No memory can hold so many characters. The failure is kept as the target's state and does
    // not reach the caller as an exception.
    target.ReserveChars(SIZE_MAX);
    EXPECT_TRUE(target.IsFailed());
}
