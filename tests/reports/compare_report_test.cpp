// The similarity-rate report: rates, the ratio, shortened field names and the whole text.
#include "reports/compare_report.h"

#include <gtest/gtest.h>

#include "output/printtofile.h"

namespace {

// Checks the similarity report in two steps: first the helpers that work out rates, the ratio and
// short field names, then the text built from them. The text tests start from this one data set,
// whose counts give round figures to follow: the second part has 8 rules with 2 unmatched, a rate
// of 75, and the sample has 12 with 4 unmatched, a rate of 66. Each call returns a fresh copy, so
// a test may change its own data without affecting the others.
QrSimilarityReportData NorthSouth() {
    QrSimilarityReportData data;
    data.first = {"north.csv", "north", 1500, 10, 0, 20, ""};
    data.second = {"north.csv", "north_sub", 1500, 8, 2, 20, ""};
    data.sample = {"south.csv", "south", 1500, 12, 4, 20, ""};
    data.fields = {{"Region", 4, 5, 3, 2}, {"Shipping_Address_Line1", 0, 1, 0, 0}};
    return data;
}

// A failed write is recorded but doesn't stop the test, so the caller still compares whatever text
// was produced.
std::string Written(const QrSimilarityReportData& data, const std::string& heading = {}) {
    CQrPrintToString target(nullptr);
    EXPECT_TRUE(WriteSimilarityReport(target, heading, data));
    return target.GetText();
}

TEST(SimilarityReport, RatesAndRatio) {
    struct Case {
        // The rate is the matched share in whole percent, rounded down: 12 rules with 4 unmatched
        // give 800 / 12 = 66. No rules at all gives 0 instead of a division by zero.
        int32_t rules, withoutMatch, rate;
    } rates[] = {{8, 2, 75}, {12, 4, 66}, {0, 0, 0}, {3, 3, 0}, {7, 0, 100}};
    for (const Case& c : rates) EXPECT_EQ(QrMatchingRate(c.rules, c.withoutMatch), c.rate) << c.rules;

    // The sample's rate comes first and is divided by the sub-file's; a zero divisor gives "n/a",
    // even for 0 / 0.
    EXPECT_EQ(QrSimilarityRatioText(66, 75), "0.88");
    EXPECT_EQ(QrSimilarityRatioText(75, 75), "1.00");
    EXPECT_EQ(QrSimilarityRatioText(1, 200), "0.01");  // a double division, not an integer one
    EXPECT_EQ(QrSimilarityRatioText(50, 0), "n/a");
    EXPECT_EQ(QrSimilarityRatioText(0, 0), "n/a");
}

TEST(SimilarityReport, ShortenedNamesStayApart) {
    // 17 characters stay whole, while 18 are cut to the first 15 plus "...".
    EXPECT_EQ(QrShortenFieldNames({"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQR"}),
              (std::vector<std::string>{"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNO..."}));
    // On a clash the name gives up one more leading character for one from its end, keeping 18 in
    // all. Zone2 finds "...2" already taken by Line2, so it goes on to 13 leading characters and
    // "e2".
    EXPECT_EQ(QrShortenFieldNames({"Shipping_Address_Line1", "Shipping_Address_Line2",
                                   "Shipping_Address_City", "Shipping_Address_Zone2"}),
              (std::vector<std::string>{"Shipping_Addres...", "Shipping_Addre...2", "Shipping_Addre...y",
                                        "Shipping_Addr...e2"}));
    // A multi-byte character is never cut in two.
    const std::string name =
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::vector<std::string> cut = QrShortenFieldNames({name});
    // Length counts characters, not bytes: 15 two-byte characters make 30 bytes.
    EXPECT_EQ(cut[0], name.substr(0, 30) + "...");
    // Names that clash however they end keep the last attempt rather than looping.
    std::vector<std::string> same(20, "Identical_Long_Field_Name");
    EXPECT_EQ(QrShortenFieldNames(same).size(), 20u);
}

TEST(SimilarityReport, WholeTextForNorthAndSouth) {
    // The first sub-file's 10 rules are listed but enter neither rate.
    EXPECT_EQ(Written(NorthSouth()),
              "\tRate of similarity between the files\r\n"
              "Analysis of the First file: north.csv\r\n"
              "The file was randomly divided into two sub-files, each having  1500 records.\r\n"
              "There are 10 one-condition if-then rules in the first sub-file: north\r\n"
              "There are 8 one-condition if-then rules in the second sub-file: north_sub\r\n"
              "Rate of matching rules:  75% \r\n"
              "Analysis of the Second file: south.csv\r\n"
              "A random sample of 1500 records was selected.\r\n"
              "There are  12 one-condition if-then rules in this sample of file: south\r\n"
              "Rate of matching rules (in the First and Second files):  66% \r\n"
              "Rate of similarity between the the First and Second files:  66/75 = 0.88\r\n"
              "LIST OF THE FIELDS:\r\n"
              "No.\tField Name\tRules 1\tRules 2\tMatching Rules\tMatching Values\r\n"
              "1.\tRegion\t4\t5\t3\t2\r\n"
              "2.\tShipping_Addres...\t0\t1\t0\t0\r\n");
}

TEST(SimilarityReport, HeadingSampleLineAndNoRules) {
    QrSimilarityReportData data = NorthSouth();
    data.sample.records = 500;
    // Both counts drop to zero together, so that unmatched rules don't outnumber the rules.
    data.second.rules = 0;
    data.second.rulesWithoutMatch = 0;
    const std::string text = Written(data, "Quarterly check");
    EXPECT_EQ(text.find("\tRate of similarity between the files\r\nQuarterly check\r\nAnalysis"), 0u);
    EXPECT_NE(text.find("\r\nA random sample of 500 records was selected.\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nRate of matching rules:  0% \r\n"), std::string::npos);
    EXPECT_NE(text.find("First and Second files:  66/0 = n/a\r\n"), std::string::npos);
    // These search the whole text, so a heading or name containing "inf" or "nan" would fail them
    // too.
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

}  // namespace
