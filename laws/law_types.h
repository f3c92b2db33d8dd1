// The 16-bit type codes that name a law's kind, in memory (CQrGeneralLaw::GetType) and in the document
// file, with the kind names that CQrLaw::PrintRule returns and a registry through which the files that
// define the concrete laws make them creatable by type code (the run-results reader creates the laws it
// reads that way).
//
// Threading: creators are registered during static initialisation (CQrLawTypeRegistrar) or before a
// document is read; lookups take a mutex and may come from any thread.
#pragma once

#include <cstdint>
#include <memory>

class CQrField;
class CQrGeneralLaw;

enum QrLawType : uint16_t {
    QrLawCorrelation = 1,  // screening record of the condition fits, not a rule
    QrLawQualityMono = 2,  // single-field if-then rule
    QrLawQuality = 5,      // if-then rule
    QrLawHyperb = 33,
    QrLawConstant = 34,
    QrLawLinear = 35,
    QrLawParabola = 36,
    QrLawMulti = 37,  // three-field base
    QrLawBase = 47,   // the base classes (and the similarity law)

    // The 28 three-field variants: class CQrMultiLaw + the suffix of QrMultiLawSuffix.
    QrLawMultiAAA = 86,
    QrLawMultiMAA = 87,
    QrLawMultiAAM = 88,
    QrLawMultiMAM = 89,
    QrLawMultiSAS = 90,
    QrLawMultiMSS = 91,
    QrLawMultiASM = 92,
    QrLawMultiMSM = 93,
    QrLawMultiAMA = 94,
    QrLawMultiMMA = 95,
    QrLawMultiAMM = 96,
    QrLawMultiMMM = 97,
    QrLawMultiADA = 98,
    QrLawMultiMDA = 99,
    QrLawMultiADM = 100,
    QrLawMultiMDM = 101,
    QrLawMultiAD2 = 102,
    QrLawMultiASD2 = 103,
    QrLawMultiMD2 = 104,
    QrLawMultiMSD2 = 105,
    QrLawMultiMS = 106,
    QrLawMultiMDA1 = 107,
    QrLawMultiSqrtM = 108,
    QrLawMultiSqrtMD = 109,
    QrLawMulti2MAA = 110,
    QrLawMultiMM = 111,
    QrLawMultiSqrMM = 112,
    QrLawMultiSD2 = 113,
};

constexpr uint16_t kQrFirstMultiLawType = QrLawMultiAAA;
constexpr uint16_t kQrLastMultiLawType = QrLawMultiSD2;

// A three-field variant code (86 to 113).
constexpr bool QrIsMultiLawType(uint16_t type) {
    return type >= kQrFirstMultiLawType && type <= kQrLastMultiLawType;
}
// A code of the formula laws: the two-field laws 33 to 36 and the three-field variants.
constexpr bool QrIsFormulaLawType(uint16_t type) {
    return (type >= QrLawHyperb && type <= QrLawParabola) || QrIsMultiLawType(type);
}

// The kind name a law of that type returns from CQrLaw::PrintRule: "ConstantLaw", "LinearLaw",
// "ParabolaLaw", "HyperbLaw", "MultiLaw" (37 and 86 to 113), "QualityLaw", "QualityMonoLaw"; an empty
// text for the others (correlation, the base classes, unknown codes).
const char* QrLawKindName(uint16_t type);

// The suffix of a three-field variant's class name ("AAA" for 86 ... "SD2" for 113); null for other codes.
const char* QrMultiLawSuffix(uint16_t type);

// ---- creation by type code ------------------------------------------------------------------------------

// What a creator gets: the type code it was registered for and the two fields the document names for the
// law (result field y, argument field x; both the one field for a constant law). The fields are not owned.
struct CQrLawCreateArgs {
    uint16_t type = 0;
    CQrField* resultField = nullptr;
    CQrField* argumentField = nullptr;
};

// Makes a law of the registered type on the given fields; null when the fields do not suit the law (a
// categorical field for a formula law), which the reader takes as a damaged document. Memory failures
// throw.
using CQrLawCreator = std::unique_ptr<CQrGeneralLaw> (*)(const CQrLawCreateArgs& args);

// Registers a creator for a type code; a later registration for the same code replaces the earlier one.
void QrRegisterLawType(uint16_t type, CQrLawCreator creator);
// The creator registered for the code, or null.
CQrLawCreator QrFindLawCreator(uint16_t type);
// The law of the type made by its registered creator; null when no creator is registered or the creator
// refuses the fields.
std::unique_ptr<CQrGeneralLaw> QrCreateLaw(const CQrLawCreateArgs& args);

// Registers at static initialisation:  static const CQrLawTypeRegistrar reg(QrLawLinear, &CreateLinear);
struct CQrLawTypeRegistrar {
    CQrLawTypeRegistrar(uint16_t type, CQrLawCreator creator) { QrRegisterLawType(type, creator); }
};
