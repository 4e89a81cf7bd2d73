#include "VellStorage/Payload/PayloadCoding.hpp"

namespace vell::storage {

JSONEncodingOptions PayloadCoding::encoder() {
    return JSONEncodingOptions{
        .prettyPrinted = false,
        .escapeSlashes = true,
        .dates = JSONDateEncoding::secondsSinceReferenceDate,
    };
}

JSONDecodingOptions PayloadCoding::decoder() {
    return JSONDecodingOptions{.dates = JSONDateDecoding::secondsOrISO8601};
}

} // namespace vell::storage
