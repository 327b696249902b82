/*
 * Validates an application id and derives missing names from it; an identity without an id passes
 * unchecked.
 */
#include "tovalin/runtime/ApplicationIdentity.h"

#include <stdexcept>

namespace Tovalin::Detail {

namespace {

bool IsIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == '-';
}

void ValidateId(const std::string& id)
{
    if (id.empty())
        return;
    // The empty case has returned above, since front and back need at least one character.
    bool valid = id.front() != '.' && id.back() != '.';
    for (char c : id)
        valid = valid && IsIdCharacter(c);
    if (!valid)
        throw std::invalid_argument("ApplicationIdentity.id must contain only ASCII letters, digits, '.', '_', or '-' "
                                    "and cannot start or end with '.'.");
}

std::string LastIdSegment(const std::string& id)
{
    // "org.sample.Editor" gives "Editor"; an id without a dot is used whole.
    auto dot = id.rfind('.');
    return dot == std::string::npos ? id : id.substr(dot + 1);
}

} // namespace

ApplicationIdentity ValidateAndCompleteIdentity(ApplicationIdentity identity)
{
    ValidateId(identity.id);
    // The product name is filled first because the display name falls back to it.
    if (identity.productName.empty() && !identity.id.empty())
        identity.productName = LastIdSegment(identity.id);
    if (identity.displayName.empty())
        identity.displayName = identity.productName.empty() ? identity.id : identity.productName;
    return identity;
}

} // namespace Tovalin::Detail
