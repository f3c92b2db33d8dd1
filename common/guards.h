// Scoped guards: save a variable's value and write it back when the scope ends, also when an exception
// leaves it; or clear a pointer variable at the end of the scope. Header only; one thread.
#pragma once

#include <cstdint>

#include "common/exceptions.h"

template <typename T>
class CScopedRestore {
public:
    explicit CScopedRestore(T& variable) : m_variable(&variable), m_saved(variable) {}
    ~CScopedRestore() { *m_variable = m_saved; }
    CScopedRestore(const CScopedRestore&) = delete;
    CScopedRestore& operator=(const CScopedRestore&) = delete;

private:
    T* m_variable;
    T m_saved;
};

using CScopedIntRestore = CScopedRestore<int32_t>;
using CScopedDoubleRestore = CScopedRestore<double>;

// Sets the pointer variable to null at the end of the scope. The variable must hold a pointer when the guard
// is made; a null one throws CMemoryException (the allocation it should hold failed).
template <typename T>
class CScopedPointerReset {
public:
    explicit CScopedPointerReset(T*& variable) : m_variable(&variable) {
        if (!variable) throw CMemoryException();
    }
    ~CScopedPointerReset() {
        if (*m_variable) *m_variable = nullptr;
    }
    CScopedPointerReset(const CScopedPointerReset&) = delete;
    CScopedPointerReset& operator=(const CScopedPointerReset&) = delete;

private:
    T** m_variable;
};
