// Edit fields that hold a number in the user's regional form: a validator for a wxTextCtrl bound to a
// double or a float. Into the field the value goes as FormatLocaleDouble writes it (plain integer, or
// grouped with two decimals, or "%.2e" when that would be 32 characters or more); out of the field the
// text is read as ParseLocaleDouble/ParseLocaleFloat read it. A text that is no number shows "Please enter
// a number.", puts the focus back on the field and keeps the dialog open.
//
// Interface thread only.
#pragma once

#include <wx/validate.h>

template <typename T>
class CLocaleNumberValidator : public wxValidator {
public:
    explicit CLocaleNumberValidator(T* value) : m_value(value) {}
    CLocaleNumberValidator(const CLocaleNumberValidator& other)
        : wxValidator(other), m_value(other.m_value) {}

    wxObject* Clone() const override { return new CLocaleNumberValidator(*this); }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    bool Validate(wxWindow* parent) override;

private:
    // Reads the field; on a bad text shows the message and focuses the field.
    bool Read(T& out);

    T* m_value;
};

using CLocaleDoubleValidator = CLocaleNumberValidator<double>;
using CLocaleFloatValidator = CLocaleNumberValidator<float>;
