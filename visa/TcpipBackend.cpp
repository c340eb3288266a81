#include "VisaBackend.h"

namespace zvisa {
namespace {
class TcpipBackend : public Backend
{
public:
    std::vector<std::string> list() override { return {}; }
    ViStatus open(const std::string &, ViUInt32, std::unique_ptr<Instrument> *) override
    {
        return VI_ERROR_RSRC_NFOUND;
    }
};
} // namespace

std::shared_ptr<Backend> makeTcpipBackend()
{
    return std::make_shared<TcpipBackend>();
}
} // namespace zvisa
