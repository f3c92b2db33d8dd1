// The whole formula search over a generated table, for the formula search tests: the table is generated,
// read through the analysis context and searched with a listing pass (tests/laws/formula_run_support.h).
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "laws/formula_container.h"
#include "tests/laws/formula_run_support.h"

namespace qrtest {

struct SearchedTable {
    std::unique_ptr<CQr2InputResult> context = std::make_unique<CQr2InputResult>();
    std::unique_ptr<CQrQuantityLawContainer> container;
    std::vector<qrgen::Deviation> deviations;  // the records the generator made deviate
};

// Generates the table, reads it and runs the whole formula search with a listing pass (fatal failures
// when a step fails).
inline void SearchTable(const qrgen::TableDescription& spec, SearchedTable& s) {
    std::string error;
    ASSERT_TRUE(ReadDescribedTable(spec, *s.context, error, &s.deviations)) << error;
    ASSERT_EQ(s.context->GetRecordCount(), spec.records);
    FormulaRun run(*s.context);
    s.container = std::make_unique<CQrQuantityLawContainer>(s.context.get(), run.NumericCount());
    ASSERT_EQ(s.container->searchOff, 0);
    ASSERT_TRUE(run.Search(*s.container));
    EXPECT_FALSE(s.container->IsSearchOpen());
    EXPECT_EQ(s.container->buildTable, nullptr);  // the work tables are gone once the search closed
}

}  // namespace qrtest
