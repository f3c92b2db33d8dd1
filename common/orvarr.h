// Small generic containers of the program.
//
//   COrvArr<T>           growable array that owns its elements; capacity grows by the grow step, or, with
//                        grow step 0, by max(4, min(1024, size / 8)) elements.
//   COrvArrSort<A, C>    COrvSort over a COrvArr-like array A: C()(a, b) compares two elements (negative,
//                        zero, positive); swaps exchange whole elements.
//   COrvStringArray      array of UTF-8 strings.
//   COrvFixedArray<T,N>  N elements and a count, without allocation; adding past N throws XOverflow. A
//                        negative count marks the list as stale (to be filled again).
//
// Threading: none; a container belongs to one thread at a time (concurrent const reads are safe).
#pragma once

#include "common/exceptions.h"
#include "common/sort.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>
#include <vector>

class CArchive;

template <class T>
class COrvArr {
public:
    COrvArr() = default;
    explicit COrvArr(int growBy) : m_nGrowBy(growBy) {}

    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_data.empty(); }
    int GetAllocatedSize() const { return static_cast<int>(m_data.capacity()); }
    int GetGrowBy() const { return m_nGrowBy; }
    void SetGrowBy(int growBy) { m_nGrowBy = growBy; }

    // New elements are value-initialised (zero for numbers and pointers).
    void SetSize(int newSize, int growBy = -1) {
        assert(newSize >= 0);
        if (growBy != -1)
            m_nGrowBy = growBy;
        Reserve(newSize);
        m_data.resize(static_cast<size_t>(newSize));
    }

    const T& GetAt(int index) const {
        assert(index >= 0 && index < GetSize());
        return m_data[static_cast<size_t>(index)];
    }
    T& ElementAt(int index) {
        assert(index >= 0 && index < GetSize());
        return m_data[static_cast<size_t>(index)];
    }
    const T& operator[](int index) const { return GetAt(index); }
    T& operator[](int index) { return ElementAt(index); }
    void SetAt(int index, T value) { ElementAt(index) = std::move(value); }
    T* GetData() { return m_data.data(); }
    const T* GetData() const { return m_data.data(); }

    void SetAtGrow(int index, T value) {
        assert(index >= 0);
        if (index >= GetSize())
            SetSize(index + 1);
        m_data[static_cast<size_t>(index)] = std::move(value);
    }
    int Add(T value) {
        Reserve(GetSize() + 1);
        m_data.push_back(std::move(value));
        return GetSize() - 1;
    }
    void InsertAt(int index, const T& value, int count = 1) {
        assert(index >= 0 && count >= 0);
        if (index >= GetSize())
            SetSize(index);
        Reserve(GetSize() + count);
        m_data.insert(m_data.begin() + index, static_cast<size_t>(count), value);
    }
    void RemoveAt(int index, int count = 1) {
        assert(index >= 0 && count >= 0 && index + count <= GetSize());
        m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
    }
    void RemoveAll() {
        m_data.clear();
        m_data.shrink_to_fit();
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    int Append(const COrvArr& other) {
        const int first = GetSize();
        Reserve(GetSize() + other.GetSize());
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return first;
    }
    void Copy(const COrvArr& other) {
        if (this != &other)
            m_data = other.m_data;
    }

    auto begin() { return m_data.begin(); }
    auto end() { return m_data.end(); }
    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

private:
    // Makes room for `needed` elements by the grow step.
    void Reserve(int needed) {
        const int capacity = GetAllocatedSize();
        if (needed <= capacity)
            return;
        int step = m_nGrowBy;
        if (step <= 0)
            step = std::max(4, std::min(1024, GetSize() / 8));
        const long long grown = static_cast<long long>(capacity) + step;
        m_data.reserve(static_cast<size_t>(std::max<long long>(needed, grown)));
    }

    std::vector<T> m_data;
    int m_nGrowBy = 0;
};

template <class TArray, class TCompare>
class COrvArrSort : public COrvSort {
public:
    explicit COrvArrSort(TArray& array, TCompare compare = TCompare())
        : COrvSort(array.GetSize()), m_array(array), m_compare(std::move(compare)) {}

    int Compare(int i, int j) override { return m_compare(m_array[i], m_array[j]); }
    void Swap(int i, int j) override {
        using std::swap;
        swap(m_array[i], m_array[j]);
    }

private:
    TArray& m_array;
    TCompare m_compare;
};

class COrvStringArray : public COrvArr<std::string> {
public:
    using COrvArr<std::string>::COrvArr;
    // The framework count, then each string.
    void Serialize(CArchive& ar);
};

// Thrown when a COrvFixedArray would take more elements than it has room for.
class COrvFixedArrayOverflow : public CException {
public:
    COrvFixedArrayOverflow() : CException("fixed array overflow") {}
};

template <class T, int N>
class COrvFixedArray {
public:
    using XOverflow = COrvFixedArrayOverflow;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsStale() const { return m_nCount < 0; }
    void MarkStale() { m_nCount = -1; }
    void RemoveAll() { m_nCount = 0; }
    static constexpr int GetCapacity() { return N; }

    // Appends; a stale list starts empty. Throws XOverflow past N elements.
    int Add(const T& value) {
        if (m_nCount < 0)
            m_nCount = 0;
        if (m_nCount >= N)
            throw XOverflow();
        m_data[m_nCount] = value;
        return m_nCount++;
    }
    const T& operator[](int index) const {
        assert(index >= 0 && index < m_nCount);
        return m_data[index];
    }
    T& operator[](int index) {
        assert(index >= 0 && index < m_nCount);
        return m_data[index];
    }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + std::max(m_nCount, 0); }

private:
    T m_data[N]{};
    int m_nCount = 0;
};
