// The serializable object base and its run-time classes.
//
// Every object that a document file holds derives from CObject (through CQrObject for the program's own data,
// rule, reader and print classes) and carries a CRuntimeClass: its name, its schema number, its base class and,
// for classes that documents may hold, a factory. Classes declared with QR_DECLARE_SERIAL /
// QR_IMPLEMENT_SERIAL are entered in the program-wide class registry during static initialisation, so that an
// archive can create them by the name stored in the file (CArchive::ReadObject).
//
//   class CMyThing : public CQrObject {
//       QR_DECLARE_SERIAL(CMyThing)
//   public:
//       void Serialize(CArchive& ar) override;
//   };
//   QR_IMPLEMENT_SERIAL(CMyThing, CQrObject, 3)     // in the .cpp: name "CMyThing", schema 3
//
// A class that only documents ever create must still be linked into the program: reference it from code
// that is linked (its QR_RUNTIME_CLASS is enough), or the static library leaves its registration out.
//
// Threading: the registry is filled during static initialisation and may be read from any thread afterwards
// (lookups take a mutex, so late registrations are safe too). Objects themselves have no locking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
class CObject;

// A class's run-time description. Instances are static objects made by the macros below.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    // Schema number stored with every object of the class. With VERSIONABLE_SCHEMA set, any stored schema is
    // accepted when reading and the object reads CArchive::GetObjectSchema to tell them apart.
    uint32_t m_wSchema;
    CObject* (*m_pfnCreateObject)();     // null: the class cannot be created by name
    const CRuntimeClass* m_pBaseClass;   // null for CObject itself

    // A new default-constructed object, or null when the class has no factory. Throws CMemoryException when
    // memory runs out.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that name, or null.
    static const CRuntimeClass* FromName(std::string_view className);
    // Enters a class in the registry (done by QR_IMPLEMENT_SERIAL). Registering two different classes under
    // one name is a programming error and ends the program with a message.
    static void Register(const CRuntimeClass* pClass);
    // Names of every registered class (for diagnostics and tests).
    static std::vector<std::string> RegisteredNames();
};

constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;

// Root of every serializable object.
class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Writes or reads the object's own data; the base has none.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
    bool IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFFu; }

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define QR_RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Run-time class without creation by name (IsKindOf works; archives cannot create it).
#define QR_DECLARE_DYNAMIC(class_name)                                  \
public:                                                                 \
    static const CRuntimeClass class##class_name;                       \
    static const CRuntimeClass* GetThisClass() { return &class##class_name; } \
    const CRuntimeClass* GetRuntimeClass() const override;

// Run-time class with creation by name; documents may hold objects of the class.
#define QR_DECLARE_SERIAL(class_name)                                   \
    QR_DECLARE_DYNAMIC(class_name)                                      \
    static CObject* CreateObject();

#define QR_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, schema, pfnNew)                           \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                         schema, pfnNew, QR_RUNTIME_CLASS(base_class_name)}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return QR_RUNTIME_CLASS(class_name); }

#define QR_IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    QR_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, 0xFFFFu, nullptr)

#define QR_IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                    \
    CObject* class_name::CreateObject() { return new class_name; }                                   \
    QR_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, schema, class_name::CreateObject)        \
    namespace {                                                                                      \
    [[maybe_unused]] const bool qr_registered_##class_name =                                         \
        (CRuntimeClass::Register(QR_RUNTIME_CLASS(class_name)), true);                               \
    }

// Base of the program's data, rule, reader and print classes. No data of its own; schema 7.
class CQrObject : public CObject {
    QR_DECLARE_SERIAL(CQrObject)
public:
    CQrObject() = default;
    void Serialize(CArchive& ar) override;
};
