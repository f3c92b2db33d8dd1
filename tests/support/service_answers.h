// Answers the program's dialogs and questions from a test: a function put in a slot of the services
// object (common/services.h) in place of the dialog the program would show.
#pragma once

#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/service_slot.h"


namespace qrtest {

// Puts `function` in the slot until the next answer for the same slot; an empty function (nullptr) lets the
// program show its own dialog again. The function is kept here, so a lambda can be given in place.
template <class F>
void Answer(QrServiceSlot<const F>& slot, std::type_identity_t<F> function) {
    static std::map<const QrServiceSlot<const F>*, std::unique_ptr<const F>> kept;
    std::unique_ptr<const F>& held = kept[&slot];
    if (!function) {
        slot.Set(nullptr);
        held.reset();
        return;
    }
    auto next = std::make_unique<const F>(std::move(function));
    slot.Set(next.get());
    held = std::move(next);
}

}  // namespace qrtest
