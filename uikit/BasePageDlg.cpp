#include "uikit/BasePageDlg.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::uikit {

void CBasePageDlg::NavigateTo(DialogPages id)
{
    if (!m_pContainer) {
        OMBRIX_LOG(3, "CBasePageDlg::NavigateTo - null container");
        return;
    }
    if (id == DialogPagesNone) {
        OMBRIX_LOG(3, "CBasePageDlg::NavigateTo - destination id is invalid");
        return;
    }
    m_pContainer->OnNavigateToPage(id);
}

}  // namespace ombrix::uikit
