#pragma once
// Hands a ruleset to nftables. The real runner starts the nft program with a
// fixed argument vector ("nft -f -", no shell, an empty environment) and the
// ruleset on its standard input. The recording stand-in only keeps what it is
// given; it is used only when chosen, and says so in the log.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix::platform::webfilter {

class IOmbrixNftRunner {
public:
    virtual ~IOmbrixNftRunner() = default;
    // 0 when nftables took the whole ruleset, else a Win32 code (2: no nft
    // program, 31: nftables refused it) with nft's own words in `message`.
    virtual std::uint32_t Apply(const std::string& ruleset, std::string& message) = 0;
};

class COmbrixNftCommand : public IOmbrixNftRunner {
public:
    // The program at `program`, or, when empty, the first of /usr/sbin/nft and
    // /sbin/nft (never a search of PATH: this runs as root).
    explicit COmbrixNftCommand(std::string program = {});
    std::uint32_t Apply(const std::string& ruleset, std::string& message) override;

private:
    std::string m_strProgram;
};

class COmbrixRecordingNft : public IOmbrixNftRunner {
public:
    COmbrixRecordingNft();
    std::uint32_t Apply(const std::string& ruleset, std::string& message) override;
    std::vector<std::string> Rulesets() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_rulesets;
};

// "recording" gives the stand-in; anything else the real runner.
std::shared_ptr<IOmbrixNftRunner> ChooseNftRunner(const std::string& choice);
// As chosen by $OMBRIX_WEBFILTER.
std::shared_ptr<IOmbrixNftRunner> CreateNftRunner();

}  // namespace ombrix::platform::webfilter
