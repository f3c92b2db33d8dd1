/*
 * Describes classes at run time and creates their objects by name. QR_IMPLEMENT_SERIAL enters a
 * class through Register during static initialisation; later FromName looks the description up and
 * CreateObject calls its factory. The one registry, guarded by its mutex, holds pointers it does
 * not own, so a registered description must live as long as lookups go on.
 */
#include "common/object.h"

#include "common/archive.h"
#include "common/exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

namespace {

struct ClassRegistry {
    std::mutex mutex;
    // std::less<> lets find take a std::string_view without building a std::string.
    std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

// Function-local so that registrations from any translation unit's static initialisation find it ready.
ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

}  // namespace

CObject* CRuntimeClass::CreateObject() const {
    if (m_pfnCreateObject == nullptr)
        return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    // Compares addresses, not names, beginning with this class, so a class counts as derived from
    // itself.
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view className) {
    ClassRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.byName.find(className);
    return it == registry.byName.end() ? nullptr : it->second;
}

void CRuntimeClass::Register(const CRuntimeClass* pClass) {
    ClassRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto [it, inserted] = registry.byName.emplace(pClass->m_lpszClassName, pClass);
    // emplace keeps an existing entry, so the same description may come twice without effect.
    if (!inserted && it->second != pClass) {
        std::fprintf(stderr, "two run-time classes are registered under the name %s\n", pClass->m_lpszClassName);
        std::abort();
    }
}

std::vector<std::string> CRuntimeClass::RegisteredNames() {
    ClassRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry.byName)
        names.push_back(entry.first);
    return names;
}

// Schema 0xFFFF is the mark that IsSerializable tests for, and the null base ends the walk in
// IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFFu, nullptr,
                                             nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

QR_IMPLEMENT_SERIAL(CQrObject, CObject, 7)

void CQrObject::Serialize(CArchive&) {}
