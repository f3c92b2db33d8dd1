// One service of a services object (a pointer read from any thread) and the scopes that put a service in a
// slot for a while. The services objects are made of these: the core environment (common/services.h) and
// the services of each folder above it (input/input_services.h, database/database_services.h,
// engine/run_services.h, output/output_services.h and the windows' seams in common/ui/ui_services.h).
#pragma once

#include <atomic>
#include <utility>

// One service of a services object: a pointer that is read from any thread (not owned).
template <class T>
class QrServiceSlot {
public:
    QrServiceSlot() = default;
    QrServiceSlot(const QrServiceSlot&) = delete;
    QrServiceSlot& operator=(const QrServiceSlot&) = delete;

    T* Get() const noexcept { return m_service.load(std::memory_order_acquire); }
    void Set(T* service) noexcept {
        m_service.store(service, std::memory_order_release);
        m_changes.fetch_add(1, std::memory_order_acq_rel);
    }
    // Puts `service` in the slot and answers the one it replaces.
    T* Exchange(T* service) noexcept {
        T* previous = m_service.exchange(service, std::memory_order_acq_rel);
        m_changes.fetch_add(1, std::memory_order_acq_rel);
        return previous;
    }
    // How often a service was put in the slot: what was made from an earlier service can tell it is stale
    // even when a new service has the old one's address.
    unsigned Changes() const noexcept { return m_changes.load(std::memory_order_acquire); }

private:
    std::atomic<T*> m_service{nullptr};
    std::atomic<unsigned> m_changes{0};
};

// Puts a service in a slot for one scope and puts the previous one back.
template <class T>
class QrServiceScope {
public:
    QrServiceScope(QrServiceSlot<T>& slot, T* service) : m_slot(slot), m_previous(slot.Exchange(service)) {}
    ~QrServiceScope() { m_slot.Set(m_previous); }
    QrServiceScope(const QrServiceScope&) = delete;
    QrServiceScope& operator=(const QrServiceScope&) = delete;

private:
    QrServiceSlot<T>& m_slot;
    T* m_previous;
};

// Keeps a service given by value (a function, makers, colours) and puts it in a slot for one scope.
template <class T>
class QrServiceValueScope {
public:
    QrServiceValueScope(QrServiceSlot<const T>& slot, T value)
        : m_value(std::move(value)), m_scope(slot, &m_value) {}
    QrServiceValueScope(const QrServiceValueScope&) = delete;
    QrServiceValueScope& operator=(const QrServiceValueScope&) = delete;

private:
    const T m_value;
    QrServiceScope<const T> m_scope;
};

// The function a slot holds; null when the slot is empty or its function is.
template <class F>
const F* QrServiceFunction(const QrServiceSlot<const F>& slot) {
    const F* function = slot.Get();
    return function && *function ? function : nullptr;
}
