// The similar-value search of a categorical field whose dictionary is full: 16,000 frequent values of 5 to
// 20 letters (names made of syllables, so that every letter occurs at every length and the letter-class
// bitmap refuses almost nothing). Measures preparing the search (the bitmap and the values by length), and
// testing rare texts: one-edit variants of frequent values (hits, whose groups grow) and texts that resemble
// none (misses, which compare against every value of the three neighbouring lengths).
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/field_hashed.h"

namespace {

constexpr int kValues = 15'999;  // codes 1 .. 15,999 beside the empty value
constexpr uint32_t kMinCases = 20;
constexpr uint32_t kRecords = 2'000'000;

const char* const kSyllables[] = {"an",  "ber", "chi", "do",  "el", "fra", "gun", "ha",  "ist",
                                  "jo",  "kel", "lu",  "mar", "ne", "or",  "pe",  "qui", "ros",
                                  "sta", "tin", "u",   "vel", "wa", "xe",  "yor", "zu"};

std::string Word(std::mt19937& random) {
    std::uniform_int_distribution<int> syllable(0, 25);
    std::uniform_int_distribution<int> length(5, 20);
    const size_t target = static_cast<size_t>(length(random));
    std::string word;
    while (word.size() < target) word += kSyllables[syllable(random)];
    word.resize(target);
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

std::vector<std::string> FrequentValues() {
    std::mt19937 random(7);
    std::set<std::string> seen;
    std::vector<std::string> values;
    while (static_cast<int>(values.size()) < kValues) {
        std::string word = Word(random);
        if (seen.insert(word).second) values.push_back(std::move(word));
    }
    return values;
}

void FillField(CQrQualityHashedField& field, const std::vector<std::string>& values) {
    field.AddValueWithCount(CQrQualityHashedField::PlaceholderText(), 0);
    for (size_t i = 0; i < values.size(); ++i) field.AddValueWithCount(values[i], kMinCases + 1 + i % 50);
}

// One-edit variants of frequent values: a changed, missing or inserted letter, or two neighbours exchanged.
std::vector<std::string> Variants(const std::vector<std::string>& values, int n) {
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        std::string text = values[pick(random)];
        const size_t at = 1 + static_cast<size_t>(i) % (text.size() - 2);
        switch (i % 4) {
            case 0:
                text[at] = text[at] == 'q' ? 'k' : 'q';
                break;
            case 1:
                text.erase(at, 1);
                break;
            case 2:
                text.insert(at, 1, 'e');
                break;
            default:
                std::swap(text[at], text[at + 1]);
                break;
        }
        texts.push_back(text);
    }
    return texts;
}

// Texts of the same letters that resemble no frequent value.
std::vector<std::string> Strangers(const std::vector<std::string>& values, int n) {
    std::mt19937 random(13);
    const std::set<std::string> known(values.begin(), values.end());
    std::vector<std::string> texts;
    while (static_cast<int>(texts.size()) < n) {
        std::string word = Word(random);
        std::swap(word[1], word[word.size() - 2]);
        word[word.size() / 2] = 'y';
        if (!known.count(word)) texts.push_back(word);
    }
    return texts;
}

void BM_FindSimilarValues(benchmark::State& state) {
    const std::vector<std::string> values = FrequentValues();
    CQrQualityHashedField field("Name", 0, 0, 0, 1, 1);
    FillField(field, values);
    for (auto _ : state) benchmark::DoNotOptimize(field.FindSimilarValues(kMinCases, kRecords));
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FindSimilarValues)->Unit(benchmark::kMillisecond);

void TestTexts(benchmark::State& state, const std::vector<std::string>& texts) {
    const std::vector<std::string> values = FrequentValues();
    CQrQualityHashedField field("Name", 0, 0, 0, 1, 1);
    FillField(field, values);
    field.FindSimilarValues(kMinCases, kRecords);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        int record = 0;
        for (const std::string& text : texts) hits += field.IsSimilarValue(text, kMinCases, ++record);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_IsSimilarValueVariants(benchmark::State& state) {
    TestTexts(state, Variants(FrequentValues(), 10'000));
}
BENCHMARK(BM_IsSimilarValueVariants)->Unit(benchmark::kMillisecond);

void BM_IsSimilarValueStrangers(benchmark::State& state) {
    TestTexts(state, Strangers(FrequentValues(), 10'000));
}
BENCHMARK(BM_IsSimilarValueStrangers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
