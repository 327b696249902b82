/*
 * Builds the default options record once and hands the same pointer to each default-made format,
 * which is why two default formats compare equal.
 */
#include "tovalin/library/pickers/DateFormat.h"

#include <utility>

namespace Tovalin {

const std::shared_ptr<const DateFormatOptions>& DateFormatOptions::GetDefault()
{
    static const std::shared_ptr<const DateFormatOptions> options = std::make_shared<const DateFormatOptions>();
    return options;
}

DateFormat::DateFormat() : m_options(DateFormatOptions::GetDefault()) {}

DateFormat::DateFormat(std::shared_ptr<const DateFormatOptions> options) noexcept : m_options(std::move(options)) {}

} // namespace Tovalin
