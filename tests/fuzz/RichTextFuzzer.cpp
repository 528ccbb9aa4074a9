// Arbitrary bytes as the RTF of a bundle's page: read into paragraphs, whose
// links must lie inside their paragraph's text and say what it says there.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzHarness.h"
#include "uikit/OmbrixRichText.h"

using fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ombrix::uikit::RichTextDocument document;
    if (!ombrix::uikit::ReadRichText(data, size, document)) {
        Require(document.paragraphs.empty());
        return 0;
    }
    for (const auto& paragraph : document.paragraphs) {
        const auto text = paragraph.Text();
        for (const auto& link : paragraph.links) {
            Require(link.begin < link.end && link.end <= text.size());
            Require(text.compare(link.begin, link.end - link.begin, link.address) == 0);
        }
        for (std::size_t i = 1; i < paragraph.runs.size(); ++i) {
            Require(paragraph.runs[i].style != paragraph.runs[i - 1].style);
        }
    }
    return 0;
}
