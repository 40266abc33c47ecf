#include "features/support/support_sheet.h"

namespace quilra {

QCoro::Task<> showSupportSheet(QWidget*)
{
    co_return;
}

} // namespace quilra
