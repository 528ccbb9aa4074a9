#include "uikit/controls/AutoCompleteItems.h"

#include <glib.h>

#include <algorithm>

#include "platform/base/OmbrixSurrogates.h"
#include "platform/window/OmbrixWindowTypes.h"

using ombrix::platform::base::AppendUtf16;
using ombrix::platform::base::CombineSurrogates;
using ombrix::platform::base::IsSurrogate;
using ombrix::platform::base::IsSurrogatePairAt;
using ombrix::uikit::CGdiplusWrapper;

namespace ombrix::uikit::controls {

wstring LowerCase(const wstring& text)
{
    wstring lower;
    lower.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsSurrogatePairAt(text, i)) {
            c = CombineSurrogates(c, text[i + 1]);
            ++i;
        }
        if (IsSurrogate(c)) {
            lower += static_cast<wchar>(c);  // a lone half stays as it is
            continue;
        }
        char32_t l = g_unichar_tolower(c);
        // A lower case that would change the text's length in units is not taken.
        if ((l >= 0x10000) != (c >= 0x10000)) {
            l = c;
        }
        AppendUtf16(lower, l);
    }
    return lower;
}

bool SortsBefore(const CAutoCompleteListItem& a, const CAutoCompleteListItem& b, int mode)
{
    const COleDateTime& x = a.GetTimeStamp();
    const COleDateTime& y = b.GetTimeStamp();
    if (x.IsValid() != y.IsValid()) {
        return x.IsValid();
    }
    if (!x.IsValid()) {
        return false;
    }
    return mode != 0 ? x.Days() < y.Days() : x.Days() > y.Days();
}

int CAutoCompleteItems::Find(const wstring& text) const
{
    const wstring wanted = LowerCase(text);
    for (std::size_t i = 0; i < m_vecItems.size(); ++i) {
        if (!m_vecItems[i]->IsRemovedFlagSet() && LowerCase(m_vecItems[i]->GetText()) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CAutoCompleteItems::Add(const AutoCompleteItemPtr& item)
{
    if (!item || Find(item->GetText()) >= 0) {
        return false;
    }
    m_vecItems.push_back(item);
    return true;
}

bool CAutoCompleteItems::Update(const wstring& title, const wstring& text, const COleDateTime& stamp,
                                std::shared_ptr<CGdiplusWrapper> icon)
{
    const int found = Find(text);
    if (found < 0) {
        return false;
    }
    const auto& item = m_vecItems[static_cast<std::size_t>(found)];
    item->SetTitle(title);
    item->SetTimeStamp(stamp);
    if (icon) {
        item->SetIcon(std::move(icon));
    }
    return true;
}

bool CAutoCompleteItems::FindWithText(const wstring& text) const
{
    return Find(text) >= 0;
}

void CAutoCompleteItems::Sort(int mode)
{
    std::stable_sort(m_vecItems.begin(), m_vecItems.end(),
                     [mode](const AutoCompleteItemPtr& a, const AutoCompleteItemPtr& b) {
                         return SortsBefore(*a, *b, mode);
                     });
}

std::vector<AutoCompleteRow> CAutoCompleteItems::Match(const wstring& text) const
{
    std::vector<AutoCompleteRow> rows;
    const wstring match = LowerCase(text);
    if (match.empty()) {
        return rows;
    }
    for (std::size_t i = 0; i < m_vecItems.size(); ++i) {
        if (m_vecItems[i]->IsRemovedFlagSet()) {
            continue;
        }
        wstring lower = LowerCase(m_vecItems[i]->GetText());
        if (lower.find(match) != wstring::npos) {
            rows.push_back(AutoCompleteRow{std::move(lower), i});
        }
    }
    return rows;
}

AutoCompleteItemPtr CAutoCompleteItems::Remove(std::size_t index)
{
    if (index >= m_vecItems.size()) {
        return nullptr;
    }
    m_vecItems[index]->SetRemovedFlag();
    return m_vecItems[index];
}

AutoCompleteItemPtr CAutoCompleteItems::At(std::size_t index) const
{
    return index < m_vecItems.size() ? m_vecItems[index] : nullptr;
}

AutoCompleteKey EditKeyAction(std::uint32_t vk, bool textEmpty)
{
    return vk == kVkDown && !textEmpty ? AutoCompleteKey::OpenDropDown : AutoCompleteKey::Default;
}

AutoCompleteKey DropDownKeyAction(std::uint32_t vk, int selectedRow)
{
    switch (vk) {
    case kVkSpace:
    case kVkReturn:
        return AutoCompleteKey::WriteSelected;
    case kVkDelete:
        return AutoCompleteKey::RemoveSelected;
    case kVkUp:
        return selectedRow == 0 ? AutoCompleteKey::ReturnToEdit : AutoCompleteKey::Default;
    default:
        return AutoCompleteKey::Default;
    }
}

int DropDownHeight(std::size_t rows, std::size_t maxVisible, int itemHeight, int edge)
{
    const int height = static_cast<int>(std::min(rows, maxVisible)) * itemHeight;
    return height > 0 ? height + 2 * edge : 0;
}

}  // namespace ombrix::uikit::controls
