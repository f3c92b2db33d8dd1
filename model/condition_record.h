// The record as conditions, fields and rules see it during a record pass: the current record's stored
// values by store position, straight from the mapped sections of the three temporary stores (numbers,
// categorical value codes, interval codes), plus the record's place in the pass.
//
// One record context per worker; the pointers are valid for the current record only. Nothing is owned.
#pragma once

#include <cstdint>

class CQrConditionContext;

// Value code of a missing value (categorical code or interval code) in the stores.
constexpr uint16_t kQrMissingCode = 0xFFFF;

struct CQrRecordContext {
    const double* numbers = nullptr;          // one double per numeric field, by store position
    const uint16_t* valueCodes = nullptr;     // one code per categorical field, by store position
    const uint16_t* intervalCodes = nullptr;  // one interval code per numeric field, by store position
    void** fieldCache = nullptr;              // one slot per field of the field list, filled by containers
    uint32_t recordIndex = 0;                 // 0-based index of the current record
    uint32_t recordCount = 0;                 // the analysis context's record count
    int workerIndex = 0;                      // position of the worker in its pool
    int firstTableOnly = 0;
    int currentTable = 0;
    int firstTable = 0;
    int endTable = -1;
    int deviationPass = 0;
    uint32_t exceptionAllowance = 0;
    const CQrConditionContext* context = nullptr;  // the analysis context, not owned

    uint16_t ValueCode(int storePosition) const { return valueCodes[storePosition]; }
    uint16_t IntervalCode(int storePosition) const { return intervalCodes[storePosition]; }
    double Number(int storePosition) const { return numbers[storePosition]; }
};
