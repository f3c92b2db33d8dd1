// The services of the run: the makers of its containers. They travel with the services object a document is
// given (common/services.h); the run reads them through its context (engine/algorythm.h).
#pragma once

#include <functional>
#include <memory>

#include "common/service_slot.h"

class CQrContainer;
class CQr2InputResult;
class CQrRunContext;
class QrServices;

// The makers of a run's containers; a maker left empty gives an empty container. A maker gets the analysis
// context and the run's view of it (input/run_context.h), whose settings are the ones the run took when it
// started: the containers read their settings from there.
struct CQrRunContainerFactories {
    std::function<std::unique_ptr<CQrContainer>(CQr2InputResult& context, CQrRunContext& run)> makeIfThen;
    std::function<std::unique_ptr<CQrContainer>(CQr2InputResult& context, CQrRunContext& run,
                                                int numericCount)>
        makeFormula;
};

struct QrRunServices {
    // The run services that travel with `services`.
    static QrRunServices& Of(const QrServices& services);

    QrServiceSlot<const CQrRunContainerFactories> runContainers;  // engine/algorythm.h
};
