// Source columns: the reader-side view of one column of a data source: its name, its ODBC SQL type, a
// value buffer of the right value type, and the analysis field the column feeds (owned).
//
// COdbcField is the base; one subclass per value type holds the buffer, exchanges it with a recordset
// (record field exchange), and gives it as text for reports and the analysis and as a number. The column
// adapters of the field lists (input/field_list.h) derive from these and add the creation of the analysis
// field. Each column is also the CQrValueSource of its analysis field.
//
// Record field exchange: the program's routines store a NULL of an integer, long, byte, single or double
// column as 0 (a yes/no column as 2, a date column as -1) so every consumer can read the buffer as a plain
// value. The exchange context (CFieldExchange) is the recordset's side: it says which operation runs and
// binds a value to its column; the database layer implements it over the driver.
//
// Threading: a column is used by the thread that reads its source.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/numtext.h"
#include "common/object.h"
#include "model/field_services.h"

class CQrField;

// ODBC SQL type codes the columns name.
enum QrSqlType : int32_t {
    QrSqlChar = 1,
    QrSqlNumeric = 2,
    QrSqlDecimal = 3,
    QrSqlInteger = 4,
    QrSqlSmallInt = 5,
    QrSqlFloat = 6,
    QrSqlReal = 7,
    QrSqlDouble = 8,
    QrSqlDate = 9,
    QrSqlTime = 10,
    QrSqlTimestamp = 11,
    QrSqlVarChar = 12,
    QrSqlBinary = -2,
    QrSqlVarBinary = -3,
    QrSqlTinyInt = -6,
    QrSqlBit = -7,
    QrSqlWChar = -8,
    QrSqlWVarChar = -9,
    QrSqlWLongVarChar = -10,
};

// ODBC C buffer types of the default binding.
enum QrCType : int32_t {
    QrCTypeChar = 1,
    QrCTypeLong = 4,
    QrCTypeShort = 5,
    QrCTypeFloat = 7,
    QrCTypeDouble = 8,
    QrCTypeTimestamp = 11,
    QrCTypeBinary = -2,
    QrCTypeTinyInt = -6,
    QrCTypeBit = -7,
};

constexpr int64_t kQrNullData = -1;  // the length of a NULL value

// The record field exchange of a recordset: the operation that runs and, per column, the null/dirty state
// and the length indicator the driver fills. Implemented by the database layer; tests use a plain one.
class CFieldExchange {
public:
    enum Operation {
        BindParam,
        RebindParam,
        BindFieldToColumn,
        BindFieldForUpdate,
        UnbindFieldForUpdate,
        Fixup,
        MarkForAddNew,
        MarkForUpdate,
        Name,
        NameValue,
        Value,
        SetFieldNull,
        StoreField,
        LoadField,
        AllocCache,
        AllocMultiRowBuffer,
        DeleteMultiRowBuffer,
    };

    // A column's exchange state.
    struct Column {
        int64_t length = 0;   // the driver's length indicator (kQrNullData for NULL)
        bool isNull = false;  // null status
        bool isDirty = false;
        int32_t cacheType = 0;  // the value type of the field cache
    };

    virtual ~CFieldExchange() = default;

    Operation m_nOperation = BindFieldToColumn;
    // For SetFieldNull: true sets the field null, false clears it.
    bool m_bNull = false;

    // The state of the named column (made on first use).
    virtual Column& GetColumn(const std::string& name) = 0;
    // The framework's default handling of every other operation: the value bound with (buffer type, byte
    // length, precision).
    virtual void Default(const std::string& name, void* value, int32_t cType, int32_t byteLength,
                         int32_t precision) = 0;
    // Text and binary columns (at most maxLength characters or bytes).
    virtual void ExchangeText(const std::string& name, std::string& value, int32_t maxLength,
                              int32_t sqlType) = 0;
    virtual void ExchangeBinary(const std::string& name, std::vector<uint8_t>& value, int32_t maxLength) = 0;
    // A timestamp column: the driver's fields, or false (NULL) at fix-up.
    struct Timestamp {
        int16_t year = 0;
        uint16_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
        uint32_t fraction = 0;
    };
    virtual void ExchangeTimestamp(const std::string& name, Timestamp& value) = 0;
};

void RFX_IntNullAsZero(CFieldExchange& fx, const std::string& column, int32_t& value);
void RFX_LongNullAsZero(CFieldExchange& fx, const std::string& column, int32_t& value);
void RFX_ByteNullAsZero(CFieldExchange& fx, const std::string& column, uint8_t& value);
void RFX_BoolNullAsTwo(CFieldExchange& fx, const std::string& column, int32_t& value);
void RFX_SingleNullAsZero(CFieldExchange& fx, const std::string& column, float& value);
void RFX_DoubleNullAsZero(CFieldExchange& fx, const std::string& column, double& value);
// A date through a timestamp: NULL, or a timestamp that is not a calendar date, gives -1.
void RFX_DateNullAsInvalid(CFieldExchange& fx, const std::string& column, time_t& value);

// Adjusts the decimals of a number text (see the header of odbc_field.cpp for the steps); may raise the
// wanted count to the text's decimals.
void FormatNumberTextDecimals(std::string& text, int16_t& wanted);

// Days since 1 January of year 1 with a leap day every fourth year: D + 365 (Y - 1) + (Y - 1) / 4 - 1.
int64_t QrColumnDayNumber(int year, int month, int day);

class COdbcField : public CObject, public CQrValueSource {
public:
    COdbcField(std::string name, int32_t sqlType);
    ~COdbcField() override;
    COdbcField(const COdbcField&) = delete;
    COdbcField& operator=(const COdbcField&) = delete;

    virtual void ExchangeValue(CFieldExchange& /*fx*/) {}
    virtual void NotifyValue(CFieldExchange& /*fx*/) {}
    virtual int32_t GetSqlType() const { return m_nSqlType; }
    virtual void* GetValueAddress() { return nullptr; }
    // The value as text; with the display flag in the form shown to the user.
    virtual std::string GetValueText(bool display) override {
        (void)display;
        return {};
    }
    virtual double GetValueAsDouble() override { return 0.0; }
    virtual void ClearValue() {}

    // Deletes the previous analysis field and takes the new one.
    void SetAnalysisField(std::unique_ptr<CQrField> field);
    CQrField* GetAnalysisField() const { return m_pField.get(); }
    std::unique_ptr<CQrField> ReleaseAnalysisField();

    const std::string& GetName() const { return m_strName; }
    const std::string& GetQuotedName() const { return m_strQuotedName; }
    // "[" + name + "]", every "." replaced by "].[".
    static std::string QuoteName(const std::string& name);

protected:
    // Decimals adjustment of the display texts: follows the program-wide value `source` when it changed,
    // then FormatNumberTextDecimals.
    void AdjustDecimals(std::string& text, int programDecimals);
    // A floating-point value with six decimals; for display with the program's decimals.
    std::string RealValueText(double value, bool display);

    std::string m_strName;
    std::string m_strQuotedName;
    int32_t m_nSqlType;
    int16_t m_nDisplayDecimals;
    int16_t m_nDecimalsSource;
    std::unique_ptr<CQrField> m_pField;
};

class COdbcCharField : public COdbcField {
public:
    using COdbcField::COdbcField;
    void ExchangeValue(CFieldExchange& fx) override;
    void* GetValueAddress() override { return &m_value; }
    std::string GetValueText(bool display) override;
    // The text read as a number; 0.0 when no number starts it or something other than a blank follows it.
    double GetValueAsDouble() override;
    void ClearValue() override { m_value.clear(); }
    std::string m_value;
};

class COdbcBinaryField : public COdbcField {
public:
    using COdbcField::COdbcField;
    void ExchangeValue(CFieldExchange& fx) override;
    void* GetValueAddress() override { return &m_value; }
    std::string GetValueText(bool) override { return {}; }
    double GetValueAsDouble() override { return 0.0; }
    void ClearValue() override { m_value.clear(); }
    std::vector<uint8_t> m_value;
};

class COdbcDecimalField : public COdbcField {
public:
    using COdbcField::COdbcField;
    void ExchangeValue(CFieldExchange& fx) override;
    void* GetValueAddress() override { return &m_value; }
    std::string GetValueText(bool) override { return m_text; }
    double GetValueAsDouble() override { return m_value; }
    void ClearValue() override {
        m_value = 0.0;
        m_text.clear();
    }
    double m_value = 0.0;
    std::string m_text;
};

class COdbcDateField : public COdbcField {
public:
    using COdbcField::COdbcField;
    void ExchangeValue(CFieldExchange& fx) override;
    void* GetValueAddress() override { return &m_value; }
    std::string GetValueText(bool display) override;
    double GetValueAsDouble() override;
    void ClearValue() override { m_value = -1; }
    time_t m_value = -1;
};

class COdbcNumericField : public COdbcField {
public:
    using COdbcField::COdbcField;
    void ExchangeValue(CFieldExchange& fx) override;
    void* GetValueAddress() override { return &m_value; }
    std::string GetValueText(bool display) override;
    double GetValueAsDouble() override;
    void ClearValue() override {
        m_value = 0;
        m_text.clear();
    }
    int32_t m_value = 0;
    std::string m_text;
};

class COdbcBoolField : public COdbcField {
public:
    using COdbcField::COdbcField;
    void ExchangeValue(CFieldExchange& fx) override;
    void* GetValueAddress() override { return &m_value; }
    // "Yes" for 1, "No" for 0, empty otherwise.
    std::string GetValueText(bool) override;
    double GetValueAsDouble() override { return m_value; }
    void ClearValue() override { m_value = 2; }
    int32_t m_value = 0;
};

// A column of a plain number value exchanged by `Exchange`, whose NULL is stored as 0.
template <class T, void (*Exchange)(CFieldExchange&, const std::string&, T&)>
class COdbcNumberField : public COdbcField {
public:
    using COdbcField::COdbcField;
    void ExchangeValue(CFieldExchange& fx) override { Exchange(fx, m_strQuotedName, m_value); }
    void* GetValueAddress() override { return &m_value; }
    // A single-precision value gives the number of its shortest text (0.1, not 0.10000000149011612).
    double GetValueAsDouble() override {
        if constexpr (std::is_same_v<T, float>)
            return QrFloatDecimal(m_value);
        else
            return static_cast<double>(m_value);
    }
    void ClearValue() override { m_value = 0; }
    T m_value = 0;
};

// Whole numbers: the text is the number as it stands.
template <class T, void (*Exchange)(CFieldExchange&, const std::string&, T&)>
class COdbcWholeField : public COdbcNumberField<T, Exchange> {
public:
    using COdbcNumberField<T, Exchange>::COdbcNumberField;
    std::string GetValueText(bool) override { return std::to_string(this->m_value); }
};

// Floating-point numbers: the text has six decimals; the display text follows the program's decimals.
template <class T, void (*Exchange)(CFieldExchange&, const std::string&, T&)>
class COdbcRealField : public COdbcNumberField<T, Exchange> {
public:
    using COdbcNumberField<T, Exchange>::COdbcNumberField;
    std::string GetValueText(bool display) override {
        return this->RealValueText(this->GetValueAsDouble(), display);
    }
};

class COdbcDoubleField : public COdbcRealField<double, RFX_DoubleNullAsZero> {
public:
    using COdbcRealField::COdbcRealField;
};

class COdbcFloatField : public COdbcRealField<float, RFX_SingleNullAsZero> {
public:
    using COdbcRealField::COdbcRealField;
};

class COdbcLongField : public COdbcWholeField<int32_t, RFX_LongNullAsZero> {
public:
    using COdbcWholeField::COdbcWholeField;
};

class COdbcIntField : public COdbcWholeField<int32_t, RFX_IntNullAsZero> {
public:
    using COdbcWholeField::COdbcWholeField;
};

class COdbcByteField : public COdbcWholeField<uint8_t, RFX_ByteNullAsZero> {
public:
    using COdbcWholeField::COdbcWholeField;
};
