// Typed source columns of the Access and provider-layer readers: CDaoGenericField<T> holds one value of
// type T (bound straight into its buffer by the recordset that reads it) and gives it as text and as a
// number; the adapters (CQrDaoGenericQualityField, CQrDaoGenericQuantityField, CQrDaoBOOLField, the
// currency converting column) also create the analysis field the column feeds. QrCreateCategoryColumn
// makes the column of a provider column category.
//
// Value types: std::string (text), std::vector<uint8_t> (bytes), uint8_t, int16_t, int32_t (long),
// QrDaoYesNo (a yes/no value held as a 32-bit int), float, double, QrCurrency (ten-thousandths),
// QrOleDate (days since 30 December 1899).
//
// Texts: numbers with six decimals ("%f", C locale), for display with the program's decimals; a double
// column of type code 2 shows no decimal part; yes/no "Yes" / "No" / "" for other values; bytes as their
// first 50 characters with a zero byte as "."; currency with "." and the fewest decimals; a date as
// DDMMYYYY (categorical field) or its day number (numeric field), "000000" when not valid, and for display
// the field's own date form ("\??" when not valid).
//
// Threading: a column is used by the thread that reads its source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/odbc_field.h"

struct QrCurrency {
    int64_t amount = 0;  // ten-thousandths
    int32_t status = 0;  // 0 valid
};

struct QrOleDate {
    double days = 0;     // since 30 December 1899; the time as the fraction
    int32_t status = 0;  // 0 valid
};

struct QrDaoYesNo {
    int32_t value = 0;
};

// The program's category of a provider column.
enum QrColumnCategory : int32_t {
    QrCategoryBinary = 0,
    QrCategoryYesNo = 1,
    QrCategoryByte = 2,
    QrCategoryCurrency = 3,
    QrCategoryDate = 4,
    QrCategoryDouble = 5,
    QrCategoryLong = 6,
    QrCategoryShort = 7,
    QrCategoryFloat = 8,
    QrCategoryText = 9,
    // An eight-byte whole number (SQLite's integers): its values are read as doubles, and it joins the
    // whole-number columns.
    QrCategoryBigInt = 10,
};

// "strtod" of the start of a text: the number when at least one character was read and a blank or the end
// follows it, else 0 (C locale).
double QrLeadingNumber(const std::string& text);

template <class T>
class CDaoGenericField : public COdbcField {
public:
    CDaoGenericField(const std::string& name, int32_t typeCode) : COdbcField(name, typeCode) {}
    void* GetValueAddress() override { return &m_value; }
    std::string GetValueText(bool display) override;
    double GetValueAsDouble() override;
    void ClearValue() override { m_value = T{}; }
    // Adapts a value text for display (decimals of numbers and currency, the date form of dates).
    virtual void FormatValueText(std::string& text);

    T m_value{};
};

// Defined for exactly these value types (database/db_column.cpp).
extern template class CDaoGenericField<std::string>;
extern template class CDaoGenericField<std::vector<uint8_t>>;
extern template class CDaoGenericField<uint8_t>;
extern template class CDaoGenericField<int16_t>;
extern template class CDaoGenericField<int32_t>;
extern template class CDaoGenericField<QrDaoYesNo>;
extern template class CDaoGenericField<float>;
extern template class CDaoGenericField<double>;
extern template class CDaoGenericField<QrCurrency>;
extern template class CDaoGenericField<QrOleDate>;

// The currency column that mirrors its amount as a double.
class CDaoGenericConvertField : public CDaoGenericField<QrCurrency> {
public:
    using CDaoGenericField<QrCurrency>::CDaoGenericField;
    void* GetValueAddress() override { return &m_double; }
    // After the amount was read: the double becomes amount / 10,000.
    void UpdateDouble() { m_double = static_cast<double>(m_value.amount) / 10000.0; }
    double m_double = 0;
};

// The initial words of an adapter's analysis field.
struct QrFieldWords {
    int kind = 0, flag = 0, ifUse = 1, thenUse = 1, subtype = 1;
};

template <class T>
class CQrDaoGenericQualityField : public CDaoGenericField<T> {
public:
    CQrDaoGenericQualityField(const std::string& name, int32_t typeCode, int16_t index, QrFieldWords words);
};

template <class T>
class CQrDaoGenericQuantityField : public CDaoGenericField<T> {
public:
    CQrDaoGenericQuantityField(const std::string& name, int32_t typeCode, int16_t index, QrFieldWords words);
};

class CQrDaoBOOLField : public CDaoGenericField<QrDaoYesNo> {
public:
    CQrDaoBOOLField(const std::string& name, int32_t typeCode, int16_t index, QrFieldWords words);
};

class CQrDaoGenericQuantityConvertField : public CDaoGenericConvertField {
public:
    CQrDaoGenericQuantityConvertField(const std::string& name, int32_t typeCode, int16_t index,
                                      QrFieldWords words);
};

// The column of a provider column category, its analysis field numbered `index`; `savedDate` (when given)
// is used as the analysis field instead of a new one. None for an unknown category.
std::unique_ptr<COdbcField> QrCreateCategoryColumn(const std::string& name, int32_t category, int16_t index,
                                                   std::unique_ptr<CQrField> savedDate = nullptr);
