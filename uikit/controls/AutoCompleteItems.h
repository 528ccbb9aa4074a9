#pragma once
// The suggestions of an auto-complete edit without any window: the items
// (title, text, time stamp, icon), kept once per text without regard to
// case, matched against what is typed, sorted by time stamp, and removed by
// a flag so that the rows' indexes into them stay valid; the keys of the
// edit and of its drop-down as actions; the drop-down's height.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uikit/CGdiplusWrapper.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::uikit::controls {

// A time stamp as days since 30 December 1899, which may be invalid (never
// set, or not a number).
class COleDateTime {
public:
    COleDateTime() = default;
    explicit COleDateTime(double days) : m_dt(days), m_bValid(days == days) {}
    static COleDateTime Invalid()
    {
        COleDateTime stamp;
        stamp.m_bValid = false;
        return stamp;
    }
    bool IsValid() const { return m_bValid; }
    double Days() const { return m_dt; }

private:
    double m_dt = 0;
    bool m_bValid = true;
};

class CAutoCompleteListItem {
public:
    CAutoCompleteListItem(const wstring& title, const wstring& text, const COleDateTime& timeStamp,
                          std::shared_ptr<ombrix::uikit::CGdiplusWrapper> icon = nullptr)
        : m_strTitle(title), m_strText(text), m_timeStamp(timeStamp), m_hIcon(std::move(icon))
    {
    }

    const wstring& GetTitle() const { return m_strTitle; }
    void SetTitle(const wstring& title) { m_strTitle = title; }
    const wstring& GetText() const { return m_strText; }
    void SetText(const wstring& text) { m_strText = text; }
    // Null: the default icon.
    const std::shared_ptr<ombrix::uikit::CGdiplusWrapper>& GetIcon() const { return m_hIcon; }
    void SetIcon(std::shared_ptr<ombrix::uikit::CGdiplusWrapper> icon) { m_hIcon = std::move(icon); }
    const COleDateTime& GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(const COleDateTime& stamp) { m_timeStamp = stamp; }
    void SetRemovedFlag() { m_bRemoved = true; }
    bool IsRemovedFlagSet() const { return m_bRemoved; }

private:
    wstring m_strTitle;
    wstring m_strText;
    COleDateTime m_timeStamp;
    std::shared_ptr<ombrix::uikit::CGdiplusWrapper> m_hIcon;
    bool m_bRemoved = false;
};

using AutoCompleteItemPtr = std::shared_ptr<CAutoCompleteListItem>;

// Lower case, character by character (a pair stays a pair).
wstring LowerCase(const wstring& text);

// The sort order of two items: mode non-zero oldest first, zero newest
// first; a valid time stamp before an invalid one, two invalid ones
// equivalent. A strict weak ordering whatever the stamps.
bool SortsBefore(const CAutoCompleteListItem& a, const CAutoCompleteListItem& b, int mode);

// A row of the drop-down: the lower-cased text it shows and the index of
// its item.
struct AutoCompleteRow {
    wstring text;
    std::size_t index = 0;
};

class CAutoCompleteItems {
public:
    // Appends unless an item that is not removed has the same text (case
    // aside); false when it was not added.
    bool Add(const AutoCompleteItemPtr& item);
    // The item found by text takes the title and time stamp, and the icon
    // when one is given.
    bool Update(const wstring& title, const wstring& text, const COleDateTime& stamp,
                std::shared_ptr<ombrix::uikit::CGdiplusWrapper> icon);
    bool FindWithText(const wstring& text) const;
    void Sort(int mode);
    // The rows for a typed text: every item that is not removed whose text
    // holds it, case aside, in item order; none for an empty text.
    std::vector<AutoCompleteRow> Match(const wstring& text) const;
    // Sets the removed flag; null when the index is outside the items.
    AutoCompleteItemPtr Remove(std::size_t index);
    AutoCompleteItemPtr At(std::size_t index) const;
    std::size_t Size() const { return m_vecItems.size(); }

private:
    int Find(const wstring& text) const;
    std::vector<AutoCompleteItemPtr> m_vecItems;
};

// What a key does in the edit and in its drop-down.
enum class AutoCompleteKey { Default, OpenDropDown, WriteSelected, RemoveSelected, ReturnToEdit };

AutoCompleteKey EditKeyAction(std::uint32_t vk, bool textEmpty);
// selectedRow: -1 when none.
AutoCompleteKey DropDownKeyAction(std::uint32_t vk, int selectedRow);

// The drop-down's height: at most maxVisible rows, with the two edges when
// there is any row at all.
int DropDownHeight(std::size_t rows, std::size_t maxVisible, int itemHeight, int edge);

}  // namespace ombrix::uikit::controls
