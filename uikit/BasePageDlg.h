#pragma once
// One page of a multi-page window: it knows its own page id and asks the
// window that hosts the pages to switch to another.
#include <cstdint>

#include "uikit/DialogEx.h"

namespace ombrix::uikit {

enum DialogPages : int {
    DialogPagesNone = 0,  // invalid
    DialogPagesAbout = 1,
    DialogPagesLicense = 2,
    DialogPagesNotices = 3,
};

class IPageContainer {
public:
    virtual ~IPageContainer() = default;
    virtual void OnNavigateToPage(DialogPages page) = 0;
};

class CBasePageDlg : public CDialogEx {
public:
    ~CBasePageDlg() override = default;

    void SetContainer(IPageContainer* container) { m_pContainer = container; }
    IPageContainer* GetContainer() const { return m_pContainer; }
    DialogPages GetId() const { return m_eId; }

protected:
    CBasePageDlg(DialogPages id, const ombrix::platform::resources::ResourceId& idd,
                 ombrix::platform::window::CWindow* parent)
        : CDialogEx(idd, parent), m_eId(id)
    {
    }

    void NavigateTo(DialogPages id);

private:
    DialogPages m_eId;
    IPageContainer* m_pContainer = nullptr;  // not owned
};

}  // namespace ombrix::uikit
