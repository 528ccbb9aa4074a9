#pragma once
// A read-only rich-text view: paragraphs of styled runs laid out with pango,
// wrapped to the window (or not), scrolled when longer than it, with the web
// addresses in them clickable once asked for. A click on a link hands exactly
// the link's text to the opener.
#include <pango/pango.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/OmbrixResourceBundle.h"
#include "uikit/OmbrixRichText.h"
#include "uikit/ScrollWnd.h"

namespace ombrix::uikit {

class COmbrixRichEdit : public CScrollWnd {
public:
    // Opens a clicked link; false when it would not.
    using LinkOpener = std::function<bool(const wstring& address)>;

    // Without an opener, links go to the browser through the web-address
    // opener (http and https only).
    explicit COmbrixRichEdit(LinkOpener opener = nullptr);
    ~COmbrixRichEdit() override;

    bool Create(const Rect& rect, ombrix::platform::window::CWindow* parent, std::uint32_t id,
                std::uint32_t style = kWsVisible);

    // The RTF resource id of type; a null module searches the resource chain.
    // False (and a log line) when there is none or it cannot be read.
    bool SetSourceResource(std::uint32_t id, const std::string& type, ombrix::platform::resources::BundlePtr module);
    void SetDocument(uikit::RichTextDocument document);
    const uikit::RichTextDocument& GetDocument() const { return m_document; }

    // Makes the links clickable (and shown as links); always true.
    bool SetOpenURL();
    // Lines wrap at the window's width, or run on (scrolling sideways).
    bool SetWrapToWindow(bool wrap);

    void SetTextColor(ColorRef color);
    void SetBackgroundColor(ColorRef color);

    // Laid-out lines of a paragraph (for tests and callers sizing the view).
    int GetLineCount(std::size_t paragraph) const;
    int GetContentHeight() const { return m_nContentHeight; }
    // Where the first character of a paragraph's link is, in the client
    // area; false when there is no such link.
    bool GetLinkRect(std::size_t paragraph, std::size_t link, Rect* rect) const;

    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    void OnSize(int width, int height) override;
    // A click takes the keyboard: the arrows, Page Up and Down, Home and End
    // scroll the text.
    void OnLButtonDown(WParam keys, Point point) override;
    void OnLButtonUp(WParam keys, Point point) override;
    void OnMouseMove(WParam keys, Point point) override;
    void OnKeyDown(std::uint32_t vk) override;

private:
    struct CLaidOut;
    void Layout();
    // Lays the paragraphs out this wide; answers the content's height.
    int LayOutParagraphs(int width);
    // A page is the view less a line, a line a line of the text.
    void UpdateScrollSizes();
    // The link under a point of the client area (and its paragraph), or null.
    const uikit::RichTextLink* LinkAt(Point point, std::size_t* paragraph = nullptr) const;

    LinkOpener m_opener;
    uikit::RichTextDocument m_document;
    bool m_bOpenUrls = false;
    bool m_bWrap = true;
    ColorRef m_textColor = 0;
    ColorRef m_background = MakeColorRef(0xFF, 0xFF, 0xFF);
    std::vector<std::unique_ptr<CLaidOut>> m_layouts;
    int m_nContentHeight = 0;
    int m_nContentWidth = 0;
    int m_nLineHeight = 0;
};

}  // namespace ombrix::uikit
