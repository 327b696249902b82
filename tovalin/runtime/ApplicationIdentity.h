#pragma once

#include <string>

namespace Tovalin {

// Who the application is: used for the single-instance contract, folders and captions.
struct ApplicationIdentity {
    std::string id;          // reverse-domain id; empty for a multi-instance application
    std::string companyName;
    std::string productName;
    std::string displayName;
};

namespace Detail {

// Refuses a malformed id and fills productName and displayName from the id when they are empty.
ApplicationIdentity ValidateAndCompleteIdentity(ApplicationIdentity identity);

} // namespace Detail

} // namespace Tovalin
