#include "VellCore/Launcher/LauncherUsage.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const LauncherUsage& usage) {
    encoder.field("count", usage.count);
    encoder.field("lastUsed", usage.lastUsed);
}

void decode(const JSONDecoder& decoder, LauncherUsage& usage) {
    decoder.field("count", usage.count);
    decoder.field("lastUsed", usage.lastUsed);
}

} // namespace vell
