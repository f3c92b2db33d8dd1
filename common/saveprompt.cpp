/*
 * Plans a save dialog, shows it through the given runner and turns the answer into a path.
 * PromptForSaveFileName takes its setup from PlanSavePrompt and uses the same setup again for the
 * extension it adds afterwards. FilterPairs splits the filter for both the wildcard and the count,
 * so the two agree on what a pair is.
 */
#include "common/saveprompt.h"

#include "common/columnstring.h"

namespace {

std::vector<std::string> FilterPairs(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = filter.find('|', start);
        const std::string part =
            filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (part.empty()) break;  // "||" ends the filter
        parts.push_back(part);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // A last label without patterns is dropped, so that parts[i + 1] exists for every even i.
    if (parts.size() % 2) parts.pop_back();
    return parts;
}

}  // namespace

std::string FilterToWildcard(const std::string& filter) {
    const std::vector<std::string> parts = FilterPairs(filter);
    std::string wildcard;
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        if (patterns == "*.*") patterns = "*";
        // Covers "*.*" later in a pattern list: "*.txt;*.*" becomes "*.txt;*".
        ReplaceAll(patterns, ";*.*", ";*");
        if (!wildcard.empty()) wildcard += '|';
        wildcard += parts[i] + "|" + patterns;
    }
    return wildcard;
}

int FilterCount(const std::string& filter) {
    return static_cast<int>(FilterPairs(filter).size() / 2);
}

SaveDialogSetup PlanSavePrompt(const std::string& fallbackPath, const std::string& startPath,
                               const std::string& filter, const std::string& defaultExtension) {
    SaveDialogSetup setup;
    const std::string& from = startPath.empty() ? fallbackPath : startPath;
    const size_t slash = from.rfind('/');
    setup.name = slash == std::string::npos ? from : from.substr(slash + 1);
    // A fallback path gives only a name, never a folder. The root keeps its slash: "/a.txt" starts
    // in "/", "/tmp/a.txt" in "/tmp".
    if (!startPath.empty() && slash != std::string::npos)
        setup.folder = from.substr(0, slash == 0 ? 1 : slash);
    setup.wildcard = FilterToWildcard(filter);
    setup.defaultExtension = defaultExtension;
    if (!setup.defaultExtension.empty() && setup.defaultExtension[0] == '.')
        setup.defaultExtension.erase(0, 1);
    return setup;
}

std::string PromptForSaveFileName(SaveFileDialogRunner& runner, const std::string& fallbackPath,
                                  const std::string& startPath, const std::string& filter,
                                  const std::string& defaultExtension, int* filterIndex) {
    SaveDialogSetup setup = PlanSavePrompt(fallbackPath, startPath, filter, defaultExtension);
    std::string chosen;
    int index = 0;
    SaveFileDialogRunner::Result result = runner.Show(setup, chosen, index);
    // Only one retry: a second refusal is handled like a cancel.
    if (result == SaveFileDialogRunner::badStartName) {
        setup.name.clear();
        result = runner.Show(setup, chosen, index);
    }
    if (result != SaveFileDialogRunner::ok || chosen.empty()) return {};
    const size_t slash = chosen.rfind('/');
    const std::string file = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    // Only the name after the last slash is searched, so a point in a folder does not count:
    // "/data.d/report" with "txt" becomes "/data.d/report.txt".
    if (!setup.defaultExtension.empty() && file.find('.') == std::string::npos)
        chosen += "." + setup.defaultExtension;
    // Reached only with a chosen path; on a cancel the caller's index stays as it was.
    if (filterIndex) *filterIndex = index + 1;
    return chosen;
}
