#include "VellCohereASR/Catalog/CohereRuntimeAccess.hpp"

#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"

namespace vell {

CohereRuntimeAccess CohereRuntimeAccess::on(MLXRuntimeCoordinator& coordinator) {
    CohereRuntimeAccess access;
    access.acquire = [&coordinator]() -> Task<Lease> {
        const MLXRuntimeCoordinator::Lease record =
            co_await coordinator.acquire(MLXRuntimeCoordinator::Priority::speech,
                                         MLXRuntimeCoordinator::CachePolicy::largeSpeech);
        co_return Lease{
            [&coordinator, record](bool clearCache) { coordinator.release(record, clearCache); }};
    };
    return access;
}

CohereRuntimeAccess CohereRuntimeAccess::shared() {
    static const CohereRuntimeAccess access = on(MLXRuntimeCoordinator::shared());
    return access;
}

} // namespace vell
