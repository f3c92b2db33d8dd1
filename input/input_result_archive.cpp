// The analysis context in the document file: the first piece of every document. It opens with the format
// word of the whole document, which decides the width of every later count, and carries the source
// description, the options, the display preferences, the field definitions, the report font, the text-file
// definition and the related-table list. Older documents without a format word are read from the start of
// the file as a base piece alone.
#include <cmath>
#include <cstring>
#include <vector>

#include "common/archive.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/windows1252.h"
#include "input/ascii_settings.h"
#include "input/input_result.h"
#include "join/related_tables.h"
#include "join/sql_names.h"
#include "model/thresholds.h"

namespace {

constexpr uint16_t kFormatWord = 20;
constexpr uint16_t kConstant55 = 55;

// The longest object tag: a big-object word and its 32-bit tag.
constexpr uint64_t kLongestObjectTag = 6;

bool IsFallbackCause(int cause) {
    return cause == CArchiveException::endOfFile || cause == CArchiveException::badIndex ||
           cause == CArchiveException::badClass || cause == CArchiveException::badSchema;
}

}  // namespace

// ---- the report font description
// ----------------------------------------------------------------------------

void QrLogFont::Encode(uint8_t (&b)[kBytes]) const {
    std::memset(b, 0, kBytes);
    auto put32 = [&b](size_t at, int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
    };
    put32(0, height);
    put32(4, width);
    put32(8, escapement);
    put32(12, orientation);
    put32(16, weight);
    b[20] = italic;
    b[21] = underline;
    b[22] = strikeOut;
    b[23] = charSet;
    b[24] = outPrecision;
    b[25] = clipPrecision;
    b[26] = quality;
    b[27] = pitchAndFamily;
    // The face name in Windows-1252, at most 31 bytes and a terminating zero.
    std::string face;
    if (!Utf8ToWindows1252(faceName, face)) face = "System";
    std::memcpy(b + 28, face.data(), std::min<size_t>(face.size(), 31));
}

void QrLogFont::Decode(const uint8_t (&b)[kBytes]) {
    auto get32 = [&b](size_t at) {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[at + i]) << (8 * i);
        return static_cast<int32_t>(u);
    };
    height = get32(0);
    width = get32(4);
    escapement = get32(8);
    orientation = get32(12);
    weight = get32(16);
    italic = b[20];
    underline = b[21];
    strikeOut = b[22];
    charSet = b[23];
    outPrecision = b[24];
    clipPrecision = b[25];
    quality = b[26];
    pitchAndFamily = b[27];
    size_t n = 0;
    while (n < 32 && b[28 + n] != 0) ++n;
    faceName = Windows1252ToUtf8(std::string(reinterpret_cast<const char*>(b + 28), n));
}

// ---- base piece
// -----------------------------------------------------------------------------------------------

void CQrInputResult::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        Validate();
        // A database source named by its connect attributes is written without its password.
        const bool fileSource = m_source.type == QrSourceText || m_source.type == QrSourceDbase ||
                                m_source.type == QrSourceTextAlwaysDialog ||
                                m_source.type == QrSourceTextNeverDialog;
        ar.WriteString(fileSource ? m_source.name : QrStripPasswords(m_source.name));
        ar << static_cast<uint16_t>(m_source.type) << static_cast<uint16_t>(m_nOutputTarget);
        WriteArchiveUnsigned(ar, Thresholds().minCases);
        ar << static_cast<uint16_t>(DeviationReport().rulesChoice)
           << static_cast<uint16_t>(DeviationReport().printDeviations)
           << static_cast<uint16_t>(DeviationReport().maxDeviations);
        ar << kConstant55 << kConstant55;
        const double scaled = Thresholds().minFormulaDeviation * 1000.0;
        uint32_t thousandths = 0;
        if (scaled >= 2147483647.0)
            thousandths = 2147483647u;
        else if (scaled > 0)
            thousandths = static_cast<uint32_t>(std::llround(scaled));  // rounded: a reload keeps the value
        ar << thousandths;
        ar << Thresholds().accuracy << Thresholds().probability << Thresholds().tolerance;
        // A password in the connect string is never written: it is asked for again after loading.
        ar.WriteString(GetConnectStringForStorage());
        ar.WriteString(m_strSecond);
        ar.WriteString(m_strSubheading);
        ar.WriteString(m_strFourth);
        m_prefs.Serialize(ar);
        m_holder.Serialize(ar, m_source.type == QrSourceAccess);
        uint8_t font[QrLogFont::kBytes];
        m_logFont.Encode(font);
        ar.Write(font, sizeof font);
        ar << static_cast<uint16_t>(m_nPointSize);
        ar.WriteObject(m_pTextSettings.get());
        ar.WriteObject(m_pRelatedTables.get());
        return;
    }

    m_bDamageReported = false;
    m_source.name = ar.ReadString();
    uint16_t w = 0;
    ar >> w;
    m_source.type = w;
    ar >> w;
    m_nOutputTarget = w;
    m_bOutputTargetUnknown = w > kQrLastKeptTarget;
    m_bTellUnknownTarget = m_bOutputTargetUnknown;
    m_nUnknownStoredTarget = static_cast<int16_t>(w);
    Thresholds().minCases = ReadArchiveCount(ar);
    ar >> w;
    DeviationReport().rulesChoice = w;
    ar >> w;
    DeviationReport().printDeviations = w;
    ar >> w;
    DeviationReport().maxDeviations = w;
    ar >> w >> w;  // two constant words
    uint32_t thousandths = 0;
    ar >> thousandths;
    Thresholds().minFormulaDeviation = thousandths * 0.001;
    ar >> Thresholds().accuracy >> Thresholds().probability;
    const uint32_t version = ar.m_pDocument ? ar.m_pDocument->m_nVersion : 0;
    if (version >= 20) ar >> Thresholds().tolerance;
    // A setting no save writes (not a number, infinite, or past what the program holds it to) is damage:
    // held to a range by comparisons, a value that is not a number would pass them and reach the search.
    const auto written = [](double value, const QrThresholdRow& row, bool held) {
        const double low = held ? row.heldLow : row.driverLow, high = held ? row.heldHigh : row.driverHigh;
        return std::isfinite(value) && value >= low && value <= high;
    };
    if (thousandths > 2147483647u ||
        !written(Thresholds().accuracy, QrThresholdRowOf(QrThreshold::Accuracy), true) ||
        !written(Thresholds().probability, QrThresholdRowOf(QrThreshold::Probability), true) ||
        !written(Thresholds().tolerance, QrThresholdRowOf(QrThreshold::Tolerance), false))
        ar.ThrowArchiveException(CArchiveException::badIndex);  // "Invalid file format.", as other bytes are
    m_source.definition = ar.ReadString();
    m_strSecond = ar.ReadString();
    m_strSubheading = ar.ReadString();
    m_strFourth = ar.ReadString();
    m_prefs.Serialize(ar, GetProfile());
    // The data file, read again with the document's results, is read with the number characters set for
    // the document.
    m_prefs.ApplyOwnNumberCharacters(m_runSettings.regional);
    m_holder.Serialize(ar, m_source.type == QrSourceAccess);

    uint8_t font[QrLogFont::kBytes];
    const size_t got = ar.Read(font, sizeof font);
    if (got < sizeof font) {
        ResetReportFont(QrProfile());
    } else {
        m_logFont.Decode(font);
        uint16_t points = 0;
        ar >> points;
        m_nPointSize = static_cast<int16_t>(points);
    }
    CreateReportFont(QrProfile());

    // Storing always writes both objects, so both are read whatever the source type; an unsupported
    // source type then drops them (reading stopping here would misread the rest of the file). The context
    // owns both, so a damaged file naming an object read before in their place is refused rather than
    // giving that object a second owner: such a reference is dropped and the rest of the piece read. A
    // piece that ends before an object (an old document) has none. An object that cannot be read whole
    // leaves the reading somewhere inside it, so nothing after it can be read: the document is refused as
    // damaged (as cut short when the reading reached the file's end).
    bool reference = false;  // the failure was a reference to an object read before
    const auto readOwned = [&ar, &reference](const CRuntimeClass* type) -> CObject* {
        reference = false;
        if (ar.GetBytesRemaining() == 0) return nullptr;
        const uint64_t before = ar.GetFile().GetPosition();
        try {
            return ar.ReadOwnedObject(type);
        } catch (const CArchiveException& e) {
            reference = e.m_cause == CArchiveException::badIndex &&
                        ar.GetFile().GetPosition() - before <= kLongestObjectTag;
            if (!reference && ar.GetBytesRemaining() == 0 && e.m_cause != CArchiveException::endOfFile)
                ar.ThrowArchiveException(CArchiveException::endOfFile);
            throw;
        }
    };
    m_pTextSettings.reset();
    try {
        m_pTextSettings.reset(
            static_cast<C_ASCII_File_Settings*>(readOwned(QR_RUNTIME_CLASS(C_ASCII_File_Settings))));
        if (m_pTextSettings) m_pTextSettings->CountImportedFields();
    } catch (const CArchiveException&) {
        m_pTextSettings.reset();
        if (!reference) throw;
    } catch (...) {
        m_pTextSettings.reset();
    }

    m_pRelatedTables.reset();
    try {
        const CQrRelatedTablesReadScope lend(&m_services);
        m_pRelatedTables.reset(
            static_cast<CSqlRelatedTableList*>(readOwned(QR_RUNTIME_CLASS(CSqlRelatedTableList))));
        if (m_pRelatedTables) m_pRelatedTables->SetServices(&m_services);
    } catch (const CUserException&) {
        m_pRelatedTables.reset();
    } catch (const CArchiveException& e) {
        m_pRelatedTables.reset();
        if (!reference) throw;
        m_bDamageReported = true;
        QrMessageBox(ErrorMessageOf(e), MB_OK | MB_ICONINFORMATION);
    } catch (const CException& e) {
        m_pRelatedTables.reset();
        QrMessageBox(ErrorMessageOf(e), MB_OK | MB_ICONINFORMATION);
    } catch (...) {
        m_pRelatedTables.reset();
    }

    if (!IsSupportedSourceType(m_source.type)) {
        m_pTextSettings.reset();
        m_pRelatedTables.reset();
    }
    Validate();
}

// ---- the whole piece
// ------------------------------------------------------------------------------------------

void CQr2InputResult::LoadBasePieceOnly(CArchive& ar) {
    CQrInputResult::Serialize(ar);
}

void CQr2InputResult::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kFormatWord;
        if (ar.m_pDocument) ar.m_pDocument->m_nCountWidth = 0;
        CQrInputResult::Serialize(ar);
        m_info.Serialize(ar);
        ar.WriteString(QrTargetUsesFirstFile(m_nOutputTarget) ? m_strOutputFile : std::string());
        ar.WriteString(QrTargetUsesSecondFile(m_nOutputTarget) ? m_strSecondOutputFile : std::string());
        ar << m_bPrintRuleReport;
        return;
    }

    // Whether the first word is a format word that no older document can begin with: its high byte is 0,
    // where an older document has the first character of its source name.
    bool surelyFormatWord = false;
    int currentLayoutFailure = CArchiveException::genericException;
    try {
        uint16_t word = 0;
        ar >> word;
        uint32_t width = 0;
        int32_t largest = 500'000;
        int layout = 0;
        bool setVersion = false;
        if (word >= 19) {
            const unsigned top = word >> 12;
            width = top == 8 ? 32 : (top == 9 ? 64 : 0);
            largest = top == 9 ? 2'147'483'647 : 5'000'000;
            layout = 3;
            setVersion = true;
        } else if (word == 6) {
            largest = 5'000'000;
            layout = 3;
        } else if (word == 5) {
            width = 64;
            largest = 2'147'483'647;
            layout = 3;
        } else if (word == 4) {
            width = 32;
            largest = 5'000'000;
            layout = 3;
        } else if (word == 2 || word == 3) {
            layout = word;
        } else {
            ar.ThrowArchiveException(CArchiveException::badSchema);
        }
        surelyFormatWord = (word >> 8) == 0;
        ar.m_nObjectSchema = width;
        if (ar.m_pDocument) {
            ar.m_pDocument->m_nCountWidth = width;
            ar.m_pDocument->m_nLargestCount = largest;
            if (setVersion) ar.m_pDocument->m_nVersion = word & 0xFFFu;
        }

        CQrInputResult::Serialize(ar);
        ar.m_nObjectSchema = width;
        m_info.Serialize(ar);
        if (layout == 2) {
            CQrDeleteRuleArray old;
            old.Serialize(ar);
        }
        m_strOutputFile = ar.ReadString();
        m_strSecondOutputFile = ar.ReadString();
        m_bOutputFromDocument = !m_strOutputFile.empty() || !m_strSecondOutputFile.empty();
        if (layout == 3) {
            // A file that ends before the flag gives 1.
            uint8_t b[4];
            m_bPrintRuleReport = ar.Read(b, 4) == 4
                                     ? static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                                            (static_cast<uint32_t>(b[3]) << 24))
                                     : 1;
        } else {
            m_bPrintRuleReport = 1;
        }
        m_hiddenRules.RemoveAll();
        m_hiddenValues.RemoveAll();
        return;
    } catch (const CArchiveException& e) {
        // After such a word the file is of the current layout, and one that fails to read is damaged (cut
        // short, most often): read again as an older document it would give a source name beginning with
        // a NUL and settings made of unrelated bytes.
        if (!IsFallbackCause(e.m_cause) || surelyFormatWord) throw;
        m_strOutputFile.clear();
        m_strSecondOutputFile.clear();
        currentLayoutFailure = e.m_cause;
    }

    // A document without a format word: its base piece alone, from the start of the file.
    CArchiveStream& stream = ar.GetFile();
    stream.SeekToBegin();
    CArchive old(stream, CArchive::load, ar.m_pDocument);
    old.m_strFileName = ar.m_strFileName;
    try {
        CQrInputResult::Serialize(old);
    } catch (const CArchiveException&) {
        // Neither layout reads: the file is taken for a damaged document of the current one.
        ar.ThrowArchiveException(currentLayoutFailure);
    }
    m_info.SetDefaults();
    m_hiddenRules.RemoveAll();
    m_hiddenValues.RemoveAll();
}
