// Temporary stand-ins for neighbours' operations that have not landed yet; deleted when they do.
#include "app/InkApplication.h"

namespace Scrivlet {

// Goes to m_logger once the log lands.
void InkApplication::LogBrandingWarning(const char*, const std::string&)
{
}

} // namespace Scrivlet
