#pragma once
// Thumbnail and live-view messages (type ids 40 to 44).
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixBodyMessage.h"
#include "session/messages/COmbrixMemoryBuffer.h"

namespace ombrix::messages {

// What a consumer of a thumbnail sees.
class IScreenThumbnailResponseData {
public:
    virtual ~IScreenThumbnailResponseData() = default;
    virtual std::shared_ptr<COmbrixMemoryBuffer> GetFrameBuffer() = 0;
    virtual std::uint16_t GetMCSId() = 0;
    virtual std::string GetText() = 0;
};

// What a consumer of a live-view frame sees; the height comes before the width.
class IScreenLiveViewFrame {
public:
    virtual ~IScreenLiveViewFrame() = default;
    virtual std::shared_ptr<COmbrixMemoryBuffer> GetFrameBuffer() = 0;
    virtual std::uint32_t GetHeight() = 0;
    virtual std::uint32_t GetWidth() = 0;
    virtual std::uint16_t GetMCSId() = 0;
    virtual std::string GetText() = 0;
};

class COmbrixMessageFrameRequest : public COmbrixBodyMessage<COmbrixMessageFrameRequest> {
public:
    COmbrixMessageFrameRequest();

    std::string GetClassName() const override;

    std::uint32_t m_nCx = 0;
    std::uint32_t m_nCy = 0;
    std::uint16_t m_nQuality = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nCx", self.m_nCx);
        v.Field("m_nCy", self.m_nCy);
        v.Field("m_nQuality", self.m_nQuality);
    }
};

class COmbrixMessageFrameSend : public COmbrixBodyMessage<COmbrixMessageFrameSend>,
                                public IScreenThumbnailResponseData {
public:
    COmbrixMessageFrameSend();

    std::string GetClassName() const override;

    std::shared_ptr<COmbrixMemoryBuffer> GetFrameBuffer() override { return m_spFrame; }
    std::uint16_t GetMCSId() override { return m_nMCSId; }
    std::string GetText() override { return m_strText; }

    std::uint16_t m_nMCSId = 0;
    std::shared_ptr<COmbrixMemoryBuffer> m_spFrame;
    std::string m_strText;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nMCSId", self.m_nMCSId);
        v.Frame("m_DataSize", self.m_spFrame);
    }
};

class COmbrixMessageLiveViewStart : public COmbrixBodyMessage<COmbrixMessageLiveViewStart> {
public:
    COmbrixMessageLiveViewStart();

    // The one message that refuses a version-0 header.
    static constexpr bool kEmptyBodyParses = false;

    std::string GetClassName() const override;

    std::uint32_t m_nCompression = 0;
    std::uint32_t m_nMaxFPS = 0;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nCompression", self.m_nCompression);
        v.Field("m_nMaxFPS", self.m_nMaxFPS);
    }
};

class COmbrixMessageLiveViewStop : public COmbrixMessageBase {
public:
    COmbrixMessageLiveViewStop();
    std::string GetClassName() const override;
};

class COmbrixMessageLiveViewFrameSend : public COmbrixBodyMessage<COmbrixMessageLiveViewFrameSend>,
                                        public IScreenLiveViewFrame {
public:
    COmbrixMessageLiveViewFrameSend();

    std::string GetClassName() const override;

    std::shared_ptr<COmbrixMemoryBuffer> GetFrameBuffer() override { return m_spFrame; }
    std::uint32_t GetHeight() override { return m_nHeight; }
    std::uint32_t GetWidth() override { return m_nWidth; }
    std::uint16_t GetMCSId() override { return m_nMCSId; }
    std::string GetText() override { return m_strText; }

    std::uint32_t m_nWidth = 0;
    std::uint32_t m_nHeight = 0;
    std::uint16_t m_nMCSId = 0;
    std::shared_ptr<COmbrixMemoryBuffer> m_spFrame;
    std::string m_strText;

    template <class Self, class V>
    static void VisitBody(Self& self, V& v)
    {
        v.Field("m_nWidth", self.m_nWidth);
        v.Field("m_nHeight", self.m_nHeight);
        v.Field("m_nMCSId", self.m_nMCSId);
        v.Frame("m_DataSize", self.m_spFrame);
    }
};

}  // namespace ombrix::messages
