#include "tovalin/controls/TemplatedControl.h"

#include "tovalin/runtime/Dispatcher.h"

namespace Tovalin {

TemplatedControl::TemplatedControl() = default;
TemplatedControl::~TemplatedControl() = default;

std::shared_ptr<LogicalObject> TemplatedControl::FindTemplatePart(std::string_view) const
{
    VerifyOwnerThread(*this);
    return {};
}

} // namespace Tovalin
