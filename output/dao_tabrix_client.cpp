// The results database export's client over the real table server: a COrvIPComClient started quietly,
// whose start failures become the export's own two messages.
#include "database/tabrix/tabrix_client.h"
#include "output/dao_export.h"

namespace {

class CQrTabrixOutputClient : public IOutputTableClient {
public:
    explicit CQrTabrixOutputClient(const std::string& programPath) {
        if (!programPath.empty()) m_client.SetProgramPath(programPath);
        m_client.SetQuietStart(true);
    }

    bool Start(std::string& error) override {
        if (m_client.Start()) return true;
        error = m_client.GetStartFailure() == COrvIPComClient::StartFailure::WrongVersion
                    ? COrvIPComClient::WrongVersionText(m_client.ProgramPath())
                    : COrvIPComClient::CannotOpenText(m_client.ProgramPath());
        return false;
    }
    bool PrepareOutputDatabase(const std::string& path, uint32_t code) override {
        return m_client.PrepareOutputDatabase(path, code);
    }
    bool OpenOutputTable(int index) override { return m_client.OpenOutputTable(index); }
    void SetIntValue(int slot, int value) override { m_client.SetIntValue(int16_t(slot), value); }
    void SetTextValue(int slot, const std::string& text) override {
        m_client.SetTextValue(int16_t(slot), text);
    }
    void SetNumberValue(int slot, double number) override { m_client.SetNumberValue(int16_t(slot), number); }
    bool AppendOutputRecord() override { return m_client.AppendOutputRecord(); }
    bool CreateQuery(const std::string& name, const std::string& sql) override {
        return m_client.CreateQuery(name, sql);
    }
    std::string GetErrorText() const override { return m_client.GetErrorText(); }

private:
    COrvIPComClient m_client;
};

}  // namespace

std::string QrDaoCannotOpenText(const std::string& programPath) {
    COrvIPComClient client;
    if (!programPath.empty()) client.SetProgramPath(programPath);
    return COrvIPComClient::CannotOpenText(client.ProgramPath());
}

std::string QrDaoWrongVersionText(const std::string& programPath) {
    COrvIPComClient client;
    if (!programPath.empty()) client.SetProgramPath(programPath);
    return COrvIPComClient::WrongVersionText(client.ProgramPath());
}

std::unique_ptr<IOutputTableClient> QrMakeTabrixOutputClient(const std::string& programPath) {
    return std::make_unique<CQrTabrixOutputClient>(programPath);
}

QrOutputClientFactory QrTabrixOutputClientFactory(const std::string& programPath) {
    return [programPath] { return QrMakeTabrixOutputClient(programPath); };
}
