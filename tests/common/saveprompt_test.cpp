/*
 * Runs the save prompt against a scripted dialog, so no window opens: each test queues the
 * dialog's results, then checks the returned path, the filter index and the setups the dialog was
 * given.
 */
#include "common/saveprompt.h"

#include <gtest/gtest.h>

namespace {
class ScriptedDialog : public SaveFileDialogRunner {
public:
    Result Show(const SaveDialogSetup& setup, std::string& chosenPath, int& filterIndex) override {
        shown.push_back(setup);
        // The setup was pushed just before, so the first call reads result 0; at() throws if the
        // prompt asks more often than scripted.
        const Result r = results.at(shown.size() - 1);
        if (r == ok) chosenPath = answer, filterIndex = index;
        return r;
    }
    std::vector<Result> results;
    std::vector<SaveDialogSetup> shown;
    std::string answer;
    int index = 0;
};
}  // namespace

TEST(SavePrompt, FiltersBecomeWildcards) {
    const std::string filter = "Text (*.txt)|*.txt|All (*.*)|*.*||";
    EXPECT_EQ(FilterToWildcard(filter), "Text (*.txt)|*.txt|All (*.*)|*");
    EXPECT_EQ(FilterCount(filter), 2);
    // The first double bar ends the filter, so the text after it is dropped.
    EXPECT_EQ(FilterToWildcard("Docs|*.rtf;*.*||ignored|x"), "Docs|*.rtf;*");
    EXPECT_EQ(FilterCount(""), 0);
}

TEST(SavePrompt, ReturnsThePathAndTheOneBasedFilterIndex) {
    ScriptedDialog dialog;
    dialog.results = {SaveFileDialogRunner::ok};
    dialog.answer = "/out/report";
    dialog.index = 1;
    int index = 0;
    // The dialog's zero-based index 1 comes back as 2, and the bare name gains .txt although the
    // All filter is chosen.
    EXPECT_EQ(PromptForSaveFileName(dialog, "/data/in.csv", "", "Text (*.txt)|*.txt|All (*.*)|*.*||", "txt",
                                    &index),
              "/out/report.txt");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(dialog.shown[0].name, "in.csv");
    EXPECT_EQ(dialog.shown[0].folder, "");

    ScriptedDialog cancel;
    cancel.results = {SaveFileDialogRunner::cancel};
    index = 7;
    EXPECT_EQ(PromptForSaveFileName(cancel, "", "/home/u/r.rtf", "RTF|*.rtf||", "rtf", &index), "");
    // Cancelling must leave the caller's index as it was.
    EXPECT_EQ(index, 7);
    EXPECT_EQ(cancel.shown[0].folder, "/home/u");
    EXPECT_EQ(cancel.shown[0].name, "r.rtf");

    ScriptedDialog retry;
    retry.results = {SaveFileDialogRunner::badStartName, SaveFileDialogRunner::ok};
    retry.answer = "/x/y.rtf";
    // A rejected start name leads to a second showing with the name emptied and the folder kept.
    EXPECT_EQ(PromptForSaveFileName(retry, "", "/home/u/bad\x01name", "RTF|*.rtf||", "rtf"), "/x/y.rtf");
    ASSERT_EQ(retry.shown.size(), 2u);
    EXPECT_EQ(retry.shown[1].name, "");
    EXPECT_EQ(retry.shown[1].folder, "/home/u");
}
