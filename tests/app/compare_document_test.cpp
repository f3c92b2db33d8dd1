// The comparison document: while it is set and the comparison reads the other file, the analysis context
// of that file finds the field at the same number in the comparison document's field list.
#include "app/compare_document.h"

#include <gtest/gtest.h>

#include "common/run_counter.h"
#include "tests/app/doc_test_support.h"

namespace qrtest {
namespace {

using CompareDocumentTest = DocFixture;

TEST_F(CompareDocumentTest, TheOtherFilesContextReachesTheComparisonDocumentsFieldsOnlyWhileItIsSet) {
    auto compared = NewDoc();
    ASSERT_TRUE(BindTable(*compared, ResultsTableText(), "first.txt"));
    const CQr2InputResult& fields = compared->GetContext();
    ASSERT_GT(fields.GetFieldCount(), 1);
    auto other = NewDoc();
    const CQr2InputResult& reading = other->GetContext();

    const CQrRunCounter saved = g_RunCounter;
    g_RunCounter.m_nMode = QrCompareOtherFile;
    EXPECT_EQ(reading.GetCompareField(1), nullptr) << "no comparison document yet";
    QrSetCompareDocument(compared.get());
    EXPECT_EQ(QrGetCompareDocument(), compared.get());
    EXPECT_EQ(reading.GetCompareField(1), fields.GetFieldAt(1));
    EXPECT_EQ(reading.GetCompareField(fields.GetFieldCount()), nullptr) << "past the end of its list";
    g_RunCounter.m_nMode = QrCompareSecondPart;
    EXPECT_EQ(reading.GetCompareField(1), nullptr) << "the other file is not being read yet";
    g_RunCounter.m_nMode = QrCompareOtherFile;
    QrSetCompareDocument(nullptr);
    EXPECT_EQ(QrGetCompareDocument(), nullptr);
    EXPECT_EQ(reading.GetCompareField(1), nullptr);
    g_RunCounter = saved;
}

}  // namespace
}  // namespace qrtest
