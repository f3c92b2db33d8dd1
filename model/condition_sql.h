// The SQL condition of selected rules: a list of operands (operators and value tests) whose texts,
// joined without separators, select the records to which the rules apply.
//
// Texts: field names between "[" and "]" (a "]" inside doubled), text values between double quotes (a
// double quote inside doubled), LIKE prefixes with the wildcards "*", "?", "#" and "[" escaped in
// brackets, numbers written with six decimals independent of the process locale.
//
// The four operators are shared static objects; value operands are owned by the condition that holds
// them. A condition is built and read on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQrConditionContext;
class CQrField;

class CSQLOperand {
public:
    virtual ~CSQLOperand() = default;
    // The operand's text; fields are found by column index in the context's field list.
    virtual std::string GetText(const CQrConditionContext& settings) const = 0;
    // Frees a value operand; does nothing for an operator.
    virtual void Release() = 0;
};

class CSQLOperator : public CSQLOperand {
public:
    explicit CSQLOperator(const char* text) : m_pText(text) {}
    std::string GetText(const CQrConditionContext&) const override { return m_pText; }
    void Release() override {}

private:
    const char* m_pText;
};

// The shared operators " And ", " Or ", " (" and ") ".
CSQLOperand* QrSqlOperatorAnd();
CSQLOperand* QrSqlOperatorOr();
CSQLOperand* QrSqlOperatorLeftP();
CSQLOperand* QrSqlOperatorRightP();

// A categorical field equals a value: [name] = "value" (unquoted for a number column turned categorical,
// where the empty value reads 0).
class CSQLQualityValue : public CSQLOperand {
public:
    CSQLQualityValue(int valueCode, uint16_t columnIndex) : m_nValueCode(valueCode), m_nColumn(columnIndex) {}
    std::string GetText(const CQrConditionContext& settings) const override;
    void Release() override { delete this; }
    virtual std::string GetValueText(const CQrField& field) const;

protected:
    int m_nValueCode;
    uint16_t m_nColumn;
};

// A categorical value begins with a prefix: [name] LIKE "pre*".
class CSQLQualityPartValue : public CSQLQualityValue {
public:
    CSQLQualityPartValue(int valueCode, uint16_t columnIndex, int partLength, std::string prefix)
        : CSQLQualityValue(valueCode, columnIndex),
          m_nPartLength(partLength),
          m_strPrefix(std::move(prefix)) {}
    std::string GetText(const CQrConditionContext& settings) const override;
    std::string GetValueText(const CQrField& field) const override;

private:
    int m_nPartLength;
    std::string m_strPrefix;
};

// A number lies in a range: " ([name] >= lo And [name] <= hi) ", or [name] = lo for equal bounds.
class CSQLQuantityValue : public CSQLOperand {
public:
    CSQLQuantityValue(uint16_t columnIndex, double lower, double upper)
        : m_nColumn(columnIndex), m_dLower(lower), m_dUpper(upper) {}
    std::string GetText(const CQrConditionContext& settings) const override;
    void Release() override { delete this; }

private:
    uint16_t m_nColumn;
    double m_dLower;
    double m_dUpper;
};

class CQrSqlCondition {
public:
    CQrSqlCondition() = default;
    CQrSqlCondition(const CQrSqlCondition&) = delete;
    CQrSqlCondition& operator=(const CQrSqlCondition&) = delete;
    ~CQrSqlCondition() { RemoveAll(); }

    int AddOpenParenthesis() { return Append(QrSqlOperatorLeftP()); }
    int AddCloseParenthesis() { return Append(QrSqlOperatorRightP()); }
    int AddAnd() { return Append(QrSqlOperatorAnd()); }
    int AddOr() { return Append(QrSqlOperatorOr()); }
    int AddQualityValue(const CQrField& field, int valueCode);
    // The value part `index` of `level` (its prefix is the first `level` characters of its class).
    int AddQualityPartValue(const CQrField& field, int index, int level);
    int AddQuantityValue(const CQrField& field, double lower, double upper);

    // Takes ownership of the operand (released if it cannot be stored); answers its index.
    int Append(CSQLOperand* operand);
    // Moves the operands of another condition over, " Or " first when this one holds operands already.
    int AppendCondition(CQrSqlCondition& other);
    // Takes the operand at a position out of this condition (the slot keeps null).
    CSQLOperand* Detach(int i);

    int GetSize() const { return static_cast<int>(m_operands.size()); }
    CSQLOperand* GetAt(int i) const { return m_operands[static_cast<size_t>(i)]; }
    void RemoveAll();

    // The texts of all operands in order, without separators.
    std::string GetText(const CQrConditionContext& settings) const;

private:
    std::vector<CSQLOperand*> m_operands;
};

// Helpers of the texts, exposed for tests.
std::string QrSqlFieldName(const std::string& name);     // [name] with "]" doubled
std::string QrSqlQuoted(const std::string& text);        // "text" with '"' doubled
std::string QrSqlLikePrefix(const std::string& prefix);  // wildcards escaped in brackets
std::string QrSqlNumber(double value);                   // "%f" in the C locale
